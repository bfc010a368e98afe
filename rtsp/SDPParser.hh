// Parsing of SDP session descriptions (RFC 4566) into plain records. The text
// comes from the network: lines, media and attributes are bounded.
#pragma once

#include <map>
#include <string>
#include <vector>

constexpr size_t kMaxSdpBytes = 1 << 20;
// Media past the first few are ignored: each costs a port pair, a receiver and
// a sink, and a camera offers video, audio and perhaps metadata.
constexpr size_t kMaxSdpMedia = 4;
constexpr size_t kMaxSdpLine = 8192;
constexpr size_t kMaxFmtpAttributes = 64;
// An npt time past this (about 31 years) is not a time: its range is ignored.
constexpr double kMaxNptSeconds = 1e9;

struct SdpMedia {
    std::string medium;        // "video", "audio", ...
    unsigned short port = 0;
    std::string protocol;      // "RTP/AVP", ...
    unsigned payloadFormat = 0;
    std::string codecName;     // upper case, from a=rtpmap or the static payload type
    unsigned timestampFrequency = 0;
    unsigned numChannels = 1;
    std::string control;       // a=control
    std::map<std::string, std::string> fmtp;  // a=fmtp parameters, names in lower case
    double playStart = 0, playEnd = 0;         // a=range:npt
    std::string connectionAddress;             // c=
    bool rtcpMux = false;
};

struct SdpSession {
    std::string name;     // s=
    std::string control;  // a=control
    double playStart = 0, playEnd = 0;  // a=range:npt; 0 when open or absent
    std::string absStart, absEnd;       // a=range:clock
    std::string connectionAddress;
    std::vector<SdpMedia> media;
};

// False (with the reason in `error`) when the text is not an SDP description.
bool parseSdp(const char* text, SdpSession& out, std::string& error);

// "npt=a-b" (seconds or h:m:s, "now" as 0, an open end as 0): false when malformed.
bool parseNptRange(const std::string& value, double& start, double& end);
