// The RTSP layer's parsers and codecs: URLs, Base64 and parameter sets, MD5
// and Digest answers, RTSP message framing, SDP, RTP/H.264 and RTCP.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Base64.hh"
#include "DigestAuthentication.hh"
#include "H264Depacketizer.hh"
#include "H264ParameterSets.hh"
#include "RTCPPacket.hh"
#include "RTPPacket.hh"
#include "RTSPMessageParser.hh"
#include "RTSPUrl.hh"
#include "SDPParser.hh"
#include "md5.hh"

namespace {

using Bytes = std::vector<uint8_t>;

// --- URLs ---

TEST(RtspUrl, ParsesHostPortPathAndCredentials) {
    RTSPUrl u;
    std::string error;
    ASSERT_TRUE(parseRTSPUrl("rtsp://ad%40min:p%3Ass@cam.local:8554/live/1?x=1\r", u, error)) << error;
    EXPECT_EQ(u.username, "ad@min");
    EXPECT_EQ(u.password, "p:ss");
    EXPECT_EQ(u.host, "cam.local");
    EXPECT_EQ(u.port, 8554);
    EXPECT_EQ(u.path, "/live/1?x=1");
    EXPECT_EQ(u.requestUrl, "rtsp://cam.local:8554/live/1?x=1") << "no credentials, no CR";

    ASSERT_TRUE(parseRTSPUrl("RTSP://[::1]/s", u, error));
    EXPECT_EQ(u.host, "::1");
    EXPECT_EQ(u.port, 554);
}

TEST(RtspUrl, RejectsUnusableUrls) {
    for (const char* bad : {"", "# rtsp://cam/1", "http://cam/1", "rtsp://", "rtsp://:554/x", "rtsp://cam:0/x",
                            "rtsp://cam:70000/x", "rtsp://cam:12ab/x", "rtsp://cam/a b", "rtsp://cam/a\rInjected: 1",
                            "rtsp://us%0d%0aX-Injected:%201:pw@cam/1",
                            "rtsp://[::1/x"}) {
        RTSPUrl u;
        std::string error;
        EXPECT_FALSE(parseRTSPUrl(bad, u, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    RTSPUrl u;
    std::string error;
    EXPECT_FALSE(parseRTSPUrl(("rtsp://cam/" + std::string(5000, 'a')).c_str(), u, error));
}

TEST(RtspUrl, PrintedFormsHideThePassword) {
    const std::pair<const char*, const char*> table[] = {
        {"rtsp://user:secret@cam/1", "rtsp://user:****@cam/1"},
        {"rtsp://user@cam/1", "rtsp://user@cam/1"},
        {"rtsp://cam/a@b", "rtsp://cam/a@b"},
        {"rtsp://cam:554/live", "rtsp://cam:554/live"},
        {"rtsp://[::1]:554/live", "rtsp://[::1]:554/live"},
        {"# rtsp://user:secret@cam/1", "# rtsp://user:****@cam/1"},
        {"   RTSP://user:secret@cam/1\r", "   RTSP://user:****@cam/1\r"},
        {"rtsp://user:se/cr@et@cam/1", "rtsp://user:****@cam/1"},
        {"rtsp://user:secret", "rtsp://user:****"},
        {"rtsp://user:se/cret", "rtsp://user:****"},
        {"a rtsp://u:one@h/x and rtsp://v:two@k/y", "a rtsp://u:****@h/x and rtsp://v:****@k/y"},
        {"[URL:\"rtsp://u:pw@h/x\"]: ", "[URL:\"rtsp://u:****@h/x\"]: "},
        {"rtsp://u:my pass@h/x", "rtsp://u:****@h/x"},
        {"rtsp://us>er:p<w\"@h/x", "rtsp://us>er:****@h/x"},
        {"rtsp://cam:554 is down", "rtsp://cam:554 is down"},
    };
    for (const auto& [text, shown] : table) EXPECT_EQ(maskedUrl(text), shown) << text;
    EXPECT_EQ(urlWithoutCredentials("rtsp://user:secret@cam/1"), "rtsp://cam/1");
}

TEST(RtspUrl, ControlUrlsResolveAgainstTheBase) {
    EXPECT_EQ(resolveControlUrl("rtsp://h/s/", "trackID=1"), "rtsp://h/s/trackID=1");
    EXPECT_EQ(resolveControlUrl("rtsp://h/s", "trackID=1"), "rtsp://h/s/trackID=1");
    EXPECT_EQ(resolveControlUrl("rtsp://h/s", "*"), "rtsp://h/s");
    EXPECT_EQ(resolveControlUrl("rtsp://h/s", ""), "rtsp://h/s");
    EXPECT_EQ(resolveControlUrl("rtsp://h:1/s", "/other"), "rtsp://h:1/other");
    EXPECT_EQ(resolveControlUrl("rtsp://h/s", "rtsp://x/y"), "rtsp://x/y");
}

// --- Base64, parameter sets ---

TEST(Base64, RoundTripsAndSkipsForeignCharacters) {
    for (const std::string& s : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
        char* enc = base64Encode(s.data(), static_cast<unsigned>(s.size()));
        unsigned n = 0;
        unsigned char* dec = base64Decode(enc, n);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dec), n), s);
        delete[] enc;
        delete[] dec;
    }
    unsigned n = 0;
    unsigned char* dec = base64Decode("aG Vs\nbG8=", n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dec), n), "hello");
    delete[] dec;
}

