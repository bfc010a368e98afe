/*
 * Reads an SDP text in one pass over its lines and fills an SdpSession. parseSdp keeps track of
 * whether "v=" was seen, which media section is open and whether that section is being skipped;
 * this decides if a connection, control or range line lands in the session or in a media. The m=
 * line has to be read before its attributes, because rtpmap and fmtp lines are kept only when they
 * name the payload format it stored. An unreadable media line or attribute does not fail the
 * parse; a missing, oversized or "v="-less text does.
 */
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "SDPParser.hh"

namespace {

std::string to_upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string to_lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// A decimal number made only of digits and one optional point; false otherwise.
bool parse_decimal(const std::string& s, double& v) {
    if (s.empty() || s.size() > 32) return false;
    // The digits-only scan keeps out signs, exponents, "inf", "nan" and hexadecimal, all of which
    // strtod would accept.
    int points = 0;
    for (char c : s) {
        if (c == '.') {
            if (++points > 1) return false;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    v = std::strtod(s.c_str(), nullptr);
    return std::isfinite(v);
}

bool parse_unsigned(const std::string& s, unsigned long max, unsigned long& v) {
    // Ten digits come to 9999999999 at most, which fits a 64-bit unsigned long, so the sum cannot
    // wrap there before it is compared with max.
    if (s.empty() || s.size() > 10) return false;
    v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    return v <= max;
}

// "1:02:03.5" gives 3600 + 120 + 3.5 = 3723.5. Both colons are required, so "2:30" fails. Minutes
// stop at 59, but seconds are bounded only by the caller's limit: "0:00:75" gives 75.
bool parse_npt_clock(const std::string& s, double& t) {
    if (s == "now") {
        t = 0;
        return true;
    }
    const size_t c1 = s.find(':');
    if (c1 == std::string::npos) return parse_decimal(s, t);
    const size_t c2 = s.find(':', c1 + 1);
    if (c2 == std::string::npos) return false;
    unsigned long h = 0, m = 0;
    double sec = 0;
    if (!parse_unsigned(s.substr(0, c1), 1000000, h) || !parse_unsigned(s.substr(c1 + 1, c2 - c1 - 1), 59, m) ||
        !parse_decimal(s.substr(c2 + 1), sec)) {
        return false;
    }
    t = double(h) * 3600 + double(m) * 60 + sec;
    return true;
}

// One npt time: seconds, or h:m:s with an optional fraction; at most kMaxNptSeconds.
bool parse_npt_time(const std::string& s, double& t) {
    if (!parse_npt_clock(s, t)) return false;
    return t <= kMaxNptSeconds;
}

// Codec names of the static payload types (RFC 3551) the layer may meet.
void static_payload(SdpMedia& m) {
    struct Static { unsigned pt; const char* name; unsigned freq; };
    static const Static table[] = {{0, "PCMU", 8000},  {3, "GSM", 8000},    {8, "PCMA", 8000},
                                   {14, "MPA", 90000}, {26, "JPEG", 90000}, {32, "MPV", 90000},
                                   {33, "MP2T", 90000}};
    // This runs from the m= line, so a later rtpmap overrides these values. A type outside the
    // table keeps an empty name and frequency 0.
    for (const Static& s : table) {
        if (s.pt == m.payloadFormat) {
            m.codecName = s.name;
            m.timestampFrequency = s.freq;
        }
    }
}

bool parse_media_line(const std::string& value, SdpMedia& m) {
    // "<media> <port>[/<count>] <proto> <fmt> ..."
    char medium[64], portText[32], proto[64];
    unsigned fmt = 0;
    // The widths leave room for the terminating zero in each buffer. Only the first format of the
    // list is read, and one that is not a number makes the whole line unreadable.
    if (std::sscanf(value.c_str(), "%63s %31s %63s %u", medium, portText, proto, &fmt) != 4 || fmt > 127) return false;
    unsigned long port = 0;
    std::string p(portText);
    // A port count is cut off: "5000/2" gives 5000.
    if (!parse_unsigned(p.substr(0, p.find('/')), 65535, port)) return false;
    m.medium = medium;
    m.port = static_cast<unsigned short>(port);
    m.protocol = proto;
    m.payloadFormat = fmt;
    static_payload(m);
    return true;
}

void parse_rtpmap(const std::string& value, SdpMedia& m) {
    // "<pt> <name>/<rate>[/<channels>]"
    const size_t sp = value.find(' ');
    unsigned long pt = 0;
    // The m= line may list several formats, but only the first is kept, so mappings of the others
    // are passed over.
    if (sp == std::string::npos || !parse_unsigned(value.substr(0, sp), 127, pt) || pt != m.payloadFormat) return;
    const std::string enc = trim(value.substr(sp + 1));
    const size_t s1 = enc.find('/');
    // "97 mpeg4-generic/44100/2" gives "MPEG4-GENERIC", 44100 and 2. A rate or channel count that
    // cannot be read leaves the earlier value in place.
    m.codecName = to_upper(enc.substr(0, s1));
    if (s1 == std::string::npos) return;
    const size_t s2 = enc.find('/', s1 + 1);
    unsigned long rate = 0, channels = 0;
    if (parse_unsigned(enc.substr(s1 + 1, s2 == std::string::npos ? std::string::npos : s2 - s1 - 1), 0xffffffffUL, rate)) {
        m.timestampFrequency = static_cast<unsigned>(rate);
    }
    if (s2 != std::string::npos && parse_unsigned(enc.substr(s2 + 1), 255, channels)) {
        m.numChannels = static_cast<unsigned>(channels);
    }
}

void parse_fmtp(const std::string& value, SdpMedia& m) {
    // "<pt> name=value;name=value"
    const size_t sp = value.find(' ');
    unsigned long pt = 0;
    if (sp == std::string::npos || !parse_unsigned(value.substr(0, sp), 127, pt) || pt != m.payloadFormat) return;
    const std::string params = value.substr(sp + 1);
    size_t i = 0;
    while (i < params.size() && m.fmtp.size() < kMaxFmtpAttributes) {
        size_t end = params.find(';', i);
        if (end == std::string::npos) end = params.size();
        const std::string item = trim(params.substr(i, end - i));
        const size_t eq = item.find('=');
        if (!item.empty()) {
            // Only the first '=' divides, so values that end in '=' padding stay whole. A name
            // without '=' maps to an empty value, and a repeated name takes the last value.
            m.fmtp[to_lower(trim(item.substr(0, eq)))] = eq == std::string::npos ? "" : trim(item.substr(eq + 1));
        }
        i = end + 1;
    }
}

// "a=range:" at session or media level.
void parse_range(const std::string& value, double& start, double& end, SdpSession* session) {
    if (strncasecmp(value.c_str(), "npt=", 4) == 0) {
        double s = 0, e = 0;
        if (parseNptRange(value, s, e)) {
            start = s;
            end = e;
        }
    } else if (session != nullptr && strncasecmp(value.c_str(), "clock=", 6) == 0) {
        const std::string times = value.substr(6);
        const size_t dash = times.find('-');
        session->absStart = trim(times.substr(0, dash));
        session->absEnd = dash == std::string::npos ? "" : trim(times.substr(dash + 1));
    }
}

}  // namespace

bool parseNptRange(const std::string& value, double& start, double& end) {
    if (strncasecmp(value.c_str(), "npt=", 4) != 0) return false;
    const std::string times = trim(value.substr(4));
    const size_t dash = times.find('-');
    if (dash == std::string::npos) return false;
    const std::string a = trim(times.substr(0, dash)), b = trim(times.substr(dash + 1));
    // Both ends are read into locals first, so a bad range leaves the caller's values alone.
    // "npt=10-" gives 10 and 0, "npt=-20" gives 0 and 20.
    double s = 0, e = 0;
    if (!a.empty() && !parse_npt_time(a, s)) return false;
    if (!b.empty() && !parse_npt_time(b, e)) return false;
    start = s;
    end = e;
    return true;
}

bool parseSdp(const char* text, SdpSession& out, std::string& error) {
    out = SdpSession{};
    if (text == nullptr) {
        error = "No SDP description";
        return false;
    }
    // One byte past the limit is enough to tell a text of exactly the limit from a longer one,
    // without scanning all of it.
    const size_t len = strnlen(text, kMaxSdpBytes + 1);
    if (len > kMaxSdpBytes) {
        error = "SDP description too large";
        return false;
    }
    bool sawVersion = false;
    SdpMedia* media = nullptr;
    bool skippingMedia = false;  // after an m= line that could not be read
    size_t pos = 0;
    while (pos < len) {
        const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', len - pos));
        const size_t end = nl ? static_cast<size_t>(nl - text) : len;
        std::string line(text + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.size() > kMaxSdpLine) continue;  // too long to mean anything: skipped
        if (line.size() < 2 || line[1] != '=') {
            if (!sawVersion) {
                error = "Invalid SDP description: it does not begin with \"v=\"";
                return false;
            }
            continue;  // tolerated
        }
        const char type = line[0];
        const std::string value = line.substr(2);
        if (!sawVersion) {
            if (type != 'v') {
                error = "Invalid SDP description: it does not begin with \"v=\"";
                return false;
            }
            sawVersion = true;
            continue;
        }
        if (type == 'm') {
            SdpMedia m;
            skippingMedia = out.media.size() >= kMaxSdpMedia || !parse_media_line(value, m);
            media = nullptr;
            if (skippingMedia) continue;  // its attributes are ignored with it
            // The session's address serves as the default; a c= line inside the section replaces
            // it.
            m.connectionAddress = out.connectionAddress;
            out.media.push_back(std::move(m));
            // push_back may move the vector's elements, so the pointer is taken afresh after each
            // one.
            media = &out.media.back();
        } else if (skippingMedia) {
            // media is null here, so without this branch the attributes of a skipped section would
            // land in the session.
            continue;
        } else if (type == 's' && media == nullptr) {
            out.name = value;
        } else if (type == 'c') {
            // The address is the last word, without its TTL or count: "IN IP4 host/127" gives
            // "host".
            const size_t sp = value.rfind(' ');
            std::string addr = sp == std::string::npos ? "" : value.substr(sp + 1);
            addr = addr.substr(0, addr.find('/'));
            (media ? media->connectionAddress : out.connectionAddress) = addr;
        } else if (type == 'a') {
            // Only the first colon divides, so a control URL keeps its own. A flag such as
            // "rtcp-mux" has none and is all name.
            const size_t colon = value.find(':');
            const std::string name = to_lower(value.substr(0, colon));
            const std::string attr = colon == std::string::npos ? "" : trim(value.substr(colon + 1));
            if (name == "control") {
                (media ? media->control : out.control) = attr;
            } else if (name == "range") {
                if (media) {
                    parse_range(attr, media->playStart, media->playEnd, nullptr);
                } else {
                    parse_range(attr, out.playStart, out.playEnd, &out);
                }
            } else if (media != nullptr && name == "rtpmap") {
                parse_rtpmap(attr, *media);
            } else if (media != nullptr && name == "fmtp") {
                parse_fmtp(attr, *media);
            } else if (media != nullptr && name == "rtcp-mux") {
                media->rtcpMux = true;
            }
        }
    }
    // Still false when the text is empty or holds only blank or overlong lines.
    if (!sawVersion) {
        error = "Invalid SDP description: it does not begin with \"v=\"";
        return false;
    }
    return true;
}
