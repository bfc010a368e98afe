// Fuzzes the framing of what an RTSP server sends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RTSPMessageParser.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    size_t pos = 0;
    while (pos < size) {
        RTSPMessage message;
        std::string error;
        size_t used = 0;
        const RTSPParse r = parseRTSPMessage(text + pos, size - pos, used, message, error);
        // Without the check for 0, pos would stay in place and the same bytes would be parsed
        // forever. Otherwise the next message starts right after the bytes used.
        if (r == RTSPParse::Error || used == 0) break;
        if (r == RTSPParse::Message) (void)message.cseq();
        pos += used;
    }
    return 0;
}
