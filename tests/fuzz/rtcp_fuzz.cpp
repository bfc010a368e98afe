// Fuzzes the reading of RTCP compound packets.
#include <cstddef>
#include <cstdint>

#include "RTCPPacket.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RTCPCompound compound;
    parseRTCPCompound(data, size, compound);
    return 0;
}
