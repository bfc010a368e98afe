// Reassembly of H.264 NAL units from RTP payloads (RFC 6184): single NAL unit
// packets, STAP-A and FU-A. Payloads are hostile: every length is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class H264Depacketizer {
public:
    // Receives each complete NAL unit, without a start code.
    using Emit = std::function<void(const uint8_t* nal, size_t size)>;

    // A unit that grows past this is dropped whole: the largest a decoder
    // channel takes is a 1920x1088 picture in one slice of raw (I_PCM)
    // macroblocks, 8160 x 384 bytes plus headers, well below 4 MiB.
    static constexpr size_t kMaxUnitSize = 4u << 20;

    explicit H264Depacketizer(Emit emit) : fEmit(std::move(emit)) {}

    // One RTP payload. `lossBefore`: packets were lost between the previous
    // payload and this one, so a fragmented unit in progress is dropped.
    void takePayload(const uint8_t* payload, size_t size, bool lossBefore);
    // Forgets any unit in progress (a new sender) and gives its memory back.
    void reset();

    unsigned droppedUnits() const { return fDroppedUnits; }
    // The memory held for a unit in progress.
    size_t heldBytes() const { return fFragment.capacity(); }

private:
    void takeStapA(const uint8_t* payload, size_t size);
    void takeFuA(const uint8_t* payload, size_t size);
    void emit(const uint8_t* nal, size_t size);

    Emit fEmit;
    std::vector<uint8_t> fFragment;
    bool fInFragment = false;
    unsigned fDroppedUnits = 0;
};
