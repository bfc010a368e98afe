// RTP packets of H.264 access units as a camera sends them (RFC 6184,
// non-interleaved mode): a NAL unit that fits one packet goes alone, a larger
// one in FU-A fragments; the marker bit is set on the unit's last packet.
// Small units may also go together in one aggregation packet (STAP-A).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scripted_session.h"

// The payloads that carry one NAL unit: the unit itself when it fits, else
// its FU-A fragments.
inline std::vector<Bytes> nal_payloads(const Bytes& nal, size_t max_payload) {
    if (nal.size() <= max_payload) return {nal};
    std::vector<Bytes> payloads;
    const uint8_t indicator = uint8_t((nal[0] & 0xE0) | 28), type = uint8_t(nal[0] & 0x1F);
    for (size_t pos = 1; pos < nal.size();) {
        const size_t n = std::min(max_payload - 2, nal.size() - pos);
        uint8_t header = type;
        if (pos == 1) header |= 0x80;
        if (pos + n == nal.size()) header |= 0x40;
        Bytes payload = {indicator, header};
        payload.insert(payload.end(), nal.begin() + long(pos), nal.begin() + long(pos + n));
        payloads.push_back(std::move(payload));
        pos += n;
    }
    return payloads;
}

// The payload of a STAP-A packet carrying `nal_units`, each behind its size.
inline Bytes stap_a(const std::vector<Bytes>& nal_units) {
    Bytes payload = {24};
    for (const Bytes& nal : nal_units) {
        payload.push_back(uint8_t(nal.size() >> 8));
        payload.push_back(uint8_t(nal.size()));
        payload.insert(payload.end(), nal.begin(), nal.end());
    }
    return payload;
}

// The packets of one access unit's payloads, the marker on the last.
inline std::vector<Bytes> rtp_packets(const std::vector<Bytes>& payloads, uint16_t& seq, uint32_t timestamp,
                                      bool marker) {
    std::vector<Bytes> packets;
    for (const Bytes& payload : payloads) packets.push_back(rtp(seq++, payload, 96, false, timestamp));
    if (marker && !packets.empty()) packets.back()[1] |= 0x80;
    return packets;
}

inline std::vector<Bytes> rtp_access_unit(const std::vector<Bytes>& nal_units, uint16_t& seq, uint32_t timestamp,
                                          bool marker = true, size_t max_payload = 1400) {
    std::vector<Bytes> payloads;
    for (const Bytes& nal : nal_units) {
        for (Bytes& p : nal_payloads(nal, max_payload)) payloads.push_back(std::move(p));
    }
    return rtp_packets(payloads, seq, timestamp, marker);
}

// As a payloader that aggregates all it can: consecutive units that fit one
// packet together go in one STAP-A.
inline std::vector<Bytes> rtp_aggregated_access_unit(const std::vector<Bytes>& nal_units, uint16_t& seq,
                                                     uint32_t timestamp, size_t max_payload = 1400) {
    std::vector<Bytes> payloads, group;
    size_t group_size = 1;  // the STAP-A header
    auto flush = [&] {
        if (group.size() == 1) payloads.push_back(group[0]);
        if (group.size() > 1) payloads.push_back(stap_a(group));
        group.clear();
        group_size = 1;
    };
    for (const Bytes& nal : nal_units) {
        if (1 + 2 + nal.size() > max_payload) {
            flush();
            for (Bytes& p : nal_payloads(nal, max_payload)) payloads.push_back(std::move(p));
            continue;
        }
        if (group_size + 2 + nal.size() > max_payload) flush();
        group.push_back(nal);
        group_size += 2 + nal.size();
    }
    flush();
    return rtp_packets(payloads, seq, timestamp, true);
}
