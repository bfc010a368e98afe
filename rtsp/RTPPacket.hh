// The fixed RTP header (RFC 3550 section 5.1), read from hostile input.
#pragma once

#include <cstddef>
#include <cstdint>

struct RTPPacketView {
    bool marker = false;
    uint8_t payloadType = 0;
    uint16_t seq = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
};

// False when the packet is not RTP version 2 or any of its lengths (CSRC list,
// header extension, padding) runs past its end.
bool parseRTPPacket(const uint8_t* data, size_t len, RTPPacketView& out);
