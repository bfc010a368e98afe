#include "ring_bell.h"

#include <condition_variable>
#include <mutex>

#include "message_info.h"

namespace {

struct Bell {
    std::mutex lock;  // never held while `mutex` is taken
    std::condition_variable rung;
    uint32_t count = 0;
};

Bell g_bells[RING_COUNT];

}  // namespace

uint32_t ringBellCount(int k) {
    Bell& b = g_bells[k];
    std::lock_guard<std::mutex> l(b.lock);
    return b.count;
}

void ringBellRing(int k) {
    Bell& b = g_bells[k];
    {
        std::lock_guard<std::mutex> l(b.lock);
        ++b.count;
    }
    b.rung.notify_all();
}

void ringBellWait(int k, uint32_t count, RingClock::time_point deadline) {
    Bell& b = g_bells[k];
    std::unique_lock<std::mutex> l(b.lock);
    const auto rung = [&] { return b.count != count; };
    if (deadline == RingClock::time_point::max()) {
        b.rung.wait(l, rung);
    } else {
        b.rung.wait_until(l, deadline, rung);
    }
}
