// Fuzzes RTP header parsing and H.264 depacketisation: the input is a series
// of packets, each preceded by a 2-byte length and a loss flag byte.
#include <cstddef>
#include <cstdint>

#include "H264Depacketizer.hh"
#include "RTPPacket.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t total = 0;
    H264Depacketizer depacketizer([&](const uint8_t* nal, size_t n) {
        if (n > 0) total += nal[0] + nal[n - 1];  // touch both ends of every unit
    });
    size_t pos = 0;
    while (pos + 3 <= size) {
        const size_t len = (size_t(data[pos]) << 8) | data[pos + 1];
        const bool loss = data[pos + 2] & 1;
        pos += 3;
        const size_t n = len < size - pos ? len : size - pos;
        RTPPacketView packet;
        if (parseRTPPacket(data + pos, n, packet)) depacketizer.takePayload(packet.payload, packet.payloadSize, loss);
        pos += n;
    }
    [[maybe_unused]] static volatile size_t sink;
    sink = total;  // keeps the sum alive
    return 0;
}
