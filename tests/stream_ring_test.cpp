// The ring protocol with the real constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "stream_ring.h"
#include "support/shared_record.h"

namespace {

constexpr size_t kCanary = 4096;

// A shared record followed by a canary area, rings initialised.
struct Record {
    Record() {
        raw.reset(new uint8_t[sizeof(message_info) + kCanary]);
        msg = reinterpret_cast<message_info*>(raw.get());
        clear_record_fields(msg);
        std::memset(raw.get() + sizeof(message_info), 0xC5, kCanary);
        ringInitAll(msg);
    }
    bool canary_intact() const {
        for (size_t i = 0; i < kCanary; ++i)
            if (raw[sizeof(message_info) + i] != 0xC5) return false;
        return true;
    }
    int write(int k, const std::vector<uint8_t>& unit) {
        return readDataToBuff(static_cast<int>(unit.size()), msg->buff[k], const_cast<uint8_t*>(unit.data()),
                              msg->readerindex[k], msg->writerindex[k], msg, k);
    }
    std::unique_ptr<uint8_t[]> raw;
    message_info* msg;
};

// What test fixtures clear before they start: every field, no ring byte.
TEST(SharedRecord, ClearingTheFieldsLeavesEveryRingByte) {
    Record r;
    for (int k = 0; k < RING_COUNT; ++k) {
        r.msg->buff[k][0] = r.msg->buff[k][RING_SIZE - 1] = 0xAB;
        r.msg->not_show[k] = -1;
        r.msg->buffend[k] = r.msg->generation[k] = r.msg->dropped[k] = r.msg->readerindex[k] = 7;
    }
    r.msg->fifofd[0] = r.msg->pos[1] = 5;
    clear_record_fields(r.msg);
    for (int k = 0; k < RING_COUNT; ++k) {
        EXPECT_EQ(r.msg->buff[k][0], 0xAB) << "ring " << k;
        EXPECT_EQ(r.msg->buff[k][RING_SIZE - 1], 0xAB) << "ring " << k;
        EXPECT_EQ(r.msg->not_show[k] | int32_t(r.msg->buffend[k] | r.msg->generation[k] | r.msg->dropped[k] |
                                               r.msg->readerindex[k]),
                  0)
            << "ring " << k;
    }
    EXPECT_EQ(r.msg->fifofd[0] | r.msg->pos[1], 0);
    EXPECT_TRUE(r.canary_intact());
}

TEST(RingHelpers, EdgeValues) {
    EXPECT_EQ(indexAdd(24883199, 1), 0);
    EXPECT_EQ(indexAdd(24883198, 1), 24883199);
    EXPECT_EQ(indexAdd(24883199, 2), 1) << "one subtraction";
    EXPECT_EQ(indexSubtract(0, 1), 24883199);
    EXPECT_EQ(indexSubtract(10, 4), 6);
    EXPECT_EQ(buffDataNum(4, 10), 6);
    EXPECT_EQ(buffFreeSpace(0, 0), 24883199);
    EXPECT_EQ(buffFreeSpace(7, 7), 24883199);
    EXPECT_EQ(buffFull(5, 4), 1);
    EXPECT_EQ(buffFull(0, 24883199), 1);
    EXPECT_EQ(buffFull(5, 5), 0);
    EXPECT_EQ(buffNull(0), 0);
    EXPECT_EQ(buffNull(-3), 1);
}

TEST(RingWriter, StoresStartCodeThenUnit) {
    Record r;
    ASSERT_EQ(r.write(2, {0x67, 0x42, 0x00}), 0);
    ASSERT_EQ(r.write(2, {0x68}), 0);
    const uint8_t expected[] = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0, 0, 0, 1, 0x68};
    EXPECT_EQ(std::memcmp(r.msg->buff[2], expected, sizeof expected), 0);
    EXPECT_EQ(r.msg->writerindex[2], sizeof expected);
    EXPECT_EQ(r.msg->writerindex[1], 0u);
    EXPECT_EQ(ringDataAvailable(r.msg, 2), sizeof expected);
}

