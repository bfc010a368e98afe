// How the reader of a ring sleeps until there is news for it: its writer
// marked where a unit ends or was refused one, the ring was emptied, or the
// reader's thread was told to pause, resume or stop. A unit written is news
// only to a reader that asks for writes too.
#pragma once

#include <chrono>
#include <cstdint>

using RingClock = std::chrono::steady_clock;

// How often ring k's bell has rung so far, for news and for writes.
struct RingBellCount {
    uint32_t news = 0;
    uint32_t writes = 0;
};

// Read it before looking at the ring; a wait for that count then ends at
// once if anything came since.
RingBellCount ringBellCount(int k);

// Rings ring k's bell for news. Any thread may call it, with or without `mutex`.
void ringBellRing(int k);

// Rings ring k's bell for a unit written: it wakes a reader only if that
// reader waits for writes.
void ringBellWrite(int k);

// Sleeps until ring k's bell has rung for news since it stood at `count`
// (or, with `writes`, for a write too), or until `deadline`
// (RingClock::time_point::max(): no time limit).
void ringBellWait(int k, RingBellCount count, bool writes, RingClock::time_point deadline);

// Whether ring k's reader sleeps at its bell now (for tests that must know
// it has looked at its ring before they write).
bool ringBellReaderAsleep(int k);
