// The ring writer against plain memcpy on the same unit sizes.
// Target: the writer reaches 0.9x memcpy's bandwidth or better.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "stream_ring.h"

namespace {

message_info* shared_record() {
    // The record is made on the first call and lives until the program exits, so both benchmarks,
    // at every size, work in one allocation.
    static std::unique_ptr<message_info> msg(new message_info);
    return msg.get();
}

void BM_RingWriter(benchmark::State& state) {
    state.SetLabel("ring writer: start code + unit into a ring under the lock; peer: BM_Memcpy of the unit into the same memory");
    const size_t unit = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> data(unit, 0x42);
    message_info* msg = shared_record();
    // The library may call this function several times for one size while it settles the iteration
    // count, and the record keeps its state between calls, so the rings are set up anew each time.
    ringInitAll(msg);
    for (auto _ : state) {
        if (msg->writerindex[0] + unit + 4 > RING_SIZE) ringReset(msg, 0);  // the reader's part: keep room
        readDataToBuff(static_cast<int>(unit), msg->buff[0], data.data(), msg->readerindex[0], msg->writerindex[0],
                       msg, 0);
        benchmark::DoNotOptimize(msg->buff[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(unit));
}

void BM_Memcpy(benchmark::State& state) {
    state.SetLabel("memcpy of the unit into the same ring memory, no start code, no lock");
    const size_t unit = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> data(unit, 0x42);
    message_info* msg = shared_record();
    size_t at = 0;
    for (auto _ : state) {
        // The step of unit + 4 leaves the gap a start code would fill, so the copies land at the
        // same spacing as the ring writer's units.
        if (at + unit + 4 > RING_SIZE) at = 0;
        std::memcpy(msg->buff[1] + at, data.data(), unit);
        at += unit + 4;
        benchmark::DoNotOptimize(msg->buff[1]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(unit));
}

// From a small P-slice to a large IDR picture.
BENCHMARK(BM_RingWriter)->Arg(1400)->Arg(16 << 10)->Arg(256 << 10)->Arg(2 << 20);
// A size added here must satisfy unit + 4 <= RING_SIZE: after the wrap to 0 the copy runs without
// a second check.
BENCHMARK(BM_Memcpy)->Arg(1400)->Arg(16 << 10)->Arg(256 << 10)->Arg(2 << 20);

}  // namespace

BENCHMARK_MAIN();
