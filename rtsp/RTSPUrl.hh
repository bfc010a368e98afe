// "rtsp://[user[:password]@]host[:port][/path]" URLs.
#pragma once

#include <string>

struct RTSPUrl {
    std::string username;  // percent-decoded
    std::string password;  // percent-decoded
    bool hasCredentials = false;
    std::string host;      // without the brackets of an IPv6 literal
    unsigned short port = 554;
    std::string path;      // from the first '/' after the host; "" when none
    std::string requestUrl;  // the URL as sent to the server: without credentials
};

constexpr size_t kMaxUrlLength = 4096;

// Parses `url`. Trailing white space (a CR left by a configuration file) is
// ignored; any other control character or space makes the URL unusable.
// On failure returns false with the reason in `error`.
bool parseRTSPUrl(const char* url, RTSPUrl& out, std::string& error);

// For printing: `text` with the password of every "rtsp://" URL in it
// replaced by "****", whatever surrounds the URL (a comment sign, indentation)
// and also when it is cut short before its '@'.
std::string maskedUrl(const char* text);

// `url` without "user[:password]@" (unchanged when there is none).
std::string urlWithoutCredentials(const char* url);

// `reference` resolved against `base`: an absolute URL stays, "*" or "" gives
// the base, a path starting with '/' replaces the base's path, anything else
// is appended to the base with one '/' between.
std::string resolveControlUrl(const std::string& base, const std::string& reference);
