#include "resample_rows.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MOSARO_RESAMPLE_SSSE3 1
#define SSSE3_FN __attribute__((target("ssse3")))
#define AVX2_FN __attribute__((target("avx2")))
#endif

namespace mpi::core {
namespace {

constexpr int kRound = kWeightOne / 2;
constexpr uint32_t kBlock = 8;  // outputs of one block of the pairs kernel
constexpr uint32_t kGroup = 8;  // outputs of one step of the taps kernels

uint8_t weigh(int sum) { return uint8_t((sum + kRound) >> kWeightShift); }

void blend_portable(const uint8_t* const* rows, const int16_t* weights, uint32_t taps, uint32_t from, uint32_t width,
                    uint8_t* dst) {
    for (uint32_t x = from; x < width; ++x) {
        int sum = 0;
        for (uint32_t t = 0; t < taps; ++t) sum += weights[t] * rows[t][x];
        dst[x] = weigh(sum);
    }
}

#ifdef MOSARO_RESAMPLE_SSSE3

// Two source rows at once: their bytes interleaved, each pair multiplied by
// the two weights and added (pmaddubsw); the sums of all pairs then scaled.
// From pixel `x` on, sixteen at a time; returns where it stopped.
template <uint32_t kPairs>
SSSE3_FN uint32_t blend_pairs(const uint8_t* const* r, const int16_t* pair_weights, uint32_t x, uint32_t width,
                              uint8_t* dst) {
    const __m128i round = _mm_set1_epi16(kRound);
    for (; x + 16 <= width; x += 16) {
        __m128i lo = round, hi = round;
#pragma GCC unroll 4
        for (uint32_t p = 0; p < kPairs; ++p) {
            const __m128i w = _mm_set1_epi16(pair_weights[p]);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2 * p] + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2 * p + 1] + x));
            lo = _mm_add_epi16(lo, _mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), w));
            hi = _mm_add_epi16(hi, _mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), w));
        }
        const __m128i out = _mm_packus_epi16(_mm_srli_epi16(lo, kWeightShift), _mm_srli_epi16(hi, kWeightShift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
    }
    return x;
}

// Two rows (what the columns' bilinear filter blends), thirty-two pixels at
// a time: unpacking and packing work within each half of the register alike,
// so the bytes come out in order. Returns where it stopped.
AVX2_FN uint32_t blend_two_avx2(const uint8_t* a, const uint8_t* b, int16_t pair_weight, uint32_t width,
                                uint8_t* dst) {
    const __m256i round = _mm256_set1_epi16(kRound), w = _mm256_set1_epi16(pair_weight);
    uint32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        const __m256i lo = _mm256_add_epi16(round, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), w));
        const __m256i hi = _mm256_add_epi16(round, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), w));
        const __m256i out =
            _mm256_packus_epi16(_mm256_srli_epi16(lo, kWeightShift), _mm256_srli_epi16(hi, kWeightShift));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), out);
    }
    return x;
}

// Two rows weighed alike (a picture halved in height): their
// rounded average, which is what the weights give.
SSSE3_FN void blend_halves(const uint8_t* a, const uint8_t* b, uint32_t width, uint8_t* dst) {
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_avg_epu8(va, vb));
    }
    for (; x < width; ++x) dst[x] = uint8_t((a[x] + b[x] + 1) >> 1);
}

void blend_simd(const uint8_t* const* rows, const int16_t* weights, uint32_t taps, uint32_t width, uint8_t* dst,
                Simd simd) {
    // The rows that count, in pairs: an odd one out is paired with itself at weight 0.
    const uint8_t* r[kMaxTaps + 1];
    int16_t w[kMaxTaps + 1];
    uint32_t n = 0;
    for (uint32_t t = 0; t < taps; ++t) {
        if (weights[t] == 0) continue;
        r[n] = rows[t];
        w[n++] = weights[t];
    }
    if (n == 1) {  // one whole row (weight kWeightOne does not fit a signed byte)
        std::memcpy(dst, r[0], width);
        return;
    }
    if (n == 2 && w[0] == w[1]) {  // halfway between two rows: (a + b + 1) >> 1, the same sum
        blend_halves(r[0], r[1], width, dst);
        return;
    }
    if (n % 2) {
        r[n] = r[n - 1];
        w[n] = 0;
    }
    const uint32_t pairs = (n + 1) / 2;
    int16_t pair_weights[(kMaxTaps + 1) / 2];
    for (uint32_t p = 0; p < pairs; ++p) pair_weights[p] = int16_t((w[2 * p + 1] << 8) | w[2 * p]);
    uint32_t x = pairs == 1 && simd == Simd::avx2 ? blend_two_avx2(r[0], r[1], pair_weights[0], width, dst) : 0;
    switch (pairs) {
        case 1: x = blend_pairs<1>(r, pair_weights, x, width, dst); break;
        case 2: x = blend_pairs<2>(r, pair_weights, x, width, dst); break;
        case 3: x = blend_pairs<3>(r, pair_weights, x, width, dst); break;
        default: x = blend_pairs<4>(r, pair_weights, x, width, dst); break;
    }
    blend_portable(r, w, n, x, width, dst);
}

