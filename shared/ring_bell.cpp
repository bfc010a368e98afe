/*
 * Lets the reader of a ring sleep until a counter of that ring moves. A count taken with
 * ringBellCount before looking at the ring is handed to ringBellWait, which returns at once if its
 * news is already out of date, so news that comes in between is not missed. ringBellRing always
 * notifies, ringBellWrite only when the sleeper asked for writes.
 */
#include "ring_bell.h"

#include <condition_variable>
#include <mutex>

#include "message_info.h"

namespace {

struct Bell {
    std::mutex lock;  // never held while `mutex` is taken
    std::condition_variable rung;
    RingBellCount count;
    bool reader_wants_writes = false;  // while its reader sleeps
    bool reader_asleep = false;
};

Bell g_bells[RING_COUNT];

}  // namespace

RingBellCount ringBellCount(int k) {
    Bell& b = g_bells[k];
    std::lock_guard<std::mutex> l(b.lock);
    return b.count;
}

void ringBellRing(int k) {
    Bell& b = g_bells[k];
    {
        std::lock_guard<std::mutex> l(b.lock);
        ++b.count.news;
    }
    b.rung.notify_all();
}

void ringBellWrite(int k) {
    Bell& b = g_bells[k];
    {
        std::lock_guard<std::mutex> l(b.lock);
        ++b.count.writes;
        if (!b.reader_wants_writes) return;
    }
    b.rung.notify_all();
}

void ringBellWait(int k, RingBellCount count, bool writes, RingClock::time_point deadline) {
    Bell& b = g_bells[k];
    std::unique_lock<std::mutex> l(b.lock);
    const auto rung = [&] { return b.count.news != count.news || (writes && b.count.writes != count.writes); };
    // There is one flag per bell, so this fits a single waiter: a second one would have its flag
    // cleared when the first leaves.
    b.reader_wants_writes = writes;
    b.reader_asleep = true;
    if (deadline == RingClock::time_point::max()) {
        b.rung.wait(l, rung);
    } else {
        b.rung.wait_until(l, deadline, rung);
    }
    b.reader_wants_writes = false;
    b.reader_asleep = false;
}

bool ringBellReaderAsleep(int k) {
    Bell& b = g_bells[k];
    std::lock_guard<std::mutex> l(b.lock);
    return b.reader_asleep;
}
