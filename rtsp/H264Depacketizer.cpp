#include "H264Depacketizer.hh"

#include <algorithm>

namespace {
constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuA = 28;
}  // namespace

void H264Depacketizer::takePayload(const uint8_t* payload, size_t size, bool lossBefore) {
    if (lossBefore && fInFragment) {
        reset();
        ++fDroppedUnits;
    }
    if (size == 0) return;
    const uint8_t type = payload[0] & 0x1f;
    if (type >= 1 && type <= 23) {
        if (fInFragment) {  // a fragmented unit that never ended
            reset();
            ++fDroppedUnits;
        }
        emit(payload, size);
    } else if (type == kStapA) {
        takeStapA(payload, size);
    } else if (type == kFuA) {
        takeFuA(payload, size);
    }
    // 0, STAP-B, MTAP, FU-B and the reserved types are not used by this
    // receiver's non-interleaved mode: ignored.
}

void H264Depacketizer::takeStapA(const uint8_t* payload, size_t size) {
    size_t pos = 1;
    while (pos + 2 <= size) {
        const size_t unitSize = (size_t(payload[pos]) << 8) | payload[pos + 1];
        pos += 2;
        if (unitSize == 0 || unitSize > size - pos) {
            ++fDroppedUnits;  // a length that runs past the packet ends it
            return;
        }
        emit(payload + pos, unitSize);
        pos += unitSize;
    }
}

void H264Depacketizer::takeFuA(const uint8_t* payload, size_t size) {
    if (size < 2) return;
    const uint8_t indicator = payload[0], header = payload[1];
    const bool start = header & 0x80, end = header & 0x40;
    if (start) {
        if (fInFragment) ++fDroppedUnits;
        fFragment.clear();
        fFragment.push_back(static_cast<uint8_t>((indicator & 0xe0) | (header & 0x1f)));
        fInFragment = true;
    } else if (!fInFragment) {
        return;  // the start was lost: wait for the next unit
    }
    const size_t needed = fFragment.size() + (size - 2);
    if (needed > kMaxUnitSize) {
        reset();
        ++fDroppedUnits;
        return;
    }
    if (needed > fFragment.capacity()) {  // doubling, but never past the largest unit
        const size_t doubled = fFragment.capacity() * 2;
        fFragment.reserve(std::min(kMaxUnitSize, std::max(needed, doubled)));
    }
    fFragment.insert(fFragment.end(), payload + 2, payload + size);
    if (end) {
        fInFragment = false;
        emit(fFragment.data(), fFragment.size());
        fFragment.clear();
    }
}

void H264Depacketizer::reset() {
    std::vector<uint8_t>().swap(fFragment);
    fInFragment = false;
}

void H264Depacketizer::emit(const uint8_t* nal, size_t size) { fEmit(nal, size); }
