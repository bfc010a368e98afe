// Sample-rate conversion of 16-bit interleaved sound (libswresample).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/libav.h"

namespace mpi::audio {

class Resampler {
public:
    Resampler(uint32_t in_rate, uint32_t out_rate, uint32_t channels);

    bool ok() const { return swr_ != nullptr; }
    uint32_t in_rate() const { return in_rate_; }
    // Converts `points` points; the output lags by the filter's delay.
    std::vector<int16_t> convert(const int16_t* samples, size_t points);

private:
    core::SwrPtr swr_;
    uint32_t in_rate_, channels_;
};

}  // namespace mpi::audio