TEST(ParameterSets, SplitsTheListIntoRecords) {
    struct Case {
        const char* text;
        std::vector<std::string> records;
    };
    const std::string sps("\x67\x42\x00\x1e\x95\xa8\x2d", 7), pps("\x68\xce\x3c\x80", 4);
    for (const Case& c : {Case{"Z0IAHpWoLQ==,aM48gA==", {sps, pps}}, Case{"", {""}}, Case{"aM48gA==", {pps}},
                          Case{",", {"", ""}}}) {
        unsigned count = 0;
        SPropRecord* records = parseSPropParameterSets(c.text, count);
        ASSERT_NE(records, nullptr);
        std::vector<std::string> got;
        for (unsigned i = 0; i < count; ++i) {
            got.emplace_back(reinterpret_cast<char*>(records[i].sPropBytes), records[i].sPropLength);
            delete[] records[i].sPropBytes;
        }
        delete[] records;
        EXPECT_EQ(got, c.records) << c.text;
    }
    unsigned count = 5;
    EXPECT_EQ(parseSPropParameterSets(nullptr, count), nullptr);
    EXPECT_EQ(count, 0u);
}

// --- MD5 and authentication ---

TEST(Md5, MatchesTheReferenceDigests) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(Authenticator, AnswersDigestAndBasicChallenges) {
    Authenticator auth("Mufasa", "Circle Of Life");
    EXPECT_EQ(auth.authorizationHeader("DESCRIBE", "rtsp://h/s"), "") << "nothing before a challenge";
    ASSERT_TRUE(auth.takeChallenge("Digest realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\""));
    // RFC 2617's example, with the method and URI of an RTSP request.
    const std::string ha1 = md5Hex("Mufasa:testrealm@host.com:Circle Of Life");
    const std::string ha2 = md5Hex("DESCRIBE:rtsp://h/s");
    const std::string response = md5Hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:" + ha2);
    const std::string header = auth.authorizationHeader("DESCRIBE", "rtsp://h/s");
    EXPECT_NE(header.find("Authorization: Digest username=\"Mufasa\", realm=\"testrealm@host.com\""), std::string::npos);
    EXPECT_NE(header.find("response=\"" + response + "\""), std::string::npos) << header;
    EXPECT_EQ(header.find("Circle"), std::string::npos) << "the password never goes out";

    Authenticator basic("Aladdin", "open sesame");
    ASSERT_TRUE(basic.takeChallenge("Basic realm=\"x\""));
    EXPECT_EQ(basic.authorizationHeader("DESCRIBE", "rtsp://h/s"), "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
    EXPECT_FALSE(basic.takeChallenge("Bearer x"));
    for (const char* injecting : {"Digest realm=\"r\rX-Injected: 1\", nonce=\"n\"",
                                  "Digest realm=\"r\", nonce=\"n\nX-Injected: 1\"",
                                  "Digest realm=\"r\", nonce=\"n\", opaque=\"\x01\"", "Basic realm=\"\x7f\""}) {
        Authenticator refusing("u", "p");
        EXPECT_FALSE(refusing.takeChallenge(injecting)) << injecting;
        EXPECT_EQ(refusing.authorizationHeader("DESCRIBE", "rtsp://h/s"), "");
    }
}

// --- RTSP message framing ---

TEST(RtspMessageParser, FramesResponsesRequestsAndInterleavedData) {
    const std::string stream = "RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: 4\r\n\r\nbody"
                               "\r\nSET_PARAMETER rtsp://h/s RTSP/1.0\r\nCSeq: 7\r\n\r\n" +
                               std::string("$\x01\x00\x02xy", 6) + "RTSP/1.0 404 Not Found\nCSeq: 4\n\n";
    size_t pos = 0, used = 0;
    RTSPMessage m;
    std::string error;
    ASSERT_EQ(parseRTSPMessage(stream.data(), stream.size(), used, m, error), RTSPParse::Message);
    EXPECT_TRUE(m.isResponse);
    EXPECT_EQ(m.statusCode, 200);
    EXPECT_EQ(m.cseq(), 3);
    EXPECT_EQ(m.body, "body");
    pos += used;
    ASSERT_EQ(parseRTSPMessage(stream.data() + pos, stream.size() - pos, used, m, error), RTSPParse::Message);
    EXPECT_FALSE(m.isResponse);
    EXPECT_EQ(m.method, "SET_PARAMETER");
    EXPECT_EQ(m.cseq(), 7);
    pos += used;
    ASSERT_EQ(parseRTSPMessage(stream.data() + pos, stream.size() - pos, used, m, error), RTSPParse::Interleaved);
    EXPECT_EQ(used, 6u);
    pos += used;
    ASSERT_EQ(parseRTSPMessage(stream.data() + pos, stream.size() - pos, used, m, error), RTSPParse::Message);
    EXPECT_EQ(m.statusCode, 404);
    EXPECT_EQ(m.reason, "Not Found");
    EXPECT_EQ(pos + used, stream.size());
}

TEST(RtspMessageParser, WaitsForIncompleteMessages) {
    const std::string full = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 10\r\n\r\n0123456789";
    for (size_t cut = 1; cut < full.size(); ++cut) {
        size_t used = 0;
        RTSPMessage m;
        std::string error;
        EXPECT_EQ(parseRTSPMessage(full.data(), cut, used, m, error), RTSPParse::NeedMore) << cut;
    }
}

TEST(RtspMessageParser, RejectsGarbageAndOversizedInput) {
    const std::vector<std::string> bad = {
        "HTTP/1.1 200 OK\r\n\r\n",
        "RTSP/1.0 abc OK\r\n\r\n",
        "RTSP/1.0 20\r\n\r\n",
        "rtsp/1.0 200 OK\r\n\r\n",
        std::string("\x00\x01\x02\n", 4),
        "RTSP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n",
        "RTSP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n",
        "RTSP/1.0 200 OK\r\nContent-Length: 2000000\r\n\r\n",
        "RTSP/1.0 200 OK\r\nX: " + std::string(kMaxRTSPLine + 10, 'x'),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        size_t used = 0;
        RTSPMessage m;
        std::string error;
        EXPECT_EQ(parseRTSPMessage(bad[i].data(), bad[i].size(), used, m, error), RTSPParse::Error) << i;
    }
    std::string many = "RTSP/1.0 200 OK\r\n";
    for (size_t i = 0; i <= kMaxRTSPHeaders; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
    size_t used = 0;
    RTSPMessage m;
    std::string error;
    EXPECT_EQ(parseRTSPMessage(many.data(), many.size(), used, m, error), RTSPParse::Error);
}

// --- SDP ---

TEST(Sdp, ReadsMediaCodecsAttributesAndRanges) {
    const char* text =
        "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=Cam\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=control:rtsp://h/s/\r\n"
        "a=range:npt=0-60.5\r\n"
        "m=video 0 RTP/AVP 96\r\na=rtpmap:96 h264/90000\r\n"
        "a=fmtp:96 packetization-mode=1; Sprop-Parameter-Sets=Z0IA,aM48;profile-level-id=42001e\r\n"
        "a=control:trackID=1\r\n"
        "m=audio 0 RTP/AVP 0\r\na=control:trackID=2\r\na=range:npt=00:01:00-00:02:00.5\r\n"
        "m=bogus line\r\na=control:ignored\r\n";
    SdpSession s;
    std::string error;
    ASSERT_TRUE(parseSdp(text, s, error)) << error;
    EXPECT_EQ(s.name, "Cam");
    EXPECT_EQ(s.control, "rtsp://h/s/");
    EXPECT_DOUBLE_EQ(s.playEnd, 60.5);
    ASSERT_EQ(s.media.size(), 2u);
    EXPECT_EQ(s.media[0].medium, "video");
    EXPECT_EQ(s.media[0].codecName, "H264");
    EXPECT_EQ(s.media[0].timestampFrequency, 90000u);
    EXPECT_EQ(s.media[0].fmtp.at("sprop-parameter-sets"), "Z0IA,aM48");
    EXPECT_EQ(s.media[0].control, "trackID=1");
    EXPECT_EQ(s.media[1].codecName, "PCMU") << "static payload type";
    EXPECT_DOUBLE_EQ(s.media[1].playStart, 60);
    EXPECT_DOUBLE_EQ(s.media[1].playEnd, 120.5);
}

TEST(Sdp, ReadsClockRangesAndOpenNptRanges) {
    SdpSession s;
    std::string error;
    ASSERT_TRUE(parseSdp("v=0\na=range:clock=20200101T000000Z-20200101T000100Z\n", s, error));
    EXPECT_EQ(s.absStart, "20200101T000000Z");
    EXPECT_EQ(s.absEnd, "20200101T000100Z");
    ASSERT_TRUE(parseSdp("v=0\na=range:npt=now-\n", s, error));
    EXPECT_EQ(s.playStart, 0);
    EXPECT_EQ(s.playEnd, 0);
    double a = 1, b = 1;
    EXPECT_FALSE(parseNptRange("npt=x-y", a, b));
    EXPECT_FALSE(parseNptRange("npt=5", a, b));
    EXPECT_TRUE(parseNptRange("npt=-7", a, b));
    EXPECT_EQ(b, 7);
}

TEST(Sdp, RejectsTextThatIsNotSdp) {
    SdpSession s;
    std::string error;
    for (const char* bad : {"", "hello", "m=video 0 RTP/AVP 96\nv=0\n", "\n\n"}) {
        EXPECT_FALSE(parseSdp(bad, s, error)) << bad;
    }
    EXPECT_FALSE(parseSdp(nullptr, s, error));
}

// Each medium costs a port pair, a receiver and a sink: a session keeps its
// first four media (what a camera offers) and ignores the rest.
TEST(Sdp, KeepsOnlyTheFirstFourMedia) {
    std::string many = "v=0\n";
    for (int i = 0; i < 64; ++i) many += "m=video 0 RTP/AVP 96\na=control:track" + std::to_string(i) + "\n";
    SdpSession s;
    std::string error;
    ASSERT_TRUE(parseSdp(many.c_str(), s, error)) << error;
    ASSERT_EQ(s.media.size(), 4u);
    EXPECT_EQ(s.media[3].control, "track3");
}

// --- RTP and H.264 ---

TEST(RtpPacket, ChecksEveryLength) {
    const Bytes good = {0xb1, 0xe0, 0x12, 0x34, 0, 0, 0, 5, 0xa, 0xb, 0xc, 0xd, 1, 2, 3, 4,  // one CSRC
                        0xbe, 0xde, 0, 1, 9, 9, 9, 9,                                       // extension
                        0x41, 0x42, 0, 2};                                                    // payload, padding
    RTPPacketView v;
    ASSERT_TRUE(parseRTPPacket(good.data(), good.size(), v));
    EXPECT_TRUE(v.marker);
    EXPECT_EQ(v.payloadType, 0x60);
    EXPECT_EQ(v.seq, 0x1234);
    EXPECT_EQ(v.ssrc, 0x0a0b0c0du);
    EXPECT_EQ(Bytes(v.payload, v.payload + v.payloadSize), (Bytes{0x41, 0x42}));
    for (size_t cut = 0; cut + 1 < good.size(); ++cut) {
        Bytes shorter(good.begin(), good.begin() + static_cast<long>(cut));
        if (cut >= 24) shorter.back() = 0x7f;  // padding count past the payload
        EXPECT_FALSE(parseRTPPacket(shorter.data(), shorter.size(), v)) << cut;
    }
}

std::vector<std::string> depacketize(const std::vector<std::pair<Bytes, bool>>& payloads, unsigned* dropped = nullptr) {
    std::vector<std::string> units;
    H264Depacketizer d([&](const uint8_t* nal, size_t n) { units.emplace_back(reinterpret_cast<const char*>(nal), n); });
    for (const auto& [p, loss] : payloads) d.takePayload(p.data(), p.size(), loss);
    if (dropped) *dropped = d.droppedUnits();
    return units;
}

TEST(H264Depacketizer, SingleStapAAndFuA) {
    EXPECT_EQ(depacketize({{{0x65, 1, 2}, false}}), (std::vector<std::string>{"\x65\x01\x02"}));
    EXPECT_EQ(depacketize({{{0x18, 0, 2, 0x67, 1, 0, 1, 0x68}, false}}), (std::vector<std::string>{"\x67\x01", "\x68"}));
    EXPECT_EQ(depacketize({{{0x7c, 0x85, 'a'}, false}, {{0x7c, 0x05, 'b'}, false}, {{0x7c, 0x45, 'c'}, false}}),
              (std::vector<std::string>{"\x65" "abc"}));
    EXPECT_EQ(depacketize({{{0x7c, 0xc5, 'x'}, false}}), (std::vector<std::string>{"\x65x"})) << "start and end at once";
}

TEST(H264Depacketizer, LossAndMalformedPayloadsDropOnlyTheirUnit) {
    unsigned dropped = 0;
    EXPECT_EQ(depacketize({{{0x7c, 0x85, 'a'}, false}, {{0x7c, 0x45, 'c'}, true}, {{0x41, 'z'}, false}}, &dropped),
              (std::vector<std::string>{"\x41z"}));
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(depacketize({{{0x7c, 0x05, 'm'}, false}, {{0x7c, 0x45, 'e'}, false}}), std::vector<std::string>{})
        << "no start";
    EXPECT_EQ(depacketize({{{0x18, 0, 1, 0x41, 0, 9, 0x41}, false}}, &dropped), (std::vector<std::string>{"\x41"}));
    EXPECT_EQ(depacketize({{{0x18, 0, 0}, false}, {{0x7c}, false}, {{}, false}, {{0x00, 1}, false}, {{0x1f}, false}}),
              std::vector<std::string>{});
    EXPECT_EQ(depacketize({{{0x7c, 0x85, 'a'}, false}, {{0x41, 'z'}, false}, {{0x7c, 0x45, 'c'}, false}}),
              (std::vector<std::string>{"\x41z"}))
        << "a unit that never ended is dropped";
}

// A fragmented unit that never ends costs at most what a 1080p picture can
// be, and its memory is given back once it is dropped.
TEST(H264Depacketizer, NeverEndingUnitIsBoundedAndItsMemoryGivenBack) {
    unsigned emitted = 0;
    H264Depacketizer d([&](const uint8_t*, size_t) { ++emitted; });
    Bytes fragment(60000, 0xab);
    fragment[0] = 0x7c;
    fragment[1] = 0x85;  // start
    d.takePayload(fragment.data(), fragment.size(), false);
    fragment[1] = 0x05;  // middle, never an end
    size_t mostHeld = 0;
    for (int i = 0; i < 120; ++i) {  // 7.2 MB
        d.takePayload(fragment.data(), fragment.size(), false);
        mostHeld = std::max(mostHeld, d.heldBytes());
    }
    EXPECT_LE(mostHeld, size_t(4) << 20);
    EXPECT_EQ(d.droppedUnits(), 1u);
    EXPECT_EQ(d.heldBytes(), 0u) << "the rest of a dropped unit is not kept";
    EXPECT_EQ(emitted, 0u);
}

// --- RTCP ---

TEST(Rtcp, ReadsSenderReportsAndByeWithReason) {
    const Bytes compound = {0x80, 200, 0, 6, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                            0x81, 203, 0, 2, 0, 0, 0, 9, 3, 'e', 'n', 'd'};
    RTCPCompound c;
    ASSERT_TRUE(parseRTCPCompound(compound.data(), compound.size(), c));
    ASSERT_EQ(c.senderReports.size(), 1u);
    EXPECT_EQ(c.senderReports[0].ssrc, 9u);
    EXPECT_EQ(c.senderReports[0].ntpMsw, 0x01020304u);
    EXPECT_TRUE(c.hasBye);
    EXPECT_EQ(c.byeSsrcs, std::vector<uint32_t>{9});
    EXPECT_TRUE(c.hasByeReason);
    EXPECT_EQ(c.byeReason, "end");
}

TEST(Rtcp, RejectsBadVersionsAndLengths) {
    for (const Bytes& bad : {Bytes{0x00, 201, 0, 1, 0, 0, 0, 0}, Bytes{0x80, 201, 0, 9, 0, 0, 0, 0},
                             Bytes{0x80, 99, 0, 1, 0, 0, 0, 0}, Bytes{0xa0, 201, 0, 1, 0, 0, 0, 9}}) {
        RTCPCompound c;
        EXPECT_FALSE(parseRTCPCompound(bad.data(), bad.size(), c));
    }
    const Bytes longReason = {0x81, 203, 0, 2, 0, 0, 0, 9, 200, 'x', 'y', 'z'};
    RTCPCompound c;
    EXPECT_TRUE(parseRTCPCompound(longReason.data(), longReason.size(), c));
    EXPECT_TRUE(c.hasBye);
    EXPECT_FALSE(c.hasByeReason) << "a reason longer than its packet is not read";
}

TEST(Rtcp, BuildsReportsThatReadBack) {
    RTCPReportBlock block;
    block.ssrc = 7;
    block.cumulativeLost = -1;
    const Bytes rr = buildReceiverReport(0x1234, &block, "host");
    EXPECT_EQ(rr.size() % 4, 0u);
    RTCPCompound c;
    EXPECT_TRUE(parseRTCPCompound(rr.data(), rr.size(), c));
    EXPECT_EQ(rr[1], 201);
    EXPECT_EQ(rr[0] & 0x1f, 1);
    const Bytes bye = buildBye(0x1234);
    ASSERT_TRUE(parseRTCPCompound(bye.data(), bye.size(), c));
    EXPECT_EQ(c.byeSsrcs, std::vector<uint32_t>{0x1234});
}

}  // namespace