// Sixteen outputs from two blocks: each block's source bytes are loaded
// once, shuffled into (first tap, second tap) pairs and weighed.
SSSE3_FN __m128i pairs_block(const uint8_t* row, uint32_t start, const int8_t* select, const int8_t* weights) {
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start));
    const __m128i pairs = _mm_shuffle_epi8(src, _mm_loadu_si128(reinterpret_cast<const __m128i*>(select)));
    const __m128i sums = _mm_maddubs_epi16(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)));
    return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(kRound)), kWeightShift);
}

SSSE3_FN void pairs_ssse3(const uint8_t* row, const uint32_t* start, const int8_t* select, const int8_t* weights,
                       uint32_t blocks, uint8_t* dst) {
    for (uint32_t b = 0; b < blocks; b += 2, dst += 2 * kBlock) {
        const __m128i lo = pairs_block(row, start[b], select + b * 16, weights + b * 16);
        const __m128i hi = pairs_block(row, start[b + 1], select + (b + 1) * 16, weights + (b + 1) * 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(lo, hi));
    }
}

// Two outputs of up to eight taps each: their source bytes side by side,
// multiplied by their weights, and the products added up.
SSSE3_FN __m128i taps_two(const uint8_t* row, const uint32_t* first, const int8_t* weights) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first[0]));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first[1]));
    const __m128i products = _mm_maddubs_epi16(_mm_unpacklo_epi64(a, b),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)));
    return _mm_madd_epi16(products, _mm_set1_epi16(1));  // four sums: two per output
}

SSSE3_FN void taps_ssse3(const uint8_t* row, const uint32_t* first, const int8_t* weights, uint32_t outputs,
                      uint8_t* dst, const uint8_t* next) {
    const __m128i round = _mm_set1_epi32(kRound);
    for (uint32_t x = 0; x < outputs; x += 8) {
        if (next) __builtin_prefetch(next + first[x]);
        __m128i four[2];
        for (int h = 0; h < 2; ++h) {
            const uint32_t o = x + 4 * uint32_t(h);
            const __m128i s01 = taps_two(row, first + o, weights + o * kMaxTaps);
            const __m128i s23 = taps_two(row, first + o + 2, weights + (o + 2) * kMaxTaps);
            four[h] = _mm_srai_epi32(_mm_add_epi32(_mm_hadd_epi32(s01, s23), round), kWeightShift);
        }
        const __m128i words = _mm_packs_epi32(four[0], four[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(words, words));
    }
}

// Two pairs of neighbouring outputs of up to eight taps each, one pair in
// each half of the register: the pairs beginning at start[0] and start[1].
// A pair finds all its taps among the sixteen bytes from the first one's
// first tap: one load and one shuffle set its taps side by side. Per output,
// four sums of two taps.
AVX2_FN __m256i taps_pairs(const uint8_t* row, const uint32_t* start, const int8_t* select, const int8_t* weights) {
    const __m256i src = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start[0]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start[1])), 1);
    const __m256i taps = _mm256_shuffle_epi8(src, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(select)));
    return _mm256_maddubs_epi16(taps, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights)));
}

// Eight outputs at a time, their pairs laid out so that adding up within each
// half of the register puts the outputs in order: outputs 0 1 | 4 5 in one
// register, 2 3 | 6 7 in the other. The sum of an output's taps stays below
// 2^15 (its weights add up to kWeightOne), so sums are added in sixteen bits.
AVX2_FN void taps_avx2(const uint8_t* row, const uint32_t* start, const int8_t* select, const int8_t* weights,
                       uint32_t groups, uint8_t* dst, const uint8_t* next) {
    const __m256i round = _mm256_set1_epi16(kRound);
    for (uint32_t g = 0; g < groups; ++g, start += 4, select += 64, weights += 64, dst += 8) {
        if (next) __builtin_prefetch(next + start[0]);
        const __m256i halves =
            _mm256_hadd_epi16(taps_pairs(row, start, select, weights), taps_pairs(row, start + 2, select + 32, weights + 32));
        const __m256i sums = _mm256_hadd_epi16(halves, halves);
        const __m256i words = _mm256_srli_epi16(_mm256_add_epi16(sums, round), kWeightShift);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const __m128i out = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
    }
}

