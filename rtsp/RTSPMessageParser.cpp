/*
 * Cuts RTSP messages out of a byte buffer that may end anywhere. parseRTSPMessage() keeps no state
 * between calls: on NeedMore the caller appends more bytes and passes the buffer again from the
 * same start, after removing the `consumed` bytes. The first line decides between response and
 * request, headers are collected in order, and Content-Length sets the size of the body. Limits on
 * lines, headers and body bound what a peer can make the caller store.
 */
#include <cctype>
#include <cstring>
#include <strings.h>

#include "RTSPMessageParser.hh"

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// A number of at most 9 digits, or -1.
long parse_number(const std::string& s) {
    const std::string t = trim(s);
    // Nine digits reach at most 999999999, which fits even a 32-bit long. Signs fail the digit
    // test, so -1 can only mean an invalid number.
    if (t.empty() || t.size() > 9) return -1;
    long v = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool parse_status_line(const std::string& line, RTSPMessage& out) {
    // "RTSP/1.0 200 OK"
    if (line.compare(0, 5, "RTSP/") != 0) return false;
    const size_t sp = line.find(' ');
    // There must be room for three digits after the space. In "RTSP/1.0 200 OK" the space is at 8
    // and the code fills 9 to 11.
    if (sp == std::string::npos || sp + 4 > line.size()) return false;
    int code = 0;
    for (size_t i = sp + 1; i < sp + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
        code = code * 10 + (line[i] - '0');
    }
    // The code must end the line or be followed by a space, so "2000" is refused rather than read
    // as 200.
    if (code < 100 || (sp + 4 < line.size() && line[sp + 4] != ' ')) return false;
    out.isResponse = true;
    out.statusCode = code;
    out.reason = sp + 5 <= line.size() ? trim(line.substr(sp + 4)) : "";
    return true;
}

bool parse_request_line(const std::string& line, RTSPMessage& out) {
    // "GET_PARAMETER rtsp://host/path RTSP/1.0"
    const size_t sp1 = line.find(' ');
    // Passes npos on when there is no first space, so the test below also covers that case.
    const size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp1 == 0 || sp2 == std::string::npos || line.compare(sp2 + 1, 5, "RTSP/") != 0) return false;
    for (size_t i = 0; i < sp1; ++i) {
        const char c = line[i];
        if (!std::isupper(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    }
    out.isResponse = false;
    out.method = line.substr(0, sp1);
    out.uri = line.substr(sp1 + 1, sp2 - sp1 - 1);
    return true;
}

}  // namespace

const std::string* RTSPMessage::header(const char* name) const {
    // Names compare without regard to case, and the first of several equal headers wins. The
    // pointer is valid only while the message and its header list are unchanged.
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name) == 0) return &value;
    }
    return nullptr;
}

long RTSPMessage::cseq() const {
    const std::string* v = header("CSeq");
    return v ? parse_number(*v) : -1;
}

RTSPParse parseRTSPMessage(const char* data, size_t len, size_t& consumed, RTSPMessage& out, std::string& error) {
    consumed = 0;
    out = RTSPMessage{};
    size_t pos = 0;
    while (pos < len && (data[pos] == '\r' || data[pos] == '\n')) ++pos;  // blank lines between messages
    if (pos == len) {
        consumed = pos;
        return RTSPParse::NeedMore;
    }
    if (data[pos] == '$') {  // interleaved: '$', channel, 16-bit length, data
        if (len - pos < 4) return RTSPParse::NeedMore;
        // Big-endian length: bytes 1 and 0 mean 256, so the frame takes 260 bytes with its 4-byte
        // prefix. The unsigned casts keep bytes from 0x80 up from turning negative.
        const size_t frameLen = (static_cast<unsigned char>(data[pos + 2]) << 8) | static_cast<unsigned char>(data[pos + 3]);
        if (len - pos < 4 + frameLen) return RTSPParse::NeedMore;
        consumed = pos + 4 + frameLen;
        return RTSPParse::Interleaved;
    }
    bool firstLine = true;
    long contentLength = 0;
    for (;;) {
        const void* nl = std::memchr(data + pos, '\n', len - pos);
        if (nl == nullptr) {
            // Checked even without a line end; otherwise a peer that sends no newline could make
            // the buffer grow while the answer stays NeedMore.
            if (len - pos > kMaxRTSPLine || len > kMaxRTSPHeaderBytes) {
                error = "RTSP header line or header section too long";
                return RTSPParse::Error;
            }
            return RTSPParse::NeedMore;
        }
        const size_t end = static_cast<const char*>(nl) - data;
        if (end - pos > kMaxRTSPLine || end > kMaxRTSPHeaderBytes) {
            error = "RTSP header line or header section too long";
            return RTSPParse::Error;
        }
        std::string line(data + pos, end - pos);
        pos = end + 1;
        // Lines may end in CRLF or a bare LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (firstLine) {
            if (!parse_status_line(line, out) && !parse_request_line(line, out)) {
                error = "Not an RTSP response: \"" + line.substr(0, 80) + "\"";
                return RTSPParse::Error;
            }
            firstLine = false;
            continue;
        }
        if (line.empty()) break;  // end of the header section
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;  // not a header: tolerated
        // Counts stored headers only; lines without a name and colon were skipped above.
        if (out.headers.size() >= kMaxRTSPHeaders) {
            error = "Too many RTSP header lines";
            return RTSPParse::Error;
        }
        out.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    if (const std::string* cl = out.header("Content-Length")) {
        contentLength = parse_number(*cl);
        // Refused before waiting for the body, so an oversized length fails at once instead of
        // after buffering.
        if (contentLength < 0 || static_cast<size_t>(contentLength) > kMaxRTSPBody) {
            error = "Bad or oversized Content-Length";
            return RTSPParse::Error;
        }
    }
    // `consumed` is still 0 here, so the caller keeps the headers and they are parsed again once
    // more data arrives.
    if (len - pos < static_cast<size_t>(contentLength)) return RTSPParse::NeedMore;
    out.body.assign(data + pos, static_cast<size_t>(contentLength));
    consumed = pos + static_cast<size_t>(contentLength);
    return RTSPParse::Message;
}
