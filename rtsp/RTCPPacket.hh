// RTCP packets (RFC 3550 section 6): reading compound packets from hostile
// input, and writing receiver reports, SDES and BYE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RTCPSenderReport {
    uint32_t ssrc = 0;
    uint32_t ntpMsw = 0, ntpLsw = 0;
    uint32_t rtpTimestamp = 0;
};

struct RTCPCompound {
    std::vector<RTCPSenderReport> senderReports;
    std::vector<uint32_t> byeSsrcs;
    bool hasBye = false;
    bool hasByeReason = false;
    std::string byeReason;
};

// Reads every packet of a compound packet. False when the first packet is not
// RTCP or a length field runs past the data; what was read before stays in `out`.
bool parseRTCPCompound(const uint8_t* data, size_t len, RTCPCompound& out);

struct RTCPReportBlock {
    uint32_t ssrc = 0;
    uint8_t fractionLost = 0;
    int32_t cumulativeLost = 0;  // 24 bits on the wire
    uint32_t extendedHighestSeq = 0;
    uint32_t jitter = 0;
    uint32_t lastSR = 0;
    uint32_t delaySinceLastSR = 0;
};

// RR (with one report block when `block` is given), then SDES with the CNAME.
std::vector<uint8_t> buildReceiverReport(uint32_t ssrc, const RTCPReportBlock* block, const std::string& cname);
// An empty RR followed by a BYE for `ssrc`.
std::vector<uint8_t> buildBye(uint32_t ssrc);
