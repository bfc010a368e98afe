// Fuzzes RTSP URLs: parsing, the printed (masked) form, the form sent to the
// server, and control URLs resolved against them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RTSPUrl.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string url = text.substr(0, text.find('\0'));
    const std::string masked = maskedUrl(url.c_str());
    RTSPUrl parsed;
    std::string error;
    if (parseRTSPUrl(url.c_str(), parsed, error)) {
        // A usable URL's password is never printed, and never sent.
        const bool distinct = parsed.password.size() >= 3 && parsed.password.find("****") == std::string::npos &&
                              url.find(parsed.password) != std::string::npos;
        if (distinct && masked.find(":" + parsed.password + "@") != std::string::npos) std::abort();
        const std::string authority = parsed.requestUrl.substr(0, parsed.requestUrl.find('/', 7));
        if (parsed.hasCredentials && authority.find('@') != std::string::npos) std::abort();
        (void)resolveControlUrl(parsed.requestUrl, text.size() > url.size() ? text.substr(url.size() + 1) : "");
    }
    (void)urlWithoutCredentials(url.c_str());
    return 0;
}
