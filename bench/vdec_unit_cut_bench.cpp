// The access-unit cut over 16 MB of H.264 against two read-only scans of the
// same bytes (none of them writes):
// - a plain start-code search: memchr for each zero byte, then a look at the
//   next two (the cut also tells NAL unit types apart to find where an access
//   unit ends);
// - a count of the zero bytes, which reads every byte once and does nothing
//   else: the bound of any scan.
// Target: the cut reaches at least half of the zero count's bandwidth.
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
    state.SetLabel("access-unit cut over 16 MB of H.264 in memory, read only; peers: BM_StartCodeScan, BM_ZeroByteCount on the same bytes");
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

// Counts the 00 00 01 start codes of the stream, reading each byte once.
size_t count_start_codes(const HI_U8* data, size_t size) {
    size_t codes = 0;
    const HI_U8* p = data;
    const HI_U8* end = data + size;
    while (end - p >= 3) {
        p = static_cast<const HI_U8*>(std::memchr(p, 0, size_t(end - p - 2)));
        if (!p) break;
        if (p[1] == 0 && p[2] == 1) {
            ++codes;
            p += 3;
        } else {
            ++p;
        }
    }
    return codes;
}

void BM_StartCodeScan(benchmark::State& state) {
    state.SetLabel("memchr start-code search over the same 16 MB, read only");
    const std::vector<HI_U8>& s = stream();
    for (auto _ : state) benchmark::DoNotOptimize(count_start_codes(s.data(), s.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

// Counts the zero bytes 16 at a time (vector compare and subtract).
size_t count_zero_bytes(const HI_U8* data, size_t size) {
    typedef HI_U8 Bytes __attribute__((vector_size(16)));
    size_t zeros = 0, i = 0;
    while (size - i >= sizeof(Bytes)) {
        Bytes counts{};
        // At most 255 blocks before a byte counter could overflow.
        for (int block = 0; block < 255 && size - i >= sizeof(Bytes); ++block, i += sizeof(Bytes)) {
            Bytes b;
            std::memcpy(&b, data + i, sizeof b);
            counts -= reinterpret_cast<Bytes>(b == Bytes{});  // a match is all ones: -1
        }
        for (size_t lane = 0; lane < sizeof(Bytes); ++lane) zeros += counts[lane];
    }
    for (; i < size; ++i) zeros += data[i] == 0;
    return zeros;
}

void BM_ZeroByteCount(benchmark::State& state) {
    state.SetLabel("count of zero bytes over the same 16 MB: one read of every byte");
    const std::vector<HI_U8>& s = stream();
    for (auto _ : state) benchmark::DoNotOptimize(count_zero_bytes(s.data(), s.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

BENCHMARK(BM_UnitCut);
BENCHMARK(BM_StartCodeScan);
BENCHMARK(BM_ZeroByteCount);

}  // namespace

BENCHMARK_MAIN();
