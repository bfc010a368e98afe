// The access-unit cut over a ring's worth of H.264 against memcpy over the
// same bytes. Target: the cut reaches at least half of memcpy's bandwidth.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "vdec_unit_cut.h"

namespace {

constexpr size_t kStreamBytes = 16 << 20;

// Start-code-prefixed NAL units as an encoder writes them: a key picture with
// its parameter sets every 30 pictures, slices of entropy-coded bytes in
// which no start code can occur (emulation prevention).
std::vector<HI_U8> make_stream() {
    std::mt19937 rng(1);
    std::vector<HI_U8> s;
    const auto nal = [&](std::initializer_list<HI_U8> head, size_t payload) {
        s.insert(s.end(), {0, 0, 0, 1});
        s.insert(s.end(), head);
        int zeros = 0;
        for (size_t i = 0; i < payload; ++i) {
            HI_U8 b = static_cast<HI_U8>(rng());
            if (zeros >= 2 && b <= 3) {
                s.push_back(3);
                zeros = 0;
            }
            s.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        if (s.back() == 0) s.push_back(0x80);
    };
    for (int picture = 0; s.size() < kStreamBytes; ++picture) {
        if (picture % 30 == 0) {
            nal({0x67, 0x64}, 20);
            nal({0x68, 0xEE}, 4);
            nal({0x65, 0x88}, 120000);
        } else {
            nal({0x41, 0x9A}, 25000);
        }
    }
    return s;
}

const std::vector<HI_U8>& stream() {
    static const std::vector<HI_U8> s = make_stream();
    return s;
}

void BM_UnitCut(benchmark::State& state) {
    const std::vector<HI_U8>& s = stream();
    const HI_S32 size = static_cast<HI_S32>(s.size());
    for (auto _ : state) {
        HI_S32 units = 0;
        for (HI_S32 at = 0; at < size; ++units) {
            VDEC_UNIT_CUT_S cut;
            VDEC_CutUnit(PT_H264, 1, s.data() + at, size - at, &cut);
            at += cut.s32Len;
        }
        benchmark::DoNotOptimize(units);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_Memcpy(benchmark::State& state) {
    const std::vector<HI_U8>& s = stream();
    std::vector<HI_U8> copy(s.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), s.data(), s.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

BENCHMARK(BM_UnitCut);
BENCHMARK(BM_Memcpy);

}  // namespace

BENCHMARK_MAIN();