TEST(RingReader, LapClosesAtTwentyMillion) {
    Record r;
    r.msg->writerindex[0] = 19999999;
    ringConsume(r.msg, 0, 1000);
    EXPECT_EQ(r.msg->buffend[0], RING_SIZE) << "at 19,999,999 the lap stays open";
    EXPECT_EQ(r.msg->writerindex[0], 19999999u);
    EXPECT_EQ(r.msg->readerindex[0], 1000u);

    r.msg->writerindex[0] = 20000000;
    ringConsume(r.msg, 0, 1000);
    EXPECT_EQ(r.msg->buffend[0], 20000000u);
    EXPECT_EQ(r.msg->writerindex[0], 0u);
    EXPECT_EQ(r.msg->readerindex[0], 2000u);
    // Wrapped: the count includes the bytes written since the wrap, the
    // readable span stops at the end mark.
    r.msg->writerindex[0] = 500;
    EXPECT_EQ(ringDataAvailable(r.msg, 0), 500u + 20000000u - 2000u);
    EXPECT_EQ(ringReadableSpan(r.msg, 0), 20000000u - 2000u);
}

TEST(RingReader, ReadIndexWrapsAtTheEndMark) {
    Record r;
    r.msg->buffend[0] = 20000000;
    r.msg->readerindex[0] = 19999000;
    r.msg->writerindex[0] = 300;
    ringConsume(r.msg, 0, 1000);  // lands exactly on the end mark
    EXPECT_EQ(r.msg->readerindex[0], 0u);
    EXPECT_EQ(ringReadableSpan(r.msg, 0), 300u);
}

TEST(RingReader, LapNotClosedWhileReaderIsInThePreviousLap) {
    Record r;
    // The old lap ended late, at 24,000,000; the writer has passed the
    // threshold again while the reader still drains that lap.
    r.msg->buffend[0] = 24000000;
    r.msg->readerindex[0] = 23000000;
    r.msg->writerindex[0] = 20000100;
    ringConsume(r.msg, 0, 1000);
    EXPECT_EQ(r.msg->buffend[0], 24000000u) << "the end mark of the lap being drained must stay";
    EXPECT_EQ(r.msg->writerindex[0], 20000100u);
    EXPECT_EQ(r.msg->readerindex[0], 23001000u);
    // Back at 0 the reader is in the writer's lap, and the lap closes.
    r.msg->readerindex[0] = 23999000;
    ringConsume(r.msg, 0, 1000);
    EXPECT_EQ(r.msg->readerindex[0], 0u);
    ringConsume(r.msg, 0, 1000);
    EXPECT_EQ(r.msg->buffend[0], 20000100u);
    EXPECT_EQ(r.msg->writerindex[0], 0u);
}

// The writer marks where an access unit ends; the reader sees the mark only
// while it lies ahead of it in the writer's lap.
TEST(RingMarks, AMarkedEndCountsOnlyAheadOfTheReaderInTheWritersLap) {
    Record r;
    ASSERT_EQ(r.write(0, std::vector<uint8_t>(96, 0x41)), 0);
    EXPECT_EQ(ringWholeSpan(r.msg, 0), 0u) << "nothing marked yet";
    ringMarkUnitEnd(r.msg, 0);
    ASSERT_EQ(r.write(0, std::vector<uint8_t>(46, 0x41)), 0);
    EXPECT_EQ(r.msg->unitend[0], 100u);
    EXPECT_EQ(ringWholeSpan(r.msg, 0), 100u);
    ringConsume(r.msg, 0, 60);
    EXPECT_EQ(ringWholeSpan(r.msg, 0), 40u) << "counted from the read index";
    ringConsume(r.msg, 0, 40);
    EXPECT_EQ(ringWholeSpan(r.msg, 0), 0u) << "the reader has reached it";

    // A lap's close forgets the mark: the lap's units end at its end mark.
    r.msg->readerindex[0] = r.msg->writerindex[0] = 20000000;
    ASSERT_EQ(r.write(0, std::vector<uint8_t>(96, 0x41)), 0);
    ringMarkUnitEnd(r.msg, 0);
    ringConsume(r.msg, 0, 50);
    EXPECT_EQ(r.msg->writerindex[0], 0u);
    EXPECT_EQ(r.msg->unitend[0], 0u);
    ASSERT_EQ(r.write(0, std::vector<uint8_t>(16, 0x41)), 0);
    EXPECT_EQ(ringWholeSpan(r.msg, 0), 0u) << "wrapped: the reader is still in the old lap";

    ringMarkUnitEnd(r.msg, 0);
    ringReset(r.msg, 0);
    EXPECT_EQ(r.msg->unitend[0], 0u) << "an emptied ring has no marked end";
}

