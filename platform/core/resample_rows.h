// The row operations of our own scaler: blending source rows (the vertical
// filter) and filtering one row (the horizontal filter), each in a portable
// form and, where the processor has SSSE3, sixteen pixels at a time (with
// AVX2: two rows blended thirty-two at a time, a row averaged over many taps
// eight outputs at a time). All forms give the same bytes: every output
// pixel is (sum of weight x pixel + kWeightOne / 2) >> kWeightShift over its taps.
#pragma once

#include <cstdint>
#include <vector>

#include "resample_filter.h"

namespace mpi::core {

// The instruction sets the row operations may use, each adding to the one before.
enum class Simd { none, ssse3, avx2 };
// The most the processor runs.
Simd resample_simd();
// True when the processor runs the SIMD forms.
inline bool resample_simd_available() { return resample_simd() != Simd::none; }

// dst[x] for x < width: the rows weighed by `weights` (taps of them; weights
// of 0 are skipped), with at most the instruction set `simd`.
void blend_rows(const uint8_t* const* rows, const int16_t* weights, uint32_t taps, uint32_t width, uint8_t* dst,
                Simd simd);

// One axis filter made ready for filtering rows.
class RowFilter {
public:
    // How far past the source width a row given to run() must be readable.
    static constexpr uint32_t kReadPast = 16;

    RowFilter() = default;
    RowFilter(AxisFilter filter, Simd simd);
    // dst[x] for x < outputs, from `row` (source pixels, then kReadPast more
    // bytes). `next`, when not null, is the row to be filtered after this one:
    // it is fetched ahead bit by bit as this one is filtered, so that its
    // reading from memory overlaps the work.
    void run(const uint8_t* row, uint8_t* dst, const uint8_t* next = nullptr) const;
    uint32_t outputs() const { return filter_.outputs(); }

private:
    enum class Kernel { portable, pairs, taps, taps_avx2 };
    void run_portable(const uint8_t* row, uint8_t* dst) const;
    void run_pairs(const uint8_t* row, uint8_t* dst) const;
    void run_taps(const uint8_t* row, uint8_t* dst, const uint8_t* next) const;
    bool prepare_pairs();
    bool prepare_taps(Simd simd);
    bool prepare_pair_taps();

    AxisFilter filter_;
    Kernel kernel_ = Kernel::portable;
    // pairs: per block of eight outputs, where its source bytes begin and,
    // for each output, the offsets of its two taps and their weights.
    std::vector<uint32_t> block_start_;
    std::vector<int8_t> block_select_;
    std::vector<int8_t> block_weights_;
    // taps: per output (a whole group of eight), its first source pixel and
    // eight weights (taps beyond the filter's weigh 0).
    std::vector<uint32_t> tap_first_;
    std::vector<int8_t> tap_weights_;
    // taps_avx2: per group of eight outputs, where each of its four pairs of
    // outputs begins, and per output which bytes from there are its taps;
    // the weights in tap_weights_, in the same order.
    std::vector<uint32_t> pair_start_;
    std::vector<int8_t> pair_select_;
};

}  // namespace mpi::core
