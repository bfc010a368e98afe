// Framing of what an RTSP server sends on the control connection: responses,
// requests of its own, and interleaved binary data. The input is hostile:
// lines, header sections and bodies are bounded.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

constexpr size_t kMaxRTSPLine = 4096;
constexpr size_t kMaxRTSPHeaderBytes = 32768;
constexpr size_t kMaxRTSPHeaders = 64;
constexpr size_t kMaxRTSPBody = 1 << 20;

struct RTSPMessage {
    bool isResponse = false;
    int statusCode = 0;        // responses
    std::string reason;        // responses
    std::string method, uri;   // requests from the server
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (case-insensitive), or null.
    const std::string* header(const char* name) const;
    // The CSeq header's number, or -1 when missing or not a number.
    long cseq() const;
};

enum class RTSPParse {
    NeedMore,     // nothing complete yet
    Message,      // `out` holds one message
    Interleaved,  // one "$" data frame, skipped
    Error,        // the stream cannot be understood; `error` says why
};

// Looks at the start of `data` and frames one item, setting `consumed` to
// its length (0 for NeedMore and Error).
RTSPParse parseRTSPMessage(const char* data, size_t len, size_t& consumed, RTSPMessage& out, std::string& error);
