#include "core/clock.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace mpi::core {
namespace {

constexpr int kUnits = 4;

// The running tickers, to wake when a test moves a virtual time.
struct Running {
    std::mutex lock;
    std::set<Ticker*> tickers[kUnits];
};

Running& running() {
    static Running* r = new Running;
    return *r;
}

int64_t real_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A real clock wakes at least this often to see a change of speed or a
// virtual time switched on.
constexpr int64_t kLongestSleepNs = 50'000'000;

}  // namespace

VirtualTime& virtual_time(ClockUnit unit) {
    static VirtualTime* t = new VirtualTime[kUnits];  // never destroyed: threads may outlive exit()
    return t[int(unit)];
}

int64_t clock_now_ns(ClockUnit unit) {
    const VirtualTime& v = virtual_time(unit);
    return v.on.load() ? v.ns.load() : real_ns();
}

void Ticker::start(int64_t period_ns, bool tick_at_start, std::function<void(uint64_t)> tick,
                   const std::atomic<double>* speed) {
    stop();
    {
        std::lock_guard<std::mutex> l(lock_);
        stopping_ = false;
        tick_ = std::move(tick);
        speed_ = speed;
        const int64_t start = clock_now_ns(unit_);  // the schedule counts from the call, not the thread's start
        thread_ = std::thread(
            [this, period_ns, tick_at_start, start] { run(std::max<int64_t>(period_ns, 1), tick_at_start, start); });
    }
    Running& r = running();
    std::lock_guard<std::mutex> l(r.lock);
    r.tickers[int(unit_)].insert(this);
}

void Ticker::stop() {
    {
        Running& r = running();
        std::lock_guard<std::mutex> l(r.lock);
        r.tickers[int(unit_)].erase(this);
    }
    std::thread t;
    {
        std::lock_guard<std::mutex> l(lock_);
        stopping_ = true;
        t = std::move(thread_);
    }
    wake_.notify_all();
    if (t.joinable()) t.join();
}

double Ticker::speed() const {
    const double s = speed_ ? speed_->load() : 1.0;
    return s > 0 ? s : 1.0;
}

void Ticker::time_moved(ClockUnit unit) {
    Running& r = running();
    std::lock_guard<std::mutex> l(r.lock);
    for (Ticker* t : r.tickers[int(unit)]) {
        { std::lock_guard<std::mutex> w(t->lock_); }
        t->wake_.notify_all();
    }
}

// Period k ends at start + k periods (of the unit's time, times the speed).
// On each wake the periods that have ended are handed to `tick`: all of them
// in one call, or, where the unit skips what a late wake missed, as one.
void Ticker::run(int64_t period_ns, bool tick_at_start, int64_t start) {
    static const char* const kNames[kUnits] = {"vo-clock", "vi-clock", "ai-clock", "ao-clock"};
    pthread_setname_np(pthread_self(), kNames[int(unit_)]);
    const LateWake rule = late_wake_of(unit_);
    int64_t last = start;
    double elapsed = tick_at_start ? double(period_ns) : 0;  // periods of scaled time since the start, in ns
    uint64_t done = 0;
    std::unique_lock<std::mutex> l(lock_);
    while (!stopping_) {
        const int64_t now = clock_now_ns(unit_);
        elapsed += double(std::max<int64_t>(now - last, 0)) * speed();
        last = now;
        const uint64_t due = uint64_t(elapsed / double(period_ns));
        if (due > done) {
            const uint64_t periods = rule == LateWake::make_up ? due - done : 1;
            done = due;
            l.unlock();
            tick_(periods);
            l.lock();
            continue;
        }
        const double left = (double(done + 1) * double(period_ns) - elapsed) / speed();
        const int64_t sleep_ns = std::min<int64_t>(int64_t(left) + 1, kLongestSleepNs);
        if (virtual_time(unit_).on.load()) {
            wake_.wait(l, [&] { return stopping_ || clock_now_ns(unit_) != now || !virtual_time(unit_).on.load(); });
        } else {
            wake_.wait_for(l, std::chrono::nanoseconds(sleep_ns), [&] { return stopping_; });
        }
    }
}

}  // namespace mpi::core
