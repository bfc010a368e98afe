// When a stream-sending thread cuts the unit at its read index, on a clock
// that only the test moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vdec_unit_wait.h"

namespace {

using namespace std::chrono_literals;

// One look at the ring, at `at` after the start, and what the thread makes of
// it: worth a cut, and whether the unit may then go without a known end.
// After a look worth a cut the unit either goes (done) or waits for more.
struct Look {
    RingClock::duration at;
    RingLook ring;
    bool worth, may_go;
    enum After { kWait, kDone, kNothing } after = kNothing;
};

struct WaitCase {
    std::string what;
    std::vector<Look> looks;
};

RingLook bytes(uint32_t available, uint32_t whole = 0, uint32_t dropped = 0, uint32_t generation = 0) {
    return {available, whole, available, generation, dropped};
}

TEST(UnitWait, CutsOnWholeUnitsAndBoundsEveryWait) {
    const WaitCase cases[] = {
        {"a cut waits for 1000 bytes",
         {{0ms, bytes(0), false, false}, {1ms, bytes(999), false, false}, {2ms, bytes(1000), true, false}}},
        {"a marked end is worth a cut at once, whatever the bytes", {{0ms, bytes(300, 300), true, false}}},
        {"an unfinished unit waits for more than the cut saw, or for a new marked end",
         {{0ms, bytes(2000, 0), true, false, Look::kWait},
          {1ms, bytes(2000, 0), false, false},
          {2ms, bytes(2001, 0), true, false, Look::kWait},
          {3ms, bytes(2101, 6), true, false, Look::kWait},
          {4ms, bytes(2101, 6), false, false},
          {5ms, bytes(2200, 2200), true, false}}},
        {"a unit the writer can no longer finish goes as it is",
         {{0ms, bytes(5000, 0, 3), true, false, Look::kWait},
          {1ms, bytes(5000, 0, 4), true, true}}},
        {"refusals before the wait began do not count",
         {{0ms, bytes(0, 0, 7), false, false}, {1ms, bytes(500, 0, 7), false, false}}},
        {"a silent source's unit goes after a second",
         {{0ms, bytes(500), false, false},
          {999ms, bytes(500), false, false},
          {1000ms, bytes(500), true, true}}},
        {"every write starts the silence anew",
         {{0ms, bytes(500), false, false},
          {900ms, bytes(600), false, false},
          {1800ms, bytes(600), false, false},
          {1900ms, bytes(600), true, true}}},
        {"an emptied ring starts afresh",
         {{0ms, bytes(2000), true, false, Look::kWait},
          {1ms, bytes(1500, 0, 0, 1), true, false}}},
        {"the next unit waits for 1000 bytes again",
         {{0ms, bytes(2000), true, false, Look::kDone}, {1ms, bytes(999), false, false}}},
        {"an empty ring is never worth a cut, however long it stays silent",
         {{0ms, bytes(0), false, false}, {5s, bytes(0), false, false}}},
    };
    const RingClock::time_point start{};
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        UnitWait wait;
        for (const Look& l : c.looks) {
            SCOPED_TRACE(std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(l.at).count()) + " ms");
            EXPECT_EQ(wait.worthCutting(l.ring, start + l.at), l.worth);
            EXPECT_EQ(wait.mayGoAsItIs(l.ring, start + l.at), l.may_go);
            if (l.after == Look::kWait) wait.keepWaiting(l.ring);
            if (l.after == Look::kDone) wait.unitDone();
        }
    }
}

TEST(UnitWait, SleepsUntilTheSilenceEndsOrWithoutLimitWhenNothingWaits) {
    const RingClock::time_point start{};
    UnitWait wait;
    EXPECT_FALSE(wait.worthCutting(bytes(0), start));
    EXPECT_EQ(wait.deadline(bytes(0), start), RingClock::time_point::max());
    EXPECT_FALSE(wait.worthCutting(bytes(400), start + 10ms));
    EXPECT_EQ(wait.deadline(bytes(400), start + 10ms), start + 10ms + UnitWait::kSilence);
}

// A wait given a longer silence bounds every wait by it instead.
TEST(UnitWait, ALongerSilenceBoundsEveryWait) {
    const RingClock::time_point start{};
    UnitWait wait(5s);
    EXPECT_FALSE(wait.worthCutting(bytes(500), start));
    EXPECT_FALSE(wait.worthCutting(bytes(500), start + UnitWait::kSilence));
    EXPECT_EQ(wait.deadline(bytes(500), start + 1ms), start + 5s);
    EXPECT_TRUE(wait.worthCutting(bytes(500), start + 5s));
    EXPECT_TRUE(wait.mayGoAsItIs(bytes(500), start + 5s));
}

// While the intake marks where units end, a write alone changes nothing a
// cut would do: the thread sleeps through writes, but never longer than a
// silence after the last mark, and a stream that stops marking (or a new
// stream in an emptied ring) wakes it with every write again.
TEST(UnitWait, SleepsThroughWritesOnlyWhileEndsAreMarked) {
    const RingClock::time_point start{};
    UnitWait wait;
    wait.worthCutting(bytes(0), start);
    EXPECT_TRUE(wait.wantsWrites(start)) << "no end marked yet";
    ASSERT_TRUE(wait.worthCutting(bytes(300, 300), start + 1ms));
    wait.unitDone();
    EXPECT_FALSE(wait.worthCutting(bytes(0), start + 2ms));
    EXPECT_FALSE(wait.wantsWrites(start + 2ms)) << "an end was marked 1 ms ago";
    EXPECT_EQ(wait.deadline(bytes(0), start + 2ms), start + 1ms + UnitWait::kSilence) << "an empty ring, yet a bounded sleep";
    EXPECT_FALSE(wait.worthCutting(bytes(400), start + 500ms));
    EXPECT_EQ(wait.deadline(bytes(400), start + 500ms), start + 1ms + UnitWait::kSilence)
        << "the marks' silence ends first";
    EXPECT_TRUE(wait.wantsWrites(start + 1ms + UnitWait::kSilence)) << "no end marked for a silence";
    EXPECT_FALSE(wait.worthCutting(bytes(0), start + 1ms + UnitWait::kSilence));
    EXPECT_EQ(wait.deadline(bytes(0), start + 1ms + UnitWait::kSilence), RingClock::time_point::max())
        << "a source gone silent: the empty ring is slept at without limit, never spun on";

    ASSERT_TRUE(wait.worthCutting(bytes(700, 700), start + 2s));
    EXPECT_FALSE(wait.wantsWrites(start + 2s));
    wait.worthCutting(bytes(0, 0, 0, 1), start + 2s + 1ms);
    EXPECT_TRUE(wait.wantsWrites(start + 2s + 1ms)) << "the ring was emptied: a new stream";
}

}  // namespace