#endif  // MOSARO_RESAMPLE_SSSE3

}  // namespace

Simd resample_simd() {
#ifdef MOSARO_RESAMPLE_SSSE3
    static const Simd best = __builtin_cpu_supports("avx2")    ? Simd::avx2
                             : __builtin_cpu_supports("ssse3") ? Simd::ssse3
                                                               : Simd::none;
    return best;
#else
    return Simd::none;
#endif
}

void blend_rows(const uint8_t* const* rows, const int16_t* weights, uint32_t taps, uint32_t width, uint8_t* dst,
                Simd simd) {
    simd = std::min(simd, resample_simd());
#ifdef MOSARO_RESAMPLE_SSSE3
    if (simd != Simd::none && taps <= kMaxTaps) {
        blend_simd(rows, weights, taps, width, dst, simd);
        return;
    }
#endif
    blend_portable(rows, weights, taps, 0, width, dst);
}

RowFilter::RowFilter(AxisFilter filter, Simd simd) : filter_(std::move(filter)) {
    simd = std::min(simd, resample_simd());
    if (simd == Simd::none || filter_.outputs() == 0) return;
    if (filter_.taps <= 2 ? prepare_pairs() : prepare_taps(simd)) return;
    kernel_ = Kernel::portable;
}

// Each block of eight outputs must find both taps of every output among the
// sixteen bytes from its first tap on. A whole tap (weight kWeightOne, too
// big for a signed byte) is taken twice at half weight.
bool RowFilter::prepare_pairs() {
    const uint32_t outputs = filter_.outputs();
    const uint32_t blocks = (outputs + 2 * kBlock - 1) / (2 * kBlock) * 2;
    block_start_.assign(blocks, 0);
    block_select_.assign(size_t(blocks) * 16, 0);
    block_weights_.assign(size_t(blocks) * 16, 0);
    for (uint32_t out = 0; out < outputs; ++out) {
        const uint32_t b = out / kBlock, lane = out % kBlock;
        if (lane == 0) block_start_[b] = filter_.first[out];
        const int16_t* w = filter_.weights_of(out);
        uint32_t s0 = filter_.first[out] - block_start_[b], s1 = s0 + 1;
        int16_t w0 = w[0], w1 = filter_.taps > 1 ? w[1] : 0;
        if (w0 == kWeightOne || w1 == kWeightOne) {
            s0 = s1 = w0 == kWeightOne ? s0 : s1;
            w0 = w1 = kWeightOne / 2;
        }
        if (s1 >= 16) return false;
        block_select_[size_t(b) * 16 + 2 * lane] = int8_t(s0);
        block_select_[size_t(b) * 16 + 2 * lane + 1] = int8_t(s1);
        block_weights_[size_t(b) * 16 + 2 * lane] = int8_t(w0);
        block_weights_[size_t(b) * 16 + 2 * lane + 1] = int8_t(w1);
    }
    kernel_ = Kernel::pairs;
    return true;
}

// Every weight must fit a signed byte: true for filters that average over
// more than two pixels, whose weights are at most half of kWeightOne.
bool RowFilter::prepare_taps(Simd simd) {
    const uint32_t outputs = filter_.outputs();
    for (uint32_t out = 0; out < outputs; ++out) {
        const int16_t* w = filter_.weights_of(out);
        if (std::any_of(w, w + filter_.taps, [](int16_t v) { return v > 127; })) return false;
    }
    if (simd == Simd::avx2 && prepare_pair_taps()) return true;
    const uint32_t padded = (outputs + 7) / 8 * 8;
    tap_weights_.assign(size_t(padded) * kMaxTaps, 0);
    for (uint32_t out = 0; out < outputs; ++out)
        std::copy_n(filter_.weights_of(out), filter_.taps, &tap_weights_[size_t(out) * kMaxTaps]);
    tap_first_ = filter_.first;
    tap_first_.resize(padded, 0);  // the padding outputs read pixel 0 and weigh nothing
    kernel_ = Kernel::taps;
    return true;
}

