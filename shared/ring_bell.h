// How the reader of a ring sleeps until there is news for it: its writer
// wrote a unit, marked where one ends or was refused one, the ring was
// emptied, or the reader's thread was told to pause, resume or stop.
#pragma once

#include <chrono>
#include <cstdint>

using RingClock = std::chrono::steady_clock;

// How often ring k's bell has rung so far. Read it before looking at the
// ring; a wait for that count then ends at once if anything came since.
uint32_t ringBellCount(int k);

// Rings ring k's bell. Any thread may call it, with or without `mutex`.
void ringBellRing(int k);

// Sleeps until ring k's bell has rung since it stood at `count`, or until
// `deadline` (RingClock::time_point::max(): no time limit).
void ringBellWait(int k, uint32_t count, RingClock::time_point deadline);
