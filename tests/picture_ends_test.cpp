// Where a sink marks the ends of pictures when its source hands out the
// units of one packet in either way a live555 source may: the rest of a
// packet at once, from inside the request for the next unit, or later, by a
// zero-delay task of the source's own.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BasicUsageEnvironment.hh"
#include "picture_ends.h"
#include "stream_ring.h"
#include "support/shared_record.h"

namespace {

enum class Rest { AtOnce, FromTheLoop };

struct Unit {
    std::optional<UnitPacket> packet;  // none: not an RTP stream
    size_t size;
};

// A source, its sink and ring 0 on one scheduler. The sink routes each unit
// as the intake does; the marked end is noted after every write and every
// pass of the loop, wherever the ring's reader could look.
class Stream {
public:
    explicit Stream(Rest rest) : rest_(rest), record_(new message_info), scheduler_(BasicTaskScheduler::createNew(1000)) {
        clear_record_fields(record_.get());
        ringInitAll(record_.get());
        ends_ = std::make_unique<PictureEnds>(*scheduler_, record_.get());
    }
    ~Stream() {
        ends_.reset();
        scheduler_->unscheduleDelayedTask(delivery_);
        delete scheduler_;
    }

    // One packet's units arrive from the network: the first goes out at once
    // to a waiting sink, as from the socket's handler.
    void arrive(const std::vector<Unit>& units) {
        queue_.insert(queue_.end(), units.begin(), units.end());
        if (awaiting_) deliver();
    }
    // Passes of the loop, more than the queued units need.
    void runLoop() {
        for (int i = 0; i < 20; ++i) {
            scheduler_->SingleStep();
            look();
        }
    }
    // The sink is closed.
    void close() {
        ends_.reset();
        look();
    }
    const std::vector<uint32_t>& marksSeen() const { return marks_; }

private:
    void deliver() {
        awaiting_ = false;
        const Unit unit = queue_.front();
        queue_.pop_front();
        ends_->unitArrives(unit.packet);
        const std::vector<uint8_t> bytes(unit.size, 0x41);
        pthread_mutex_lock(&mutex);
        ends_->beforeWrite(0);
        if (readDataToBuff(int(bytes.size()), record_->buff[0], const_cast<uint8_t*>(bytes.data()),
                           record_->readerindex[0], record_->writerindex[0], record_.get(), 0) == 0) {
            ends_->unitWritten(0);
        }
        pthread_mutex_unlock(&mutex);
        look();
        request();
        ends_->nextUnitRequested();
    }
    void request() {
        awaiting_ = true;
        if (queue_.empty()) return;
        if (rest_ == Rest::AtOnce) {
            deliver();
        } else if (delivery_ == nullptr) {
            delivery_ = scheduler_->scheduleDelayedTask(0, deliveryTask, this);
        }
    }
    static void deliveryTask(void* self) {
        auto* s = static_cast<Stream*>(self);
        s->delivery_ = nullptr;
        if (s->awaiting_ && !s->queue_.empty()) s->deliver();
    }
    void look() {
        const uint32_t end = record_->unitend[0];
        if (end != 0 && (marks_.empty() || marks_.back() != end)) marks_.push_back(end);
    }

    Rest rest_;
    std::unique_ptr<message_info> record_;
    BasicTaskScheduler* scheduler_;
    std::unique_ptr<PictureEnds> ends_;
    std::deque<Unit> queue_;
    bool awaiting_ = true;
    TaskToken delivery_ = nullptr;
    std::vector<uint32_t> marks_;
};

// The units of one packet: `sizes` bytes each, all with the packet's header.
std::vector<Unit> packet(uint16_t seq, uint32_t timestamp, bool marker, const std::vector<size_t>& sizes) {
    std::vector<Unit> units;
    for (size_t size : sizes) units.push_back({UnitPacket{seq, timestamp, marker}, size});
    return units;
}

struct EndCase {
    std::string what;
    std::vector<std::vector<Unit>> packets;  // arriving one after the other before the loop runs
    std::vector<uint32_t> marks;             // the ends a reader sees, in order
};

TEST(PictureEnds, APictureEndsAfterTheLastUnitOfItsMarkedPacketHoweverTheRestComes) {
    // Ring bytes of units of 10, 20 and 30 bytes with their start codes.
    const uint32_t a = 14, ab = 14 + 24, abc = 14 + 24 + 34;
    const EndCase cases[] = {
        {"a marked packet of one unit", {packet(1, 3000, true, {10})}, {a}},
        {"a marked aggregation packet of three units", {packet(1, 3000, true, {10, 20, 30})}, {abc}},
        {"unmarked parameter sets, then the marked slices", {packet(1, 3000, false, {10}), packet(2, 3000, true, {20, 30})},
         {abc}},
        {"the next picture's packet before the end was marked",
         {packet(1, 3000, true, {10, 20}), packet(2, 6000, true, {30})},
         {ab, abc}},
        {"the next packet with the same time stamp before the end was marked",
         {packet(1, 3000, true, {10, 20}), packet(2, 3000, true, {30})},
         {ab, abc}},
        {"a new time stamp ends the unmarked picture before it",
         {packet(1, 3000, false, {10, 20}), packet(2, 6000, false, {30})},
         {ab}},
        {"units of no RTP packet", {{Unit{std::nullopt, 10}, Unit{std::nullopt, 20}}}, {}},
    };
    for (const Rest rest : {Rest::AtOnce, Rest::FromTheLoop}) {
        for (const EndCase& c : cases) {
            SCOPED_TRACE(c.what + (rest == Rest::AtOnce ? ", the rest at once" : ", the rest from the loop"));
            Stream stream(rest);
            for (const std::vector<Unit>& p : c.packets) stream.arrive(p);
            stream.runLoop();
            EXPECT_EQ(stream.marksSeen(), c.marks);
        }
    }
}

TEST(PictureEnds, ASinkClosedWithAnEndPendingMarksIt) {
    Stream stream(Rest::FromTheLoop);
    stream.arrive(packet(1, 3000, true, {10, 20}));
    stream.close();  // the rest of the packet never comes
    EXPECT_EQ(stream.marksSeen(), std::vector<uint32_t>{14});
}

}  // namespace
