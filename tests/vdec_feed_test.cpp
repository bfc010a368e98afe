// The stream-sending threads on the host model: from a ring of the shared
// record into a real decoder channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "mpi_test_vdec.h"
#include "ring_bell.h"
#include "sample_comm_vdec.h"
#include "vdec_unit_wait.h"
#include "stream_ring.h"
#include "sample_comm_vdec_support.h"
#include "support/picture_digest.h"
#include "support/stdout_capture.h"

namespace {

using namespace vdec_test;

// Counts the pictures that reach the VPSS groups.
class CountingSink : public mpi_test::Sink {
public:
    void receive(const MPP_CHN_S&, const mpi_test::PictureRef&) override { ++count; }
    std::atomic<int> count{0};
};

// A unit of `size` bytes: a start code, the first slice of an IDR picture, filler.
Bytes slice_unit(size_t size) {
    Bytes b(size, 0x55);
    const uint8_t head[] = {0, 0, 0, 1, 0x65, 0x88};
    std::copy(head, head + sizeof head, b.begin());
    return b;
}

std::vector<mpi_test::Call> sends() {
    std::vector<mpi_test::Call> out;
    for (const auto& c : mpi_test::trace_snapshot())
        if (c.name == "HI_MPI_VDEC_SendStream") out.push_back(c);
    return out;
}

// Ring access the way the intake does it: under `mutex`.
class Ring {
public:
    explicit Ring(message_info* msg) : msg_(msg) {}
    int write(const Bytes& payload, int k = 0) {
        Lock l;
        return readDataToBuff(static_cast<int>(payload.size()), msg_->buff[k], const_cast<uint8_t*>(payload.data()),
                              msg_->readerindex[k], msg_->writerindex[k], msg_, k);
    }
    void write_access_unit(const std::vector<Bytes>& nal_units, int k = 0) {
        vdec_test::write_access_unit(msg_, nal_units, k);
    }
    // The bytes written so far end an access unit, as the intake marks them.
    void mark(int k = 0) {
        Lock l;
        ringMarkUnitEnd(msg_, k);
    }
    uint32_t reader(int k = 0) {
        Lock l;
        return msg_->readerindex[k];
    }
    uint32_t writer(int k = 0) {
        Lock l;
        return msg_->writerindex[k];
    }
    bool drained(int k = 0) { return ring_drained(msg_, k); }
    void write_next_picture_start(int k = 0) { vdec_test::write_next_picture_start(msg_, k); }
    bool holds_only_next_picture_start(int k = 0) { return ring_holds_only_next_picture_start(msg_, k); }
    struct Lock {
        Lock() { pthread_mutex_lock(&mutex); }
        ~Lock() { pthread_mutex_unlock(&mutex); }
    };

private:
    message_info* msg_;
};

class VdecFeed : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::reset_platform();
        start_platform({});
        attr_ = h264_channel(320, 240);
        ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(1, &attr_), HI_SUCCESS);
        ASSERT_EQ(SAMPLE_COMM_VDEC_Start(1, &attr_), HI_SUCCESS);
        msg_ = new_record();
        param_ = thread_record(0, msg_.get(), 320, 240);
        // A picture goes without its end once its source has been silent for
        // a second, and a busy machine may hold this test that long between
        // two writes: here the thread waits ten minutes, except in the test
        // of the silence itself.
        setUnitWaitSilence(std::chrono::minutes(10));
    }
    void TearDown() override {
        stop();
        setUnitWaitSilence(UnitWait::kSilence);
        mpi_test::reset_platform();
    }

    void start() { SAMPLE_COMM_VDEC_StartSendStream(1, &param_, threads_); }
    void stop() { SAMPLE_COMM_VDEC_StopSendStream(1, &param_, threads_); }
    // Ends the thread while its channel still takes stream: its end of
    // stream makes the decoder give out every picture.
    void finish_stream() {
        VDEC_SetThreadCtrl(&param_, THREAD_CTRL_STOP);
        ASSERT_EQ(pthread_join(threads_[0], nullptr), 0);
        threads_[0] = 0;
        ASSERT_TRUE(eventually([] { return status_of(0).u32LeftStreamFrames == 0; }));
    }
    void bind_downstream() {
        stand_in_.emplace(HI_ID_VPSS, sink_);
        const MPP_CHN_S src = {HI_ID_VDEC, 0, 0}, dst = {HI_ID_VPSS, 1, 0};
        ASSERT_EQ(HI_MPI_SYS_Bind(&src, &dst), HI_SUCCESS);
    }

    SAMPLE_VDEC_ATTR_S attr_;
    std::unique_ptr<message_info> msg_;
    VDEC_THREAD_PARAM_S param_;
    pthread_t threads_[VDEC_MAX_THREAD_NUM] = {};
    CountingSink sink_;
    std::optional<mpi_test::StandIn> stand_in_;
};

