// Sound as it travels between the host model's audio units: 16-bit samples,
// interleaved when there are two channels. Frames are immutable once made and
// are passed by reference.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace mpi::core {

struct AudioFrame {
    uint32_t rate = 0;      // Hz; 0 when the producer does not know it (a decoder)
    uint32_t channels = 1;  // 1 or 2
    std::vector<int16_t> samples;
    uint64_t pts = 0;       // microseconds

    size_t points() const { return samples.size() / channels; }
};

using AudioRef = std::shared_ptr<const AudioFrame>;

}  // namespace mpi::core
