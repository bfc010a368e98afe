// Packets and answers of a scripted RTSP session for the intake's tests: RTP
// packets of one sender, the session description and a server's normal replies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "scripted_rtsp_server.h"

using Bytes = std::vector<uint8_t>;

inline Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One RTP packet of the scripted sender (SSRC 0x11223344); `marker` ends an
// access unit, `timestamp` is its picture's time.
inline Bytes rtp(uint16_t seq, const Bytes& payload, uint8_t pt = 96, bool marker = false,
                 uint32_t timestamp = 0x1000) {
    const uint8_t header[12] = {0x80,
                                uint8_t(pt | (marker ? 0x80 : 0)),
                                uint8_t(seq >> 8),
                                uint8_t(seq),
                                uint8_t(timestamp >> 24),
                                uint8_t(timestamp >> 16),
                                uint8_t(timestamp >> 8),
                                uint8_t(timestamp),
                                0x11,
                                0x22,
                                0x33,
                                0x44};
    Bytes p(sizeof header + payload.size());
    std::copy(header, header + sizeof header, p.begin());
    std::copy(payload.begin(), payload.end(), p.begin() + sizeof header);
    return p;
}

// RTCP BYE of the scripted sender, with an optional reason.
inline Bytes bye(const std::string& reason) {
    Bytes p = {0x81, 0xcb, 0, 0, 0x11, 0x22, 0x33, 0x44};
    if (!reason.empty()) {
        p.push_back(uint8_t(reason.size()));
        p.insert(p.end(), reason.begin(), reason.end());
        while (p.size() % 4) p.push_back(0);
    }
    p[3] = uint8_t(p.size() / 4 - 1);
    return p;
}

// A description with one H.264 medium (or none), its fmtp and an optional range line.
inline std::string sdp(bool withMedia = true,
                       const std::string& fmtp = "packetization-mode=1;sprop-parameter-sets=Z0IAHpWoLQ==,aM48gA==",
                       const std::string& range = "") {
    std::string s = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=scripted\r\nt=0 0\r\na=control:*\r\n" + range;
    if (withMedia) s += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 " + fmtp + "\r\na=control:track1\r\n";
    return s;
}

// The normal answers of a server that streams: DESCRIBE, SETUP, PLAY, TEARDOWN.
inline ScriptedReply goodReply(const ScriptedRequest& r) {
    if (r.method == "DESCRIBE") return {ScriptedRtspServer::reply(r.cseq, "200 OK", "Content-Type: application/sdp\r\n", sdp())};
    if (r.method == "SETUP") {
        return {ScriptedRtspServer::reply(r.cseq, "200 OK",
                                          "Session: 4711;timeout=60\r\nTransport: RTP/AVP;unicast;client_port=" +
                                              std::to_string(r.clientRtpPort) + "-" + std::to_string(r.clientRtpPort + 1) +
                                              ";server_port=6970-6971\r\n")};
    }
    return {ScriptedRtspServer::reply(r.cseq, "200 OK", "Session: 4711\r\n")};
}
