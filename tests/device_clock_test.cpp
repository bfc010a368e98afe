// The devices' one clock in virtual time: when each unit's clock ticks, and
// what a late wake hands out (the output and the audio devices make up the
// missed periods, the video input skips them).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "mpi_test.h"

namespace {

using mpi_test::ClockUnit;
using mpi_test::Ticker;

constexpr int64_t kPeriodUs = 10000;

// The periods each call of the tick stood for, once `calls` calls were seen.
class Ticks {
public:
    void add(uint64_t periods) {
        std::lock_guard<std::mutex> l(lock_);
        calls_.push_back(periods);
        changed_.notify_all();
    }
    bool wait_for_calls(size_t calls) {
        std::unique_lock<std::mutex> l(lock_);
        return changed_.wait_for(l, std::chrono::seconds(20), [&] { return calls_.size() >= calls; });
    }
    std::vector<uint64_t> calls() {
        std::lock_guard<std::mutex> l(lock_);
        return calls_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<uint64_t> calls_;
};

TEST(DeviceClock, EachUnitsClockKeepsItsLateWakeRule) {
    struct Step {
        int64_t advance_us;
        std::vector<uint64_t> calls;  // all calls so far
    };
    const struct {
        const char* what;
        ClockUnit unit;
        bool tick_at_start;
        std::vector<Step> steps;
    } cases[] = {
        {"output frames: made up after a late wake",
         ClockUnit::vo,
         true,
         {{0, {1}}, {kPeriodUs / 2, {1}}, {kPeriodUs / 2, {1, 1}}, {5 * kPeriodUs, {1, 1, 5}}, {kPeriodUs, {1, 1, 5, 1}}}},
        {"input frames: skipped after a late wake",
         ClockUnit::vi,
         true,
         {{0, {1}}, {kPeriodUs, {1, 1}}, {5 * kPeriodUs, {1, 1, 1}}, {kPeriodUs, {1, 1, 1, 1}}}},
        {"audio input periods: made up, the first one period after the start",
         ClockUnit::ai,
         false,
         {{kPeriodUs - 1, {}}, {1, {1}}, {3 * kPeriodUs, {1, 3}}}},
        {"audio output periods: made up", ClockUnit::ao, false, {{kPeriodUs, {1}}, {2 * kPeriodUs, {1, 2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mpi_test::virtual_clock(c.unit, true);
        Ticks ticks;
        Ticker ticker(c.unit);
        ticker.start(kPeriodUs * 1000, c.tick_at_start, [&](uint64_t periods) { ticks.add(periods); });
        for (const Step& s : c.steps) {
            mpi_test::advance_clock(c.unit, s.advance_us);
            ASSERT_TRUE(ticks.wait_for_calls(s.calls.size()));
            // The ticker has looked at the time once more than it ticked:
            // a further call would have come by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(ticks.calls(), s.calls) << "after " << s.advance_us << " us more";
        }
        ticker.stop();
        mpi_test::virtual_clock(c.unit, false);
    }
}

TEST(DeviceClock, ASpeedRunsThePeriodsFaster) {
    mpi_test::virtual_clock(ClockUnit::ao, true);
    std::atomic<double> speed{4.0};
    Ticks ticks;
    Ticker ticker(ClockUnit::ao);
    ticker.start(kPeriodUs * 1000, false, [&](uint64_t periods) { ticks.add(periods); }, &speed);
    mpi_test::advance_clock(ClockUnit::ao, kPeriodUs);
    ASSERT_TRUE(ticks.wait_for_calls(1));
    EXPECT_EQ(ticks.calls(), std::vector<uint64_t>{4});
    ticker.stop();
    mpi_test::virtual_clock(ClockUnit::ao, false);
}

}  // namespace