TEST(RingWriter, UnitThatDoesNotFitIsDroppedWholeAndCounted) {
    Record r;
    // Reader stopped: the writer runs into the headroom and beyond.
    std::vector<uint8_t> big(30000000, 0xAB);
    testing::internal::CaptureStdout();
    EXPECT_EQ(r.write(3, big), -1);
    EXPECT_EQ(r.msg->writerindex[3], 0u);
    EXPECT_EQ(r.msg->dropped[3], 1u);

    std::vector<uint8_t> chunk(4000000, 0x11);
    int written = 0;
    while (r.write(3, chunk) == 0) ++written;
    EXPECT_EQ(written, 6) << "6 units of 4,000,004 bytes fit in 24,883,200";
    EXPECT_EQ(r.msg->writerindex[3], 6u * 4000004u);
    EXPECT_EQ(r.msg->dropped[3], 2u);
    for (int i = 0; i < 1000; ++i) r.write(3, chunk);
    EXPECT_EQ(r.msg->dropped[3], 1002u);
    const std::string report = testing::internal::GetCapturedStdout();
    size_t reports = 0;
    for (size_t at = report.find("ring 3"); at != std::string::npos; at = report.find("ring 3", at + 1)) ++reports;
    EXPECT_GE(reports, 1u);
    EXPECT_LE(reports, 3u) << "reports are rate-limited";

    // Nothing was written past ring 3: ring 4 untouched, the canary after the
    // record intact when the last ring overflows too.
    std::memset(r.msg->buff[4], 0x77, 16);
    EXPECT_EQ(r.write(3, std::vector<uint8_t>(RING_SIZE, 1)), -1);
    EXPECT_EQ(r.msg->buff[4][0], 0x77);
    r.msg->writerindex[8] = RING_SIZE - 10;
    EXPECT_EQ(r.write(8, std::vector<uint8_t>(7, 2)), -1) << "4 + 7 bytes would pass the end by one";
    EXPECT_EQ(r.write(8, big), -1);
    EXPECT_TRUE(r.canary_intact());
}

// Where a unit may go: wholly inside the ring, with the write index left
// inside it too, and short of the reader's unread bytes.
TEST(RingWriter, AcceptsOnlyUnitsThatLeaveTheRingReadable) {
    struct Row {
        const char* what;
        uint32_t write_index, read_index;
        size_t length;
        int result;
        uint32_t write_index_after;
    };
    const Row rows[] = {
        {"room to spare", 100, 0, 10, 0, 114},
        {"one byte short of the ring's end", RING_SIZE - 10, 0, 5, 0, RING_SIZE - 1},
        {"ending exactly at the ring's end", RING_SIZE - 10, 0, 6, -1, RING_SIZE - 10},
        {"passing the ring's end", RING_SIZE - 10, 0, 7, -1, RING_SIZE - 10},
        {"a wrapped ring, short of the read index", 0, 100, 95, 0, 99},
        {"a wrapped ring, reaching the read index", 0, 100, 96, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Record r;
        r.msg->writerindex[8] = row.write_index;
        r.msg->readerindex[8] = row.read_index;
        testing::internal::CaptureStdout();
        EXPECT_EQ(r.write(8, std::vector<uint8_t>(row.length, 2)), row.result);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.msg->writerindex[8], row.write_index_after);
        EXPECT_EQ(r.msg->buffend[8], RING_SIZE) << "the writer never moves the end mark";
        EXPECT_TRUE(r.canary_intact());
    }
}

TEST(RingWriter, NeverOverwritesUnreadBytesOfAWrappedRing) {
    Record r;
    r.msg->buffend[5] = 20000000;
    r.msg->readerindex[5] = 100;  // the reader still has the old lap from 100
    r.msg->writerindex[5] = 0;
    EXPECT_EQ(r.write(5, std::vector<uint8_t>(90, 3)), 0);
    EXPECT_EQ(r.msg->writerindex[5], 94u);
    EXPECT_EQ(r.write(5, std::vector<uint8_t>(2, 3)), -1) << "would reach the read index";
    EXPECT_EQ(r.write(5, std::vector<uint8_t>(1, 3)), 0);
    EXPECT_EQ(r.msg->writerindex[5], 99u);
}

