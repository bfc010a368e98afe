// The filter of one axis of a picture scaled by our own scaler: which source
// pixels make each output pixel, and with what weights.
//
// An axis is sampled bilinearly: each output pixel from the two source pixels
// nearest its centre. Where an axis shrinks by more than half, it may instead
// average, for each output pixel, the source pixels under its area, each
// weighted by how much of it is covered (for an integer ratio n:1, an n-pixel
// box), so that fine detail does not alias.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mpi::core {

// Weights are fixed point: the taps of one output pixel sum to kWeightOne.
constexpr int kWeightShift = 7;
constexpr int kWeightOne = 1 << kWeightShift;
// The most taps an output pixel may have; an axis that would need more is not
// one our scaler handles.
constexpr uint32_t kMaxTaps = 8;

struct AxisFilter {
    uint32_t taps = 0;            // per output pixel; the unused ones weigh 0
    std::vector<uint32_t> first;  // per output pixel: its first source pixel
    std::vector<int16_t> weights;  // per output pixel: `taps` weights

    uint32_t outputs() const { return uint32_t(first.size()); }
    const int16_t* weights_of(uint32_t out) const { return weights.data() + size_t(out) * taps; }
};

// How an axis that shrinks by more than half is filtered.
enum class Shrink { sample, average };

// The filter from `src` pixels to `dst` pixels; empty (no outputs) when an
// output pixel would need more than kMaxTaps taps or a size is 0.
AxisFilter make_axis_filter(uint32_t src, uint32_t dst, Shrink shrink);

}  // namespace mpi::core
