// The one clock of the host model's devices: the video output's frames, the
// video input's frames and the audio devices' periods all tick on a Ticker.
// Each unit's clock runs in real time, or, for tests, in a virtual time of
// its own that only the test moves.
//
// What a clock does when it wakes late, one rule per unit:
// - the video output makes up every missed frame: the frames keep their count
//   and their time stamps their pace (a late wake hands out the missed frames
//   as copies of the one composed on waking);
// - the video input skips them: a camera whose frames were not taken in time
//   has lost them;
// - the audio devices make up every missed period: sound keeps its length.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace mpi::core {

enum class ClockUnit { vo, vi, ai, ao };
enum class LateWake { make_up, skip };

constexpr LateWake late_wake_of(ClockUnit unit) {
    return unit == ClockUnit::vi ? LateWake::skip : LateWake::make_up;
}

// The unit's time, in nanoseconds.
int64_t clock_now_ns(ClockUnit unit);

// A unit's virtual time, which the test side switches on and moves (then
// wakes the unit's tickers: Ticker::time_moved).
struct VirtualTime {
    std::atomic<bool> on{false};
    std::atomic<int64_t> ns{0};
};
VirtualTime& virtual_time(ClockUnit unit);

class Ticker {
public:
    explicit Ticker(ClockUnit unit) : unit_(unit) {}
    ~Ticker() { stop(); }
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    // Calls `tick` once a period from now on (the first period ends one
    // period after the start, or at once with `tick_at_start`), on a thread
    // of its own, with the count of periods the call stands for: 1, or
    // after a late wake of a unit that makes them up, all that passed.
    // With `speed`, periods pass that many times faster while it is above 0
    // (tests that move much sound); it is read at every wake.
    void start(int64_t period_ns, bool tick_at_start, std::function<void(uint64_t periods)> tick,
               const std::atomic<double>* speed = nullptr);
    // Joins the thread; the caller must not hold a lock that `tick` takes.
    void stop();

    // Wakes every running ticker of `unit` to look at the time again.
    static void time_moved(ClockUnit unit);

private:
    void run(int64_t period_ns, bool tick_at_start, int64_t start);
    double speed() const;

    const ClockUnit unit_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    const std::atomic<double>* speed_ = nullptr;
    std::function<void(uint64_t)> tick_;
    std::thread thread_;
};

}  // namespace mpi::core
