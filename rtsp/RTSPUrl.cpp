#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "RTSPUrl.hh"

namespace {

constexpr char kScheme[] = "rtsp://";
constexpr size_t kSchemeLen = sizeof kScheme - 1;

bool has_scheme(const std::string& s) {
    return s.size() >= kSchemeLen && strncasecmp(s.c_str(), kScheme, kSchemeLen) == 0;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decoding is a single pass: "%41b" gives "Ab", and "%2541" gives "%41", not "A". A '%' without
// two hex digits after it stays as it is.
std::string percent_decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string trim_trailing_space(const char* url) {
    std::string s(url);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// Where "user[:password]@" lies after the scheme: [begin, at) or npos.
size_t credentials_end(const std::string& s) {
    const size_t authorityEnd = s.find('/', kSchemeLen);
    const size_t at = s.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
    return at != std::string::npos && at >= kSchemeLen ? at : std::string::npos;
}

size_t find_scheme(const std::string& s, size_t from) {
    for (size_t i = from; i + kSchemeLen <= s.size(); ++i) {
        if (strncasecmp(s.c_str() + i, kScheme, kSchemeLen) == 0) return i;
    }
    return std::string::npos;
}

// Where the password of the URL text [begin, end) after its scheme starts, or
// npos when it has none. With an '@', the credentials are everything before
// the last '@', '/' included. Without one the text may be cut short: anything
// after "user:" that is not a port number is taken as a password.
size_t password_begin(const std::string& s, size_t begin, size_t end) {
    const size_t at = s.rfind('@', end - 1);
    if (at != std::string::npos && at >= begin) {
        const size_t colon = s.find(':', begin);
        return colon < at ? colon + 1 : std::string::npos;
    }
    if (begin < end && s[begin] == '[') return std::string::npos;  // an IPv6 host
    // Example without '@': "cam:554/x" is host and port and gives npos, while "admin:pa5" gives
    // the position of the 'p'.
    const size_t authorityEnd = std::min(s.find_first_of("/ \t", begin), end);
    const size_t colon = s.find(':', begin);
    if (colon >= authorityEnd) return std::string::npos;
    for (size_t i = colon + 1; i < authorityEnd; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return colon + 1;
    }
    return std::string::npos;
}

}  // namespace

bool parseRTSPUrl(const char* url, RTSPUrl& out, std::string& error) {
    out = RTSPUrl{};
    if (url == nullptr || url[0] == '\0') {
        error = "No RTSP URL was given";
        return false;
    }
    if (std::strlen(url) > kMaxUrlLength) {
        error = "The RTSP URL is too long";
        return false;
    }
    const std::string s = trim_trailing_space(url);
    if (!has_scheme(s)) {
        error = "URL is not of the form \"rtsp://\"";
        return false;
    }
    for (unsigned char c : s) {
        if (c <= ' ' || c == 0x7f) {
            error = "The RTSP URL contains a space or a control character";
            return false;
        }
    }
    size_t hostBegin = kSchemeLen;
    const size_t at = credentials_end(s);
    if (at != std::string::npos) {
        const std::string cred = s.substr(kSchemeLen, at - kSchemeLen);
        // Splitting comes before decoding, so a user name can hold a colon written as %3A. The
        // first raw colon divides: "a:b:c" is user "a" with password "b:c".
        const size_t colon = cred.find(':');
        out.username = percent_decode(cred.substr(0, colon));
        if (colon != std::string::npos) out.password = percent_decode(cred.substr(colon + 1));
        out.hasCredentials = true;
        // The check on the raw URL cannot see %0d or %0a, so the decoded text is checked again. A
        // decoded space is allowed here.
        for (unsigned char c : out.username + out.password) {
            if (c < ' ' || c == 0x7f) {
                error = "The RTSP URL's credentials contain a control character";
                return false;
            }
        }
        hostBegin = at + 1;
    }
    const size_t slash = s.find('/', hostBegin);
    const std::string hostPort = s.substr(hostBegin, slash == std::string::npos ? std::string::npos : slash - hostBegin);
    out.path = slash == std::string::npos ? "" : s.substr(slash);
    std::string portText;
    if (!hostPort.empty() && hostPort[0] == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos) {
            error = "Bad IPv6 address in the RTSP URL";
            return false;
        }
        // For "[::1]:8554" close is 4, the host is "::1" and the port text starts at 6.
        out.host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') {
                error = "Bad port number in the RTSP URL";
                return false;
            }
            portText = hostPort.substr(close + 2);
        }
    } else {
        const size_t colon = hostPort.find(':');
        out.host = hostPort.substr(0, colon);
        if (colon != std::string::npos) portText = hostPort.substr(colon + 1);
    }
    if (out.host.empty()) {
        error = "No host name in the RTSP URL";
        return false;
    }
    // A colon with nothing after it is an error and does not fall back to the default port. The
    // host is not empty here, so back() has a character to read.
    if (!portText.empty() || hostPort.back() == ':') {
        unsigned long port = 0;
        for (char c : portText) {
            // The limit is tested at each digit, so a long run of digits cannot overflow. Zero
            // marks failure, which also refuses port 0.
            if (!std::isdigit(static_cast<unsigned char>(c)) || (port = port * 10 + unsigned(c - '0')) > 65535) {
                port = 0;
                break;
            }
        }
        if (port == 0) {
            error = "Bad port number in the RTSP URL";
            return false;
        }
        out.port = static_cast<unsigned short>(port);
    }
    out.requestUrl = urlWithoutCredentials(s.c_str());
    return true;
}

std::string maskedUrl(const char* text) {
    if (text == nullptr) return "";
    std::string s(text);
    size_t from = 0;
    while ((from = find_scheme(s, from)) != std::string::npos) {
        // A URL runs to its line's end or the next URL: a password may hold
        // anything, so masking too much is the safe side.
        const size_t begin = from + kSchemeLen;
        const size_t end = std::min({s.find_first_of("\r\n", begin), find_scheme(s, begin), s.size()});
        const size_t secret = password_begin(s, begin, end);
        size_t next = end;
        if (secret != std::string::npos) {
            size_t at = s.rfind('@', end - 1);
            if (at == std::string::npos || at < secret) at = end;  // a cut URL: all the rest may be password
            s.replace(secret, at - secret, "****");
            // The replacement moves the rest of the text, so end no longer fits; the search goes
            // on right behind the asterisks.
            next = secret + 4;
        }
        from = next;
    }
    return s;
}

std::string urlWithoutCredentials(const char* url) {
    if (url == nullptr) return "";
    std::string s(url);
    if (!has_scheme(s)) return s;
    const size_t at = credentials_end(s);
    if (at == std::string::npos) return s;
    return s.substr(0, kSchemeLen) + s.substr(at + 1);
}

std::string resolveControlUrl(const std::string& base, const std::string& reference) {
    if (reference.empty() || reference == "*") return base;
    if (has_scheme(reference)) return reference;
    if (reference[0] == '/') {
        const size_t pathStart = base.find('/', has_scheme(base) ? kSchemeLen : 0);
        return (pathStart == std::string::npos ? base : base.substr(0, pathStart)) + reference;
    }
    if (!base.empty() && base.back() == '/') return base + reference;
    return base + "/" + reference;
}