TEST_F(VdecFeed, RealClipDecodesCompletelyThroughTheRingAcrossALapClose) {
    bind_downstream();
    const auto units = access_units(split_nal_units(h264_clip(48)));
    ASSERT_EQ(units.size(), 48u);
    Ring ring(msg_.get());
    {
        Ring::Lock l;  // the writer passes the lap threshold in the middle of the clip
        msg_->readerindex[0] = msg_->writerindex[0] = RING_LAP_THRESHOLD + 1 - 400000;
    }
    start();
    for (const auto& au : units) {
        ring.write_access_unit(au);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ring.write_next_picture_start();
    ASSERT_TRUE(eventually([&] { return ring.holds_only_next_picture_start(); }));
    finish_stream();

    const VDEC_CHN_STATUS_S s = status_of(0);
    EXPECT_EQ(s.u32RecvStreamFrames, 48u) << "one packet per access unit";
    EXPECT_EQ(s.u32DecodeStreamFrames, 48u);
    EXPECT_EQ(s.stVdecDecErr.s32FormatErr, 0);
    EXPECT_EQ(sink_.count.load(), 48);
    EXPECT_GT(msg_->buffend[0], RING_LAP_THRESHOLD) << "the lap was closed";
    EXPECT_LT(msg_->buffend[0], RING_SIZE);
    EXPECT_LT(ring.writer(), 1000000u) << "the writer went on at the ring's start";
    EXPECT_EQ(msg_->dropped[0], 0u);
}

// The intake writes NAL unit by NAL unit, so the lap may close inside a
// picture: its slices before the end mark and the rest at the ring's start.
// Every picture still comes out of the decoder as the clip's own.
TEST_F(VdecFeed, SlicesWrittenOneByOneAcrossALapCloseDecodeAsTheClip) {
    picture_digest::DigestSink sink;
    mpi_test::StandIn stand_in(HI_ID_VPSS, sink);
    const MPP_CHN_S src = {HI_ID_VDEC, 0, 0}, dst = {HI_ID_VPSS, 1, 0};
    ASSERT_EQ(HI_MPI_SYS_Bind(&src, &dst), HI_SUCCESS);
    const Bytes clip = encode_clip(noisy_source(), 24, "-c:v libx264 -preset ultrafast -g 12 -bf 0 "
                                   "-x264-params slices=4:scenecut=0", "h264");
    const std::vector<uint64_t> expected = picture_digest::reference_digests(clip);
    ASSERT_EQ(expected.size(), 24u);
    Ring ring(msg_.get());
    {
        Ring::Lock l;
        msg_->readerindex[0] = msg_->writerindex[0] = RING_LAP_THRESHOLD + 1 - uint32_t(clip.size() / 2);
    }
    start();
    for (const Bytes& nal : split_nal_units(clip)) {
        ASSERT_EQ(ring.write(nal), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    ring.write_next_picture_start();
    ASSERT_TRUE(eventually([&] { return ring.holds_only_next_picture_start(); }));
    finish_stream();
    EXPECT_LT(msg_->buffend[0], RING_SIZE) << "the lap was closed";
    EXPECT_EQ(sink.digests(), expected);
    EXPECT_EQ(status_of(0).stVdecDecErr.s32FormatErr, 0);
}

TEST_F(VdecFeed, CutsOnlyOnceAThousandBytesWait) {
    Ring ring(msg_.get());
    // A picture of 990 bytes, then the start of the next one, 1000 in all.
    Bytes bytes = slice_unit(990);
    const uint8_t next[] = {0, 0, 0, 1, 0x41, 0x9A, 0x55, 0x55, 0x55, 0x55};
    bytes.insert(bytes.end(), next, next + sizeof next);
    mpi_test::trace_start();
    start();
    {
        Ring::Lock l;
        std::memcpy(msg_->buff[0], bytes.data(), 999);
        msg_->writerindex[0] = 999;
        ringBellWrite(0);  // as the intake's writes do
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(ring.reader(), 0u);
    {
        Ring::Lock l;
        msg_->buff[0][999] = bytes[999];
        msg_->writerindex[0] = 1000;
        ringBellWrite(0);
    }
    ASSERT_TRUE(eventually([&] { return ring.reader() == 991; }));
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].args[1], 991) << "up to the 00 00 01 of the next picture";
}

// The intake writes a picture slice by slice as its packets come in: a
// picture whose end is not in the ring yet is not sent in pieces.
TEST_F(VdecFeed, PictureIsSentWholeOnceItsEndHasCome) {
    Ring ring(msg_.get());
    Bytes later_slice(1496, 0x55);  // 1500 bytes in the ring, as the first slice
    later_slice[0] = 0x65;
    later_slice[1] = 0x08;  // first_mb_in_slice is not 0
    const Bytes sps = {0x67, 0x42, 0x00, 0x1E, 0x55, 0x55};
    mpi_test::trace_start();
    start();
    const Bytes first_slice = slice_unit(1500);
    ASSERT_EQ(ring.write(Bytes(first_slice.begin() + 4, first_slice.end())), 0);
    ASSERT_EQ(ring.write(sps), 0);  // repeated before every slice, as some servers do
    ASSERT_EQ(ring.write(later_slice), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(sends().empty()) << "more slices of the picture may follow";
    ASSERT_EQ(ring.write(sps), 0);
    ASSERT_EQ(ring.write(later_slice), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(sends().empty());
    ASSERT_EQ(ring.write(sps), 0);
    ring.write_next_picture_start();
    ASSERT_TRUE(eventually([&] { return !sends().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].args[1], 1500 + 10 + 1500 + 10 + 1500 + 1)
        << "three slices with the parameter sets between them, up to the next picture's parameter set";
}

// What the intake writes into the ring, one step at a time: a NAL unit, the
// mark of an access unit's end, a wait until the thread has sent so many
// units, or a pause in which a thread that sent too early would do so.
struct FeedStep {
    enum Kind { kWrite, kMark, kSent, kPause } kind;
    Bytes nal;
    size_t sent = 0;
};
FeedStep W(Bytes nal) { return {FeedStep::kWrite, std::move(nal)}; }
const FeedStep M = {FeedStep::kMark, {}};
FeedStep S(size_t units) { return {FeedStep::kSent, {}, units}; }
const FeedStep P = {FeedStep::kPause, {}};

// A NAL unit of `size` bytes: its header bytes, then filler.
Bytes nal(std::initializer_list<uint8_t> head, size_t size) {
    Bytes b(size, 0x55);
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}
Bytes idr_first(size_t n) { return nal({0x65, 0x88}, n); }
Bytes idr_next(size_t n) { return nal({0x65, 0x08}, n); }
Bytes p_first(size_t n) { return nal({0x41, 0x9A}, n); }
const Bytes kSps = nal({0x67, 0x42}, 10), kPps = nal({0x68, 0xCE}, 6), kAud = {0x09, 0xF0};

struct FeedCase {
    const char* what;
    std::vector<FeedStep> steps;
    std::vector<int64_t> sent;  // the lengths of the units sent, in order
};

TEST_F(VdecFeed, UnitsEndWhereTheIntakeMarkedThemOrWhereTheNextBegins) {
    const FeedCase cases[] = {
        {"a marked picture goes without waiting for the next one",
         {W(kSps), W(kPps), W(idr_first(1500)), W(idr_next(1500)), M},
         {14 + 10 + 1504 + 1504}},
        {"a marked picture under 1000 bytes goes at once", {W(p_first(300)), M}, {304}},
        {"marked pictures go one by one", {W(p_first(300)), M, S(1), W(p_first(200)), M}, {304, 204}},
        {"a mark before any slice sends nothing alone", {W(kAud), M, P, W(p_first(300)), M}, {6 + 304}},
        {"parameter sets after a mark wait for their picture",
         {W(p_first(300)), M, S(1), W(kSps), W(kPps), P, W(idr_first(1500)), M},
         {304, 14 + 10 + 1504}},
        {"without marks a picture waits for the next one's start", {W(p_first(1500)), P, W(p_first(16))}, {1505}},
        {"a delimiter begins the next unit", {W(p_first(1500)), W(kAud), W(kSps)}, {1505}},
    };
    Ring ring(msg_.get());
    start();
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Ring::Lock l;
            ringReset(msg_.get(), 0);
        }
        mpi_test::trace_start();
        for (const FeedStep& step : c.steps) {
            switch (step.kind) {
                case FeedStep::kWrite: ASSERT_EQ(ring.write(step.nal), 0); break;
                case FeedStep::kMark: ring.mark(); break;
                case FeedStep::kSent: ASSERT_TRUE(eventually([&] { return sends().size() >= step.sent; })); break;
                case FeedStep::kPause: std::this_thread::sleep_for(std::chrono::milliseconds(20)); break;
            }
        }
        ASSERT_TRUE(eventually([&] { return sends().size() >= c.sent.size(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing more goes
        std::vector<int64_t> lengths;
        for (const auto& send : sends()) lengths.push_back(send.args[1]);
        EXPECT_EQ(lengths, c.sent);
    }
}

// The reader closes a lap where the writer is, which may be inside a
// picture: its first slice goes at the lap's end, not as a whole frame, and
// the rest at the ring's start waits for the picture's other slices however
// slowly they come, up to their mark or to the next picture's end.
TEST_F(VdecFeed, RestOfAPictureCutAtALapsEndWaitsForItsOtherSlices) {
    const struct {
        const char* what;
        bool marked;
        int64_t rest;  // the length of the unit that takes the rest
    } cases[] = {
        {"marked: the rest goes at its mark", true, 2 * 1504},
        {"unmarked: the rest goes with the next picture, up to the 00 00 01 after it", false, 2 * 1504 + 304 + 1},
    };
    Ring ring(msg_.get());
    StdoutCapture capture;
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Ring::Lock l;
            ringReset(msg_.get(), 0);
            msg_->readerindex[0] = msg_->writerindex[0] = RING_LAP_THRESHOLD + 1 - 2 * 1504;
        }
        mpi_test::trace_start();
        ASSERT_EQ(ring.write(idr_first(1500)), 0);
        ASSERT_EQ(ring.write(idr_next(1500)), 0);  // past the lap threshold
        ASSERT_EQ(ring.write(idr_first(1500)), 0);  // picture 2 begins, and picture 1 goes
        ASSERT_TRUE(eventually([&] { return sends().size() == 2 && ring.reader() == 0; }))
            << "picture 1, then picture 2's first slice, up to the lap's end";
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(ring.write(idr_next(1500)), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(sends().size(), 2u) << "slice " << i + 1 << " of the rest is not sent alone";
        }
        if (c.marked) {
            ring.mark();
        } else {
            ASSERT_EQ(ring.write(p_first(300)), 0);
            ring.write_next_picture_start();
        }
        ASSERT_TRUE(eventually([&] { return sends().size() == 3; }));
        const auto s = sends();
        EXPECT_EQ(s[0].args[1], 2 * 1504 + 1) << "picture 1, up to the 00 00 01 of picture 2";
        EXPECT_EQ(s[1].args[1], 1503) << "picture 2's first slice, from its 00 00 01 to the lap's end";
        EXPECT_EQ(s[2].args[1], c.rest);
    }
    EXPECT_EQ(capture.take().find("can not find"), std::string::npos) << "the rest of a picture is no stray stream";
}

// A source that falls silent: its last picture goes once nothing more has
// come for a while, though neither a mark nor the next picture ends it.
TEST_F(VdecFeed, LastPictureOfASilentSourceIsSent) {
    setUnitWaitSilence(UnitWait::kSilence);
    Ring ring(msg_.get());
    mpi_test::trace_start();
    start();
    ASSERT_EQ(ring.write(p_first(1500)), 0);
    ASSERT_EQ(ring.write(p_first(300)), 0);  // under 1000 bytes: not even the threshold lets it go
    ASSERT_TRUE(eventually([&] { return sends().size() == 2; }));
    EXPECT_EQ(sends()[0].args[1], 1505);
    EXPECT_EQ(sends()[1].args[1], 303);
    EXPECT_TRUE(ring.drained());
}

// A picture that never ends fills the ring up to its end, where the writer is
// refused: the picture goes as it is, the lap closes, and the source goes on.
// Slices written once the reader has closed the lap begin the next one; the
// cut finds no picture start in them and joins them to the picture after.
TEST_F(VdecFeed, PictureThatNeverEndsDoesNotStallItsSource) {
    Ring ring(msg_.get());
    StdoutCapture capture;
    {
        Ring::Lock l;
        msg_->readerindex[0] = msg_->writerindex[0] = 19000000;
    }
    mpi_test::trace_start();
    start();
    // A refusal counts for the unit the thread waits on; one the thread
    // never saw come does not.
    ASSERT_TRUE(eventually([] { return ringBellReaderAsleep(0); })) << "the thread looked at its empty ring";
    ASSERT_EQ(ring.write(idr_first(1000)), 0);
    int before_refusal = 0, after_refusal = 0;
    bool refused = false;
    for (int i = 0; i < 100; ++i) {
        const bool written = ring.write(idr_next(60000)) == 0;
        refused = refused || !written;
        if (written) ++(refused ? after_refusal : before_refusal);
    }
    ASSERT_TRUE(refused) << "the ring's end was reached";
    ASSERT_TRUE(eventually([&] { return ring.writer() < 19000000; })) << "the reader closed the lap";
    for (int i = 0; i < 60; ++i) ASSERT_EQ(ring.write(p_first(2000)), 0) << "picture " << i;
    ring.write_next_picture_start();
    ASSERT_TRUE(eventually([&] { return ring.holds_only_next_picture_start(); }));
    const auto s = sends();
    ASSERT_EQ(s.size(), 61u);
    EXPECT_EQ(s[0].args[1], 1004 + before_refusal * 60004) << "the unended picture, as far as it got";
    EXPECT_EQ(s[1].args[1], after_refusal * 60004 + 2005) << "picture 0, with the slices of the next lap before it";
    for (size_t i = 2; i < s.size(); ++i) {
        EXPECT_EQ(s[i].args[1], 2004) << "picture " << i - 1 << ", up to the next one's 00 00 01";
    }
}

TEST_F(VdecFeed, StreamModeSendsWhatWaitsWithoutEndingTheStream) {
    param_.s32StreamMode = 0;
    Ring ring(msg_.get());
    mpi_test::trace_start();
    start();
    ASSERT_EQ(ring.write(slice_unit(1500)), 0);
    ASSERT_EQ(ring.write(slice_unit(1500)), 0);
    ASSERT_TRUE(eventually([&] { return ring.drained(); }));
    ASSERT_FALSE(sends().empty());
    for (const auto& c : sends()) {
        EXPECT_EQ(c.args[2], 0) << "a short read of a ring is not the end of the stream";
        EXPECT_EQ(c.result, HI_SUCCESS);
    }
}

TEST_F(VdecFeed, CutOfAWrappedRingStopsAtTheEndMark) {
    Ring ring(msg_.get());
    const Bytes old_lap = slice_unit(3000), stale = slice_unit(200);
    {
        Ring::Lock l;
        // The old lap's last unit ends at the end mark; the bytes behind it
        // are left from an earlier lap and look like a picture's start.
        std::memcpy(msg_->buff[0] + 100, old_lap.data(), old_lap.size());
        std::memcpy(msg_->buff[0] + 3100, stale.data(), stale.size());
        msg_->readerindex[0] = 100;
        msg_->buffend[0] = 3100;
        msg_->writerindex[0] = 50;
    }
    mpi_test::trace_start();
    start();
    ASSERT_TRUE(eventually([&] { return !sends().empty(); }));
    EXPECT_EQ(sends()[0].args[1], 3000);
    ASSERT_TRUE(eventually([&] { return ring.reader() == 0; })) << "back to the ring's start at the end mark";
}

TEST_F(VdecFeed, RingEmptiedDuringTheSendIsNotConsumed) {
    Ring ring(msg_.get());
    StdoutCapture capture;
    mpi_test::fail_call_from("HI_MPI_VDEC_SendStream", 1, HI_ERR_VDEC_BUF_FULL);
    mpi_test::trace_start();
    start();
    ASSERT_EQ(ring.write(slice_unit(2000)), 0);
    ring.write_next_picture_start();
    ASSERT_TRUE(eventually([&] { return sends().size() >= 2; })) << "refused and sent again";
    {
        Ring::Lock l;  // the intake hides the source and shows it again
        ringReset(msg_.get(), 0);
    }
    ASSERT_EQ(ring.write(slice_unit(100)), 0);
    mpi_test::clear_faults();
    ASSERT_TRUE(eventually([&] {
        const auto s = sends();
        return !s.empty() && s.back().result == HI_SUCCESS;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ring.reader(), 0u) << "never ahead of the writer";
    EXPECT_EQ(ring.writer(), 104u);
    const std::string out = capture.take();
    EXPECT_NE(out.find("HI_MPI_VDEC_SendStream fail for 0xa005800f ,pstVdecThreadParam->s32ChnId =0 \n"),
              std::string::npos);
}

TEST_F(VdecFeed, UnitTheDecoderCanNeverTakeIsDroppedWithOneMessage) {
    Ring ring(msg_.get());
    StdoutCapture capture;
    mpi_test::trace_start();
    start();
    ASSERT_EQ(ring.write(slice_unit(320 * 240 + 1000)), 0);  // larger than the channel's stream buffer
    ring.write_next_picture_start();
    ASSERT_TRUE(eventually([&] { return ring.holds_only_next_picture_start(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::string out = capture.take();
    EXPECT_EQ(count_of(out, "that the decoder can never take"), 1);
    EXPECT_EQ(count_of(out, "HI_MPI_VDEC_SendStream fail"), 0);
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(sends()[0].result, HI_ERR_VDEC_SIZE_NOT_ENOUGH);
}

TEST_F(VdecFeed, StopWithAnEmptyRingEndsTheThreadWithItsEndOfStream) {
    start();
    char name[32] = {};
    EXPECT_TRUE(eventually([&] {
        return pthread_getname_np(threads_[0], name, sizeof name) == 0 && std::string(name) == "VideoSendStream";
    })) << name;
    mpi_test::trace_start();
    std::string console;
    const auto before = std::chrono::steady_clock::now();
    {
        StdoutCapture capture;
        stop();
        console = capture.take();
    }
    // At its next poll; the bound only leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(threads_[0], 0u);
    const auto calls = mpi_test::trace_stop();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "HI_MPI_VDEC_StopRecvStream");
    EXPECT_EQ(calls[1].name, "HI_MPI_VDEC_SendStream");
    EXPECT_EQ(calls[1].args, (std::vector<int64_t>{0, 0, 1, -1})) << "empty, end of stream, waiting";
    EXPECT_EQ(calls[1].result, HI_ERR_VDEC_NOT_PERM) << "the channel no longer takes stream";
    EXPECT_NE(console.find("\33[0;35m chn 0 send steam thread return ...  \33[0;39m\n"), std::string::npos) << console;
}

TEST_F(VdecFeed, PausedThreadReadsNothingUntilResumed) {
    Ring ring(msg_.get());
    VDEC_SetThreadCtrl(&param_, THREAD_CTRL_PAUSE);
    mpi_test::trace_start();
    start();
    ASSERT_EQ(ring.write(slice_unit(2000)), 0);
    ring.write_next_picture_start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(ring.reader(), 0u);
    VDEC_SetThreadCtrl(&param_, THREAD_CTRL_START);
    EXPECT_TRUE(eventually([&] { return ring.holds_only_next_picture_start(); }, 0.5))
        << "resumed at once, not after a second";
}

TEST_F(VdecFeed, TimeStampsStartAtTheFirstAndGrowPerUnit) {
    param_.u64PtsInit = 1000;
    param_.u64PtsIncrease = 40;
    const auto units = access_units(split_nal_units(h264_clip(3)));
    ASSERT_EQ(units.size(), 3u);
    Ring ring(msg_.get());
    start();
    for (const auto& au : units) ring.write_access_unit(au);
    ring.write_next_picture_start();
    ASSERT_TRUE(eventually([&] { return ring.holds_only_next_picture_start(); }));
    finish_stream();
    std::set<HI_U64> stamps;
    for (int i = 0; i < 3; ++i) {
        VIDEO_FRAME_INFO_S frame;
        ASSERT_EQ(HI_MPI_VDEC_GetFrame(0, &frame, 1000), HI_SUCCESS);
        stamps.insert(frame.stVFrame.u64PTS);
        ASSERT_EQ(HI_MPI_VDEC_ReleaseFrame(0, &frame), HI_SUCCESS);
    }
    EXPECT_EQ(stamps, (std::set<HI_U64>{1000, 1040, 1080}));
}

TEST_F(VdecFeed, ThreadWithoutARingEndsAtOnce) {
    param_.s32ChnId = RING_COUNT;
    StdoutCapture capture;
    start();
    void* result = nullptr;
    ASSERT_EQ(pthread_join(threads_[0], &result), 0);
    threads_[0] = 0;
    EXPECT_EQ(reinterpret_cast<intptr_t>(result), HI_FAILURE);
    EXPECT_NE(capture.take().find("chn 9 has no stream ring!"), std::string::npos);
}

// Fails on purpose while standard output is captured; run only by the test
// below, in a process of its own.
TEST(FailureReport, DISABLED_FailsWhileStandardOutputIsCaptured) {
    testing::internal::CaptureStdout();
    ADD_FAILURE() << "the reason of the failure";
    testing::internal::GetCapturedStdout();  // removes the capture's file
}

// Tests that capture standard output (as the ones above do) still say why
// they failed: the message also goes to standard error.
TEST(FailureReport, FailureWhileStandardOutputIsCapturedIsPrintedOnStandardError) {
    const std::string command = "/proc/" + std::to_string(getpid()) +
                                "/exe --gtest_also_run_disabled_tests "
                                "--gtest_filter=FailureReport.DISABLED_FailsWhileStandardOutputIsCaptured 2>&1 >/dev/null";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string standard_error;
    char buf[512];
    while (std::fgets(buf, sizeof buf, child)) standard_error += buf;
    EXPECT_NE(pclose(child), 0) << "the helper test fails";
    EXPECT_NE(standard_error.find("the reason of the failure"), std::string::npos) << standard_error;
}

// The whole decoder part of the switcher, twice in one process.
TEST(VdecLifecycle, StartStopStartInOneProcess) {
    mpi_test::reset_platform();
    const auto units = access_units(split_nal_units(h264_clip(12)));
    CountingSink sink;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        start_platform({});
        std::vector<SAMPLE_VDEC_ATTR_S> attrs(9, h264_channel(1920, 1080));
        ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(9, attrs.data()), HI_SUCCESS);
        ASSERT_EQ(SAMPLE_COMM_VDEC_Start(9, attrs.data()), HI_SUCCESS);
        mpi_test::StandIn stand_in(HI_ID_VPSS, sink);
        const MPP_CHN_S src = {HI_ID_VDEC, 0, 4}, dst = {HI_ID_VPSS, 5, 0};
        ASSERT_EQ(HI_MPI_SYS_Bind(&src, &dst), HI_SUCCESS);

        auto msg = new_record();
        std::vector<VDEC_THREAD_PARAM_S> records;
        for (int k = 0; k < 9; ++k) records.push_back(thread_record(k, msg.get(), 1920, 1080));
        pthread_t threads[VDEC_MAX_THREAD_NUM] = {};
        SAMPLE_COMM_VDEC_StartSendStream(9, records.data(), threads);
        Ring ring(msg.get());
        for (const auto& au : units) ring.write_access_unit(au, 4);
        ring.write_next_picture_start(4);
        ASSERT_TRUE(eventually(
            [&] { return ring.holds_only_next_picture_start(4) && status_of(4).u32DecodeStreamFrames >= 4; }));
        SAMPLE_COMM_VDEC_StopSendStream(9, records.data(), threads);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(threads[k], 0u);

        ASSERT_EQ(HI_MPI_SYS_UnBind(&src, &dst), HI_SUCCESS);
        EXPECT_EQ(SAMPLE_COMM_VDEC_Stop(9), HI_SUCCESS);
        SAMPLE_COMM_VDEC_ExitVBPool();
        EXPECT_EQ(mpi_test::vb_pools().size(), 1u) << "the decoders' pools are gone";
        ASSERT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VB_Exit(), HI_SUCCESS);
    }
    EXPECT_GE(sink.count.load(), 8);
}

}  // namespace
