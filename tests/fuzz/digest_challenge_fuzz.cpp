// Fuzzes a server's WWW-Authenticate challenge: whatever it holds, the answer
// is one header line that carries nothing of the server's past its end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DigestAuthentication.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Authenticator auth("user", "password");
    if (!auth.takeChallenge(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    const std::string header = auth.authorizationHeader("DESCRIBE", "rtsp://cam/live");
    if (header.empty()) return 0;
    if (header.size() < 2 || header.compare(header.size() - 2, 2, "\r\n") != 0) std::abort();
    const std::string line = header.substr(0, header.size() - 2);
    for (unsigned char c : line) {
        if ((c < ' ' && c != '\t') || c == 0x7f) std::abort();
    }
    return 0;
}
