/*
 * Checks an RTP packet's variable-length parts in order and fills a view whose payload points into
 * the caller's buffer, so it lasts only as long as those bytes.
 */
#include "RTPPacket.hh"

bool parseRTPPacket(const uint8_t* data, size_t len, RTPPacketView& out) {
    if (len < 12 || (data[0] >> 6) != 2) return false;
    const bool padding = data[0] & 0x20;
    const bool extension = data[0] & 0x10;
    const size_t csrcCount = data[0] & 0x0f;
    size_t header = 12 + 4 * csrcCount;
    if (header > len) return false;
    if (extension) {
        if (header + 4 > len) return false;
        const size_t extWords = (size_t(data[header + 2]) << 8) | data[header + 3];
        // Two CSRCs and a 3-word extension give 12 + 8 = 20, then 20 + 4 + 12 = 36 bytes before
        // the payload.
        header += 4 + 4 * extWords;
        if (header > len) return false;
    }
    size_t end = len;
    if (padding) {
        const size_t pad = data[len - 1];
        // The padding count includes its own byte and may not reach back into the header.
        if (pad == 0 || pad > end - header) return false;
        end -= pad;
    }
    out.marker = data[1] & 0x80;
    out.payloadType = data[1] & 0x7f;
    out.seq = static_cast<uint16_t>((data[2] << 8) | data[3]);
    out.timestamp = (uint32_t(data[4]) << 24) | (uint32_t(data[5]) << 16) | (uint32_t(data[6]) << 8) | data[7];
    out.ssrc = (uint32_t(data[8]) << 24) | (uint32_t(data[9]) << 16) | (uint32_t(data[10]) << 8) | data[11];
    out.payload = data + header;
    out.payloadSize = end - header;
    return true;
}
