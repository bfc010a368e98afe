#include "stream_ring.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ring_bell.h"

namespace {

const unsigned char kStartCode[4] = {0x00, 0x00, 0x00, 0x01};

// Reports dropped units of a ring at most once a second.
void report_drop(message_info* msg, int k, int len) {
    const int64_t now = time(nullptr);
    if (now == msg->drop_reported[k]) return;
    msg->drop_reported[k] = now;
    std::printf("ring %d: unit of %d bytes does not fit, dropped (%u dropped so far)\n", k, len,
                msg->dropped[k]);
}

// True when a unit of `total` bytes fits at write index w without reaching the
// ring's end or, in a wrapped ring, the reader's unread bytes. A unit ending
// exactly at the ring's end would leave the write index at 0 while the end
// mark still holds an older lap's end, and the reader would stop short of it.
bool unit_fits(uint32_t w, uint32_t r, uint64_t total) {
    if (w > RING_SIZE || total >= RING_SIZE - w) return false;
    if (r > w && w + total >= r) return false;
    return true;
}

uintptr_t page_floor(uintptr_t a) {
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    return a & ~(page - 1);
}

uintptr_t page_ceil(uintptr_t a) {
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    return (a + page - 1) & ~(page - 1);
}

// Read bytes go back to the system in batches of at least this many: each
// giving back interrupts every processor the program runs on.
constexpr uint32_t kReleaseBatch = 256u << 10;

// Per ring, where the bytes read but not yet given back begin.
uint32_t g_held_from[RING_COUNT];

// Gives the whole pages of ring bytes [from, end), read, back to the
// system, so that a ring holds memory only for what it has not yet read; the
// writer's next lap gets fresh pages. A page is given back only when every
// byte of it has been read or lies outside the ring: in a wrapped ring (the
// writer below the read index r) the writer's next lap may already reach
// into the pages read. The caller holds `mutex`, so the writer is not
// writing meanwhile.
void release_read(message_info* msg, int k, uint32_t from_index, uint32_t r, uint32_t end) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(msg->buff[k]);
    const uint32_t w = msg->writerindex[k];
    uintptr_t from = std::max(page_floor(base + from_index), page_ceil(base));
    if (w < r) from = std::max(from, page_ceil(base + w));
    const uintptr_t to = page_floor(base + end);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace

int indexAdd(int a, int n) {
    int sum = a + n;
    if (sum > static_cast<int>(RING_SIZE) - 1) sum -= static_cast<int>(RING_SIZE);
    return sum;
}

int indexSubtract(int a, int b) {
    if (a < b) a += static_cast<int>(RING_SIZE);
    return a - b;
}

int buffDataNum(int r, int w) { return indexSubtract(w, r); }

int buffFreeSpace(int r, int w) { return static_cast<int>(RING_SIZE) - 1 - buffDataNum(r, w); }

int buffFull(int r, int w) { return indexAdd(w, 1) == r ? 1 : 0; }

int buffNull(int n) { return n != 0 ? 1 : 0; }

int readDataToBuff(int len, unsigned char* buff, unsigned char* data, unsigned int readerindex,
                   unsigned int writerindex, message_info* msg, int k) {
    (void)readerindex;  // the ring's own read index decides
    const uint32_t w = writerindex;
    if (len < 0 || !unit_fits(w, msg->readerindex[k], uint64_t(len) + sizeof kStartCode)) {
        ++msg->dropped[k];
        report_drop(msg, k, len);
        ringBellRing(k);  // a reader waiting for this unit's picture to end waits in vain
        return -1;
    }
    std::memcpy(buff + w, kStartCode, sizeof kStartCode);
    const int a = indexAdd(static_cast<int>(w), sizeof kStartCode);
    std::memcpy(buff + a, data, static_cast<size_t>(len));
    msg->writerindex[k] = static_cast<uint32_t>(indexAdd(a, len));
    ringBellWrite(k);
    return 0;
}

void ringMarkUnitEnd(message_info* msg, int k) {
    if (msg->unitend[k] == msg->writerindex[k]) return;  // marked already: no news
    msg->unitend[k] = msg->writerindex[k];
    ringBellRing(k);
}

void ringReset(message_info* msg, int k) {
    msg->readerindex[k] = 0;
    msg->writerindex[k] = 0;
    msg->unitend[k] = 0;
    g_held_from[k] = 0;
    ++msg->generation[k];
    // A new stream: its reader may be in the middle of a unit, or sleeping
    // through writes because the stream before marked where its units end.
    ringBellRing(k);
}

uint32_t ringDataAvailable(const message_info* msg, int k) {
    const uint32_t w = msg->writerindex[k], r = msg->readerindex[k];
    return w >= r ? w - r : w + msg->buffend[k] - r;
}

uint32_t ringReadableSpan(const message_info* msg, int k) {
    const uint32_t w = msg->writerindex[k], r = msg->readerindex[k];
    if (w >= r) return w - r;
    return msg->buffend[k] > r ? msg->buffend[k] - r : 0;
}

// A marked end always lies in the writer's lap (a lap's close forgets it), so
// it is ahead of the reader only while both are in that lap.
uint32_t ringWholeSpan(const message_info* msg, int k) {
    const uint32_t w = msg->writerindex[k], r = msg->readerindex[k], end = msg->unitend[k];
    return r <= w && r < end && end <= w ? end - r : 0;
}

void ringConsume(message_info* msg, int k, uint32_t n) {
    const uint32_t r = msg->readerindex[k];
    if (msg->writerindex[k] > RING_LAP_THRESHOLD && r <= msg->writerindex[k]) {
        msg->buffend[k] = msg->writerindex[k];
        msg->writerindex[k] = 0;
        msg->unitend[k] = 0;  // the lap's units end at its end mark anyway
    }
    uint32_t next = static_cast<uint32_t>(indexAdd(static_cast<int>(r), static_cast<int>(n)));
    if (next >= msg->buffend[k]) next = 0;
    // The read bytes from where the held ones begin, up to the lap's end
    // when the reader starts the next lap.
    uint32_t& held = g_held_from[k];
    if (held > r) held = r;  // the ring was emptied, or its indices set, since
    if (next == 0 || r + n - held >= kReleaseBatch) {
        release_read(msg, k, held, r, r + n);
        held = next;
    }
    msg->readerindex[k] = next;
}

void ringInitAll(message_info* msg) {
    for (int k = 0; k < RING_COUNT; ++k) {
        msg->readerindex[k] = 0;
        msg->writerindex[k] = 0;
        msg->buffend[k] = RING_SIZE;
        msg->generation[k] = 0;
        msg->dropped[k] = 0;
        msg->unitend[k] = 0;
        msg->drop_reported[k] = 0;
        g_held_from[k] = 0;
    }
}