TEST(RingReset, EmptiesTheRingAndBumpsItsGeneration) {
    Record r;
    ASSERT_EQ(r.write(6, std::vector<uint8_t>(2000, 9)), 0);
    r.msg->readerindex[6] = 1000;
    r.msg->buffend[6] = 20000123;
    const uint32_t gen = r.msg->generation[6];
    ringReset(r.msg, 6);
    EXPECT_EQ(r.msg->readerindex[6], 0u);
    EXPECT_EQ(r.msg->writerindex[6], 0u);
    EXPECT_EQ(r.msg->buffend[6], 20000123u) << "the end mark keeps its value";
    EXPECT_EQ(r.msg->generation[6], gen + 1);
}

// Where in bytes [from, to) of `p` the first that is not `value` lies; `to` when none.
uint32_t first_other(const uint8_t* p, uint32_t from, uint32_t to, uint8_t value) {
    return uint32_t(std::find_if(p + from, p + to, [value](uint8_t b) { return b != value; }) - p);
}

// The reader gives the memory of what it has read back: whole pages of read
// bytes then read as zeros, and no unread byte of its own ring or of the ring
// before it is ever lost.
TEST(RingReader, GivesBackReadPagesAndKeepsEveryUnreadByte) {
    struct Case {
        const char* what;
        uint32_t read, write, end_mark, consumed;
        bool from_page = false;  // read and write count from the first page boundary past 81920
    };
    const Case cases[] = {
        {"same lap, from the ring's first byte", 0, 400000, 24883200, 300000},
        {"same lap, from inside a page", 10100, 400000, 24883200, 300000},
        {"wrapped: the next lap reaches into the page of the read index", 2000, 1000, 20000000, 300000, true},
        {"wrapped, up to the end mark (however little is read)", 19970000, 81950, 20000000, 30000},
    };
    constexpr int k = 3;
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        Record r;
        uint8_t* ring = r.msg->buff[k];
        if (c.from_page) {
            const uint32_t page = uint32_t(81920 + 4095 - (reinterpret_cast<uintptr_t>(ring) + 81920 + 4095) % 4096);
            c.read += page;
            c.write += page;
        }
        std::memset(r.msg->buff[k - 1] + RING_SIZE - 8192, 0xA5, 8192);  // the tail of the ring before
        std::memset(ring, 0x5A, RING_SIZE);
        r.msg->readerindex[k] = c.read;
        r.msg->writerindex[k] = c.write;
        r.msg->buffend[k] = c.end_mark;
        ringConsume(r.msg, k, c.consumed);

        // Unread: [0, write) of a wrapped ring, and everything from the new read index on.
        const uint32_t unread_before = c.write < c.read ? c.write : 0;
        EXPECT_EQ(first_other(ring, 0, unread_before, 0x5A), unread_before) << "next lap's bytes";
        EXPECT_EQ(first_other(ring, c.read + c.consumed, RING_SIZE, 0x5A), RING_SIZE) << "unread bytes";
        EXPECT_EQ(first_other(r.msg->buff[k - 1], RING_SIZE - 8192, RING_SIZE, 0xA5), RING_SIZE) << "the ring before";
        // Read: the middle of what was consumed lies on whole pages given back.
        uint32_t zeros = 0;
        for (uint32_t i = c.read; i < c.read + c.consumed; ++i) zeros += ring[i] == 0;
        EXPECT_GE(zeros, c.consumed - 2 * 4096u);
        EXPECT_TRUE(r.canary_intact());
    }
}

// Giving memory back interrupts every processor the program runs on, so read
// bytes are given back in batches: a few pictures' worth is held until more
// than 256 KiB have been read, or the lap ends.
TEST(RingReader, GivesBackReadPagesInBatches) {
    constexpr int k = 4;
    Record r;
    uint8_t* ring = r.msg->buff[k];
    std::memset(ring, 0x5A, 1 << 20);
    ringReset(r.msg, k);
    r.msg->writerindex[k] = 1 << 20;
    const auto zeros = [&](uint32_t from, uint32_t to) {
        return uint32_t(std::count(ring + from, ring + to, uint8_t(0)));
    };
    for (int i = 0; i < 8; ++i) ringConsume(r.msg, k, 30000);
    EXPECT_EQ(zeros(0, 240000), 0u) << "240,000 bytes read: all still held";
    ringConsume(r.msg, k, 30000);
    EXPECT_GE(zeros(0, 270000), 270000u - 2 * 4096) << "past 256 KiB: the whole pages read given back";
    EXPECT_EQ(zeros(270000, 1 << 20), 0u) << "nothing unread";
    EXPECT_TRUE(r.canary_intact());
}

}  // namespace
