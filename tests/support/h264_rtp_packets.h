// RTP packets of H.264 access units as a camera sends them (RFC 6184,
// non-interleaved mode): a NAL unit that fits one packet goes alone, a larger
// one in FU-A fragments; the marker bit is set on the unit's last packet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scripted_session.h"

inline std::vector<Bytes> rtp_access_unit(const std::vector<Bytes>& nal_units, uint16_t& seq, uint32_t timestamp,
                                          bool marker = true, size_t max_payload = 1400) {
    std::vector<Bytes> packets;
    for (const Bytes& nal : nal_units) {
        if (nal.size() <= max_payload) {
            packets.push_back(rtp(seq++, nal, 96, false, timestamp));
            continue;
        }
        const uint8_t indicator = uint8_t((nal[0] & 0xE0) | 28), type = uint8_t(nal[0] & 0x1F);
        for (size_t pos = 1; pos < nal.size();) {
            const size_t n = std::min(max_payload - 2, nal.size() - pos);
            uint8_t header = type;
            if (pos == 1) header |= 0x80;
            if (pos + n == nal.size()) header |= 0x40;
            Bytes payload = {indicator, header};
            payload.insert(payload.end(), nal.begin() + long(pos), nal.begin() + long(pos + n));
            packets.push_back(rtp(seq++, payload, 96, false, timestamp));
            pos += n;
        }
    }
    if (marker && !packets.empty()) packets.back()[1] |= 0x80;
    return packets;
}