// Per group of eight outputs, in the order taps_avx2 takes them: where each
// pair begins, and per output which of the pair's sixteen bytes are its
// eight taps and their weights. Outputs past the last weigh nothing.
bool RowFilter::prepare_pair_taps() {
    constexpr uint32_t kOrder[kGroup] = {0, 1, 4, 5, 2, 3, 6, 7};
    const uint32_t outputs = filter_.outputs();
    const uint32_t groups = (outputs + kGroup - 1) / kGroup;
    pair_start_.assign(size_t(groups) * kGroup / 2, 0);
    pair_select_.assign(size_t(groups) * kGroup * kMaxTaps, 0);
    tap_weights_.assign(size_t(groups) * kGroup * kMaxTaps, 0);
    for (uint32_t g = 0; g < groups; ++g) {
        for (uint32_t k = 0; k < kGroup; ++k) {
            const uint32_t out = g * kGroup + kOrder[k], lead = g * kGroup + kOrder[k & ~1u];
            if (out >= outputs) continue;
            const uint32_t first = filter_.first[out], from = filter_.first[lead];
            if (k % 2 == 0) pair_start_[size_t(g) * kGroup / 2 + k / 2] = first;
            if (first - from + kMaxTaps > 16) return false;
            const size_t at = (size_t(g) * kGroup + k) * kMaxTaps;
            for (uint32_t t = 0; t < kMaxTaps; ++t) pair_select_[at + t] = int8_t(first - from + t);
            std::copy_n(filter_.weights_of(out), filter_.taps, &tap_weights_[at]);
        }
    }
    kernel_ = Kernel::taps_avx2;
    return true;
}

void RowFilter::run(const uint8_t* row, uint8_t* dst, const uint8_t* next) const {
    switch (kernel_) {
        case Kernel::pairs: run_pairs(row, dst); break;
        case Kernel::taps:
        case Kernel::taps_avx2: run_taps(row, dst, next); break;
        case Kernel::portable: run_portable(row, dst); break;
    }
}

void RowFilter::run_portable(const uint8_t* row, uint8_t* dst) const {
    for (uint32_t out = 0; out < filter_.outputs(); ++out) {
        const uint8_t* src = row + filter_.first[out];
        const int16_t* w = filter_.weights_of(out);
        int sum = 0;
        for (uint32_t t = 0; t < filter_.taps; ++t) sum += w[t] * src[t];
        dst[out] = weigh(sum);
    }
}

// The SIMD kernels write whole groups of outputs: the last, partial group
// goes through a small buffer.
void RowFilter::run_pairs(const uint8_t* row, uint8_t* dst) const {
#ifdef MOSARO_RESAMPLE_SSSE3
    const uint32_t whole = filter_.outputs() / (2 * kBlock) * 2;
    pairs_ssse3(row, block_start_.data(), block_select_.data(), block_weights_.data(), whole, dst);
    if (whole * kBlock < filter_.outputs()) {
        uint8_t tail[2 * kBlock];
        pairs_ssse3(row, &block_start_[whole], &block_select_[size_t(whole) * 16], &block_weights_[size_t(whole) * 16],
                    2, tail);
        std::memcpy(dst + whole * kBlock, tail, filter_.outputs() - whole * kBlock);
    }
#else
    run_portable(row, dst);
#endif
}

void RowFilter::run_taps(const uint8_t* row, uint8_t* dst, const uint8_t* next) const {
#ifdef MOSARO_RESAMPLE_SSSE3
    const uint32_t whole = filter_.outputs() / kGroup * kGroup;
    uint8_t tail[kGroup];
    if (kernel_ == Kernel::taps_avx2) {
        const uint32_t g = whole / kGroup;
        taps_avx2(row, pair_start_.data(), pair_select_.data(), tap_weights_.data(), g, dst, next);
        if (whole < filter_.outputs())
            taps_avx2(row, &pair_start_[size_t(g) * kGroup / 2], &pair_select_[size_t(whole) * kMaxTaps],
                      &tap_weights_[size_t(whole) * kMaxTaps], 1, tail, next);
    } else {
        taps_ssse3(row, tap_first_.data(), tap_weights_.data(), whole, dst, next);
        if (whole < filter_.outputs())
            taps_ssse3(row, &tap_first_[whole], &tap_weights_[size_t(whole) * kMaxTaps], kGroup, tail, next);
    }
    if (whole < filter_.outputs()) std::memcpy(dst + whole, tail, filter_.outputs() - whole);
#else
    (void)next;
    run_portable(row, dst);
#endif
}

}  // namespace mpi::core
