// The host model's decoder unit: channels and their buffers, the input
// queue, real decoding, the hand-off downstream and GetFrame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "hi_vdec.h"
#include "mpi_test_vdec.h"
#include "support/picture_digest.h"
#include "vdec_test_support.h"

namespace {

using namespace vdec_test;

// 153600 bytes, exactly the u32FrameBufSize that h264_attr(320, 240) asks for, so one frame buffer
// of such a channel takes one block.
constexpr uint64_t kFrameBlock = 320 * 240 * 2;
// Must differ from kFrameBlock, because blocks_in_use() tells the pools apart by block size.
constexpr uint64_t kTmvBlock = 16 * 1024;

// Counts the pictures handed to VPSS groups.
class CountingSink : public mpi_test::Sink {
public:
    // Takes the lock for the whole update, so a test that holds the same lock reads a count, sink
    // and picture that belong together.
    void receive(const MPP_CHN_S& sink, const mpi_test::PictureRef& picture) override {
        std::lock_guard<std::mutex> l(lock);
        ++count;
        last_sink = sink;
        last = picture;
    }
    std::mutex lock;
    int count = 0;
    MPP_CHN_S last_sink{};
    mpi_test::PictureRef last;
};

// Each test starts from a freshly reset platform whose decoder module pools hold 8 frame blocks
// and 10 TMV blocks. The buffer counts in the tests are chosen against those two numbers, so
// changing a pool size changes which channel creations fail.
class Vdec : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::reset_platform();
        start_platform({{kFrameBlock, 8}, {kTmvBlock, 10}});
    }
    void TearDown() override { mpi_test::reset_platform(); }

    // Creates channel `chn` and starts it receiving.
    void open(VDEC_CHN chn, const VDEC_CHN_ATTR_S& attr) {
        // A failed ASSERT leaves this helper but not the calling test, which then carries on
        // without a receiving channel.
        ASSERT_EQ(HI_MPI_VDEC_CreateChn(chn, &attr), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VDEC_StartRecvStream(chn), HI_SUCCESS);
    }

    // Returns ~0u when the module has no pool of this block size, so a missing pool cannot pass
    // for one with 0 blocks in use.
    uint32_t blocks_in_use(uint64_t blk_size) {
        for (const auto& p : mpi_test::vb_pools())
            if (p.owner == VB_UID_VDEC && p.blk_size == blk_size) return p.blocks_in_use;
        return ~0u;
    }

    // Sends a whole clip in pieces of `piece` bytes (so units arrive cut
    // apart and merged, none claiming to end a frame), then the end of the stream.
    static void send_in_pieces(VDEC_CHN chn, const Bytes& clip, size_t piece) {
        // The last piece may be shorter: 9000 bytes in pieces of 4000 go out as 4000, 4000 and
        // 1000. The std::min keeps the end iterator inside the clip.
        for (size_t at = 0; at < clip.size(); at += piece) {
            Bytes part(clip.begin() + long(at), clip.begin() + long(std::min(clip.size(), at + piece)));
            // Waits without limit when the queue is full. A caller whose pictures are not taken
            // elsewhere needs enough frame buffers for the clip, or has to run this on a thread of
            // its own.
            ASSERT_EQ(send(chn, part, -1, false, false), HI_SUCCESS);
            std::fill(part.begin(), part.end(), 0xEE);  // the decoder kept its own copy
        }
        // No piece claimed to end a frame and no start code follows the last picture, so this
        // packet is what marks that picture as complete.
        ASSERT_EQ(send_end_of_stream(chn), HI_SUCCESS);
    }
};

TEST_F(Vdec, ChannelCallsCheckTheirArguments) {
    const VDEC_CHN_ATTR_S attr = h264_attr(320, 240);
    // 128 and -1 lie just outside the two ends of the channel id range. An id inside the range
    // without a channel gives UNEXIST instead, as the calls on 0 and 3 below show.
    EXPECT_EQ(HI_MPI_VDEC_CreateChn(128, &attr), HI_ERR_VDEC_INVALID_CHNID);
    EXPECT_EQ(HI_MPI_VDEC_CreateChn(-1, &attr), HI_ERR_VDEC_INVALID_CHNID);
    EXPECT_EQ(HI_MPI_VDEC_CreateChn(0, nullptr), HI_ERR_VDEC_NULL_PTR);
    EXPECT_EQ(HI_MPI_VDEC_DestroyChn(0), HI_ERR_VDEC_UNEXIST);
    EXPECT_EQ(HI_MPI_VDEC_StartRecvStream(3), HI_ERR_VDEC_UNEXIST);

    // Each case spoils a single field of attributes that are otherwise accepted, so the code that
    // comes back belongs to that field. The captureless lambdas convert to plain function
    // pointers.
    struct Case {
        const char* what;
        void (*change)(VDEC_CHN_ATTR_S&);
        HI_S32 code;
    } cases[] = {
        {"unknown payload", [](VDEC_CHN_ATTR_S& a) { a.enType = PT_PRORES; }, HI_ERR_VDEC_NOT_SUPPORT},
        {"width 0", [](VDEC_CHN_ATTR_S& a) { a.u32PicWidth = 0; }, HI_ERR_VDEC_ILLEGAL_PARAM},
        {"height over 8192", [](VDEC_CHN_ATTR_S& a) { a.u32PicHeight = 8193; }, HI_ERR_VDEC_ILLEGAL_PARAM},
        {"no stream buffer", [](VDEC_CHN_ATTR_S& a) { a.u32StreamBufSize = 0; }, HI_ERR_VDEC_ILLEGAL_PARAM},
        {"no frame buffers", [](VDEC_CHN_ATTR_S& a) { a.u32FrameBufCnt = 0; }, HI_ERR_VDEC_ILLEGAL_PARAM},
        {"17 reference frames", [](VDEC_CHN_ATTR_S& a) { a.stVdecVideoAttr.u32RefFrameNum = 17; },
         HI_ERR_VDEC_ILLEGAL_PARAM},
        {"TMV on without size", [](VDEC_CHN_ATTR_S& a) { a.stVdecVideoAttr.bTemporalMvpEnable = HI_TRUE; },
         HI_ERR_VDEC_ILLEGAL_PARAM},
    };
    for (const Case& c : cases) {
        // A fresh copy for every case, so that one case's bad field does not carry over into the
        // next.
        VDEC_CHN_ATTR_S bad = attr;
        c.change(bad);
        EXPECT_EQ(HI_MPI_VDEC_CreateChn(0, &bad), c.code) << c.what;
    }
    EXPECT_FALSE(mpi_test::vdec_channel(0).exists);

    // The unspoiled attributes are accepted on the same channel id, which shows that the refusals
    // above came from the changed fields and left nothing behind.
    ASSERT_EQ(HI_MPI_VDEC_CreateChn(0, &attr), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VDEC_CreateChn(0, &attr), HI_ERR_VDEC_EXIST);
    ASSERT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    EXPECT_FALSE(mpi_test::vdec_channel(0).exists) << "SYS exit destroys the channels";
    EXPECT_EQ(HI_MPI_VDEC_CreateChn(0, &attr), HI_ERR_VDEC_NOT_READY);
}

TEST_F(Vdec, ChannelReservesFrameAndTmvBuffersAndGivesThemBack) {
    // Five frame buffers and four reference frames. TMV blocks are counted by reference frames,
    // not by frame buffers: 4 + 1 = 5.
    VDEC_CHN_ATTR_S attr = h264_attr(320, 240, 5, 4);
    attr.stVdecVideoAttr.bTemporalMvpEnable = HI_TRUE;
    attr.stVdecVideoAttr.u32TmvBufSize = kTmvBlock;
    ASSERT_EQ(HI_MPI_VDEC_CreateChn(0, &attr), HI_SUCCESS);
    EXPECT_EQ(blocks_in_use(kFrameBlock), 5u);
    EXPECT_EQ(blocks_in_use(kTmvBlock), 5u) << "reference frames + 1";
    EXPECT_EQ(mpi_test::vdec_channel(0).frame_buffers, 5u);

    // Frames would fit (3 of 8 left), TMV not (5 of 10 left, 5 needed + ...).
    attr.u32FrameBufCnt = 3;
    // Five reference frames need 5 + 1 = 6 TMV blocks, and 10 - 5 = 5 are left. The three frame
    // buffers alone would have fitted, so creation fails halfway and has to undo the frame
    // reservation.
    attr.stVdecVideoAttr.u32RefFrameNum = 5;
    EXPECT_EQ(HI_MPI_VDEC_CreateChn(1, &attr), HI_ERR_VDEC_NOMEM);
    EXPECT_EQ(blocks_in_use(kFrameBlock), 5u) << "the frame blocks of the failed channel went back";

    attr.u32FrameBufCnt = 4;
    // With TMV off the frame pool alone decides: 8 - 5 = 3 blocks are left for 4 buffers.
    attr.stVdecVideoAttr.bTemporalMvpEnable = HI_FALSE;
    EXPECT_EQ(HI_MPI_VDEC_CreateChn(1, &attr), HI_ERR_VDEC_NOMEM) << "4 frames, 3 left";
    // The module pools cannot be torn down while channel 0 still holds blocks in them.
    EXPECT_EQ(HI_MPI_VB_ExitModCommPool(VB_UID_VDEC), HI_ERR_VB_BUSY);

    ASSERT_EQ(HI_MPI_VDEC_DestroyChn(0), HI_SUCCESS);
    EXPECT_EQ(blocks_in_use(kFrameBlock), 0u);
    EXPECT_EQ(blocks_in_use(kTmvBlock), 0u);
    // The same attributes that were refused above now fit, since destroying channel 0 freed all 8
    // frame blocks.
    EXPECT_EQ(HI_MPI_VDEC_CreateChn(1, &attr), HI_SUCCESS);
}

TEST_F(Vdec, UserPoolsAreReservedWhenAttached) {
    VDEC_MOD_PARAM_S mod;
    ASSERT_EQ(HI_MPI_VDEC_GetModParam(&mod), HI_SUCCESS);
    EXPECT_EQ(mod.enVdecVBSource, VB_SOURCE_MODULE);
    // The source of the buffers has to be switched before the first channel is created; once one
    // exists, the same call is refused.
    mod.enVdecVBSource = VB_SOURCE_USER;
    ASSERT_EQ(HI_MPI_VDEC_SetModParam(&mod), HI_SUCCESS);

    // Two blocks are one too few for the channel's three frame buffers, while the pool of four is
    // enough. Both have the right block size, so the count alone makes the difference.
    VB_POOL_CONFIG_S small = {kFrameBlock, 2, VB_REMAP_MODE_NONE, {}};
    VB_POOL_CONFIG_S big = {kFrameBlock, 4, VB_REMAP_MODE_NONE, {}};
    const VB_POOL small_pool = HI_MPI_VB_CreatePool(&small), big_pool = HI_MPI_VB_CreatePool(&big);
    ASSERT_NE(small_pool, VB_INVALID_POOLID);

    const VDEC_CHN_ATTR_S attr = h264_attr(320, 240, 3);
    ASSERT_EQ(HI_MPI_VDEC_CreateChn(0, &attr), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VDEC_SetModParam(&mod), HI_ERR_VDEC_NOT_PERM) << "a channel exists";
    EXPECT_EQ(blocks_in_use(kFrameBlock), 0u) << "nothing taken from the module pools";
    EXPECT_EQ(HI_MPI_VDEC_StartRecvStream(0), HI_ERR_VDEC_NOT_PERM) << "no buffers yet";

    // The TMV pool may stay invalid because h264_attr() leaves temporal MVP off.
    VDEC_CHN_POOL_S pools = {small_pool, VB_INVALID_POOLID};
    // A refused attach leaves the channel without buffers but still usable: the attach to the big
    // pool further down succeeds on the same channel.
    EXPECT_EQ(HI_MPI_VDEC_AttachVbPool(0, &pools), HI_ERR_VDEC_NOMEM);
    pools.hPicVbPool = 999;
    EXPECT_EQ(HI_MPI_VDEC_AttachVbPool(0, &pools), HI_ERR_VDEC_ILLEGAL_PARAM);
    pools.hPicVbPool = big_pool;
    ASSERT_EQ(HI_MPI_VDEC_AttachVbPool(0, &pools), HI_SUCCESS);
    EXPECT_EQ(mpi_test::vdec_channel(0).frame_pool, big_pool);
    // Attaching reserves the blocks at once, before any stream arrives, so the pool is already
    // busy here.
    EXPECT_EQ(HI_MPI_VB_DestroyPool(big_pool), HI_ERR_VB_BUSY);
    EXPECT_EQ(HI_MPI_VDEC_StartRecvStream(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VDEC_DetachVbPool(0), HI_ERR_VDEC_NOT_PERM) << "while receiving";
    // Destroying needs no stop first, unlike detaching. It also returns the blocks, without which
    // the pool could not be destroyed on the next line.
    ASSERT_EQ(HI_MPI_VDEC_DestroyChn(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_DestroyPool(big_pool), HI_SUCCESS);
}

TEST_F(Vdec, ChannelParametersAreCheckedAndKept) {
    const VDEC_CHN_ATTR_S attr = h264_attr(320, 240);
    ASSERT_EQ(HI_MPI_VDEC_CreateChn(0, &attr), HI_SUCCESS);
    VDEC_CHN_PARAM_S p;
    ASSERT_EQ(HI_MPI_VDEC_GetChnParam(0, &p), HI_SUCCESS);
    EXPECT_EQ(p.enType, PT_H264);
    p.u32DisplayFrameNum = 4;
    p.stVdecVideoParam.enCompressMode = COMPRESS_MODE_TILE;
    p.stVdecVideoParam.enVideoFormat = VIDEO_FORMAT_TILE_64x16;
    ASSERT_EQ(HI_MPI_VDEC_SetChnParam(0, &p), HI_SUCCESS);
    VDEC_CHN_PARAM_S back;
    ASSERT_EQ(HI_MPI_VDEC_GetChnParam(0, &back), HI_SUCCESS);
    EXPECT_EQ(back.u32DisplayFrameNum, 4u);
    EXPECT_EQ(back.stVdecVideoParam.enVideoFormat, VIDEO_FORMAT_TILE_64x16);

    // Every bad set starts from the parameters just accepted, so a single field is at fault each
    // time.
    VDEC_CHN_PARAM_S bad = p;
    bad.u32DisplayFrameNum = 17;
    EXPECT_EQ(HI_MPI_VDEC_SetChnParam(0, &bad), HI_ERR_VDEC_ILLEGAL_PARAM);
    bad = p;
    // The type is a valid one, but it does not match the H.264 type the channel was created with.
    bad.enType = PT_JPEG;
    EXPECT_EQ(HI_MPI_VDEC_SetChnParam(0, &bad), HI_ERR_VDEC_ILLEGAL_PARAM);
    bad = p;
    bad.stVdecVideoParam.enDecMode = VIDEO_DEC_MODE_BUTT;
    EXPECT_EQ(HI_MPI_VDEC_SetChnParam(0, &bad), HI_ERR_VDEC_ILLEGAL_PARAM);
}

TEST_F(Vdec, SendStreamRefusesWhatCanNeverFitAndWhatComesUnasked) {
    VDEC_CHN_ATTR_S attr = h264_attr(320, 240);
    attr.u32StreamBufSize = 1000;
    ASSERT_EQ(HI_MPI_VDEC_CreateChn(0, &attr), HI_SUCCESS);
    // One unit as large as the whole stream buffer and one a single byte larger. The larger one is
    // sent with an unlimited wait below, so the call would hang if it waited for room instead of
    // refusing.
    const Bytes unit(1000, 0x11), too_big(1001, 0x11);
    EXPECT_EQ(send(0, unit, 0), HI_ERR_VDEC_NOT_PERM) << "not receiving yet";
    ASSERT_EQ(HI_MPI_VDEC_StartRecvStream(0), HI_SUCCESS);
    EXPECT_EQ(send(0, too_big, -1), HI_ERR_VDEC_SIZE_NOT_ENOUGH) << "no wait for what can never fit";

    // Zeroed, so the address is null. With a length of 10 that is a null pointer error; with
    // length 0 the missing end-of-stream flag is the error, since send_end_of_stream() sends an
    // empty packet too and is accepted.
    VDEC_STREAM_S s{};
    s.u32Len = 10;
    EXPECT_EQ(HI_MPI_VDEC_SendStream(0, &s, 0), HI_ERR_VDEC_NULL_PTR);
    s.u32Len = 0;
    EXPECT_EQ(HI_MPI_VDEC_SendStream(0, &s, 0), HI_ERR_VDEC_ILLEGAL_PARAM) << "empty and not the end";
    // -1 waits without limit and 0 does not wait; values below -1 are no valid timeout.
    EXPECT_EQ(send(0, unit, -2), HI_ERR_VDEC_ILLEGAL_PARAM);

    EXPECT_EQ(HI_MPI_VDEC_StopRecvStream(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VDEC_StopRecvStream(0), HI_SUCCESS) << "stopping twice";
    // Even with an unlimited wait, a stopped channel refuses at once.
    EXPECT_EQ(send(0, unit, -1), HI_ERR_VDEC_NOT_PERM);
}

TEST_F(Vdec, FullQueueWaitsAsToldAndStopWakesTheSender) {
    // One frame buffer, nothing bound and nobody taking pictures: the decoder
    // stalls and the queue fills up.
    VDEC_CHN_ATTR_S attr = h264_attr(320, 240, 1);
    attr.u32StreamBufSize = 200 * 1024;
    open(0, attr);
    const std::vector<Bytes> units = split_nal_units(h264_clip(24));
    ASSERT_FALSE(units.empty());
    int refused = 0;
    // Repeats the clip in case one pass does not fill the 200 KiB queue. The break below leaves
    // the inner loop, and the count of refusals then ends this one.
    for (int round = 0; round < 10 && !refused; ++round) {
        for (const Bytes& u : units) {
            // split_nal_units() strips the start codes, so each unit gets one back before it is
            // sent.
            Bytes annexb = {0, 0, 0, 1};
            annexb.insert(annexb.end(), u.begin(), u.end());
            if (send(0, annexb, 0) == HI_ERR_VDEC_BUF_FULL) {
                ++refused;
                break;
            }
        }
    }
    ASSERT_EQ(refused, 1) << "the queue never filled";
    // More than 50 KiB is already queued, and 50 + 150 reaches the 200 KiB limit, so this unit
    // cannot fit as long as the decoder is stalled. The check on the next line secures that
    // condition for both sends below.
    const Bytes unit(150 * 1024, 0);
    EXPECT_GT(status_of(0).u32LeftStreamBytes, 50u * 1024);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(send(0, unit, 60), HI_ERR_VDEC_BUF_FULL);
    // Slightly less than the 60 ms asked for, which leaves slack for the clock and timer.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(55));

    // 1 stands for "has not returned yet"; the sender thread overwrites it with the call's result.
    std::atomic<HI_S32> waited{1};
    std::thread sender([&] { waited = send(0, unit, -1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(waited.load(), 1) << "still waiting for room";
    // Has to come before the join: the sender waits without limit, and nothing else here would
    // make room for it.
    ASSERT_EQ(HI_MPI_VDEC_StopRecvStream(0), HI_SUCCESS);
    sender.join();
    EXPECT_EQ(waited.load(), HI_ERR_VDEC_NOT_PERM);
}

// Two frame buffers serve twelve pictures, so decoding can go on only while pictures are taken and
// released.
TEST_F(Vdec, TakingPicturesMakesRoomAgain) {
    VDEC_CHN_ATTR_S attr = h264_attr(320, 240, 2);
    open(0, attr);
    const Bytes clip = h264_clip(12);
    // Feeds from its own thread, because sending blocks when the queue is full and the loop below
    // is what lets it drain.
    std::thread feeder([&] { send_in_pieces(0, clip, 4000); });
    int taken = 0;
    while (taken < 12) {
        VIDEO_FRAME_INFO_S frame;
        ASSERT_EQ(HI_MPI_VDEC_GetFrame(0, &frame, 5000), HI_SUCCESS) << "after " << taken << " pictures";
        ++taken;
        // The time reference rises by 2 per picture in the order they are handed out. `taken` is
        // already incremented, so the first picture has 2 * (1 - 1) = 0 and the twelfth 22.
        EXPECT_EQ(frame.stVFrame.u32TimeRef, 2u * (taken - 1));
        ASSERT_EQ(HI_MPI_VDEC_ReleaseFrame(0, &frame), HI_SUCCESS);
        EXPECT_EQ(HI_MPI_VDEC_ReleaseFrame(0, &frame), HI_ERR_VDEC_ILLEGAL_PARAM) << "released twice";
    }
    feeder.join();
    VIDEO_FRAME_INFO_S none;
    EXPECT_EQ(HI_MPI_VDEC_GetFrame(0, &none, 0), HI_ERR_VDEC_BUF_EMPTY);
    EXPECT_EQ(HI_MPI_VDEC_GetFrame(0, &none, 20), HI_ERR_VDEC_BUF_EMPTY);
}

TEST_F(Vdec, ClipInArbitraryPiecesDecodesCompletelyDownstream) {
    CountingSink sink;
    // Declared after the sink, so it is destroyed before the sink it refers to.
    mpi_test::StandIn stand_in(HI_ID_VPSS, sink);
    // The source is decoder channel 2 and the target is VPSS group 3, so mixing up the device and
    // channel fields would show in last_sink.
    const MPP_CHN_S src = {HI_ID_VDEC, 0, 2}, dst = {HI_ID_VPSS, 3, 0};
    ASSERT_EQ(HI_MPI_SYS_Bind(&src, &dst), HI_SUCCESS);
    open(2, h264_attr(320, 240, 2));

    const Bytes clip = h264_clip(48);
    const int pictures = count_pictures(split_nal_units(clip));
    // Makes sure the encoder really produced 48 pictures; the counts below rest on it.
    ASSERT_EQ(pictures, 48);
    send_in_pieces(2, clip, 1777);
    // Sending only queues the bytes. The counters are final once no stream is left to decode.
    ASSERT_TRUE(eventually([&] { return status_of(2).u32LeftStreamFrames == 0; }));

    const VDEC_CHN_STATUS_S s = status_of(2);
    EXPECT_EQ(s.u32DecodeStreamFrames, 48u);
    // Rounds up to whole packets: 3555 bytes would give (3555 + 1776) / 1777 = 3, for pieces of
    // 1777, 1777 and 1 bytes.
    EXPECT_EQ(s.u32RecvStreamFrames, (clip.size() + 1776) / 1777) << "the end-of-stream packet carries no data";
    EXPECT_EQ(s.u32LeftStreamBytes, 0u);
    EXPECT_EQ(s.u32LeftPics, 0u) << "bound pictures do not wait";
    EXPECT_EQ(s.stVdecDecErr.s32FormatErr, 0);
    std::lock_guard<std::mutex> l(sink.lock);
    EXPECT_EQ(sink.count, 48);
    EXPECT_TRUE(mpi_test::same_chn(sink.last_sink, dst));
    ASSERT_TRUE(sink.last);
    EXPECT_EQ(sink.last->width, 320u);
    EXPECT_EQ(sink.last->height, 240u);
}

TEST_F(Vdec, GetFrameHandsOutSemiPlanarPicturesInPlatformMemory) {
    // One buffer per picture, so the whole clip can be sent on this thread before the first
    // picture is taken.
    open(0, h264_attr(320, 240, 3));
    send_in_pieces(0, h264_clip(3), 4000);
    for (int i = 0; i < 3; ++i) {
        VIDEO_FRAME_INFO_S frame;
        ASSERT_EQ(HI_MPI_VDEC_GetFrame(0, &frame, 5000), HI_SUCCESS);
        const VIDEO_FRAME_S& f = frame.stVFrame;
        EXPECT_EQ(f.enPixelFormat, PIXEL_FORMAT_YVU_SEMIPLANAR_420);
        EXPECT_EQ(f.enCompressMode, COMPRESS_MODE_NONE);
        EXPECT_EQ(f.u32Width, 320u);
        EXPECT_EQ(f.u32Stride[0], 320u);
        EXPECT_EQ(f.u64PhyAddr[1], f.u64PhyAddr[0] + 320 * 240) << "chroma right after the luma rows";
        // last_picture is the decoder's most recent output, so the comparison waits for the third
        // and last picture of the clip.
        if (i == 2) {
            EXPECT_EQ(status_of(0).u32LeftPics, 0u);
            const auto picture = mpi_test::vdec_channel(0).last_picture;
            ASSERT_TRUE(picture);
            // 115200 bytes: 76800 of luma and 38400 of interleaved chroma at half resolution in
            // both directions.
            const auto* y = static_cast<const uint8_t*>(HI_MPI_SYS_Mmap(f.u64PhyAddr[0], 320 * 240 * 3 / 2));
            ASSERT_NE(y, nullptr);
            const uint8_t* vu = y + 320 * 240;
            // Samples seven rows, from 0 to 222. They are compared row by row because the decoded
            // picture has a stride of its own, while the platform memory is packed at 320.
            for (uint32_t row = 0; row < 240; row += 37) {
                EXPECT_EQ(std::memcmp(y + row * 320, picture->plane[0] + row * picture->stride[0], 320), 0);
            }
            // Samples the first chroma row, where each of the 160 positions holds a V byte
            // followed by a U byte.
            for (uint32_t x = 0; x < 160; x += 13) {
                EXPECT_EQ(vu[2 * x], picture->plane[2][x]) << "V first";
                EXPECT_EQ(vu[2 * x + 1], picture->plane[1][x]);
            }
        }
        // Released after the comparison, since the buffer may be reused for another picture once
        // it is given back.
        ASSERT_EQ(HI_MPI_VDEC_ReleaseFrame(0, &frame), HI_SUCCESS);
    }
}

// Some servers send the parameter sets again before every slice of an IDR
// picture. Each picture still decodes whole, as libavcodec decodes the clip.
TEST_F(Vdec, ParameterSetsBetweenTheSlicesOfAPictureKeepItWhole) {
    picture_digest::DigestSink sink;
    mpi_test::StandIn stand_in(HI_ID_VPSS, sink);
    const MPP_CHN_S src = {HI_ID_VDEC, 0, 1}, dst = {HI_ID_VPSS, 2, 0};
    ASSERT_EQ(HI_MPI_SYS_Bind(&src, &dst), HI_SUCCESS);
    open(1, h264_attr(320, 240, 2));

    // Four slices per picture leave three places inside each IDR picture for repeated sets.
    // Without B pictures none has to be held back for reordering, so every packet can yield its
    // picture at once.
    const Bytes clip = encode_clip(noisy_source(), 12, "-c:v libx264 -preset ultrafast -g 6 -bf 0 "
                                   "-x264-params slices=4:scenecut=0", "h264");
    const std::vector<Bytes> units = split_nal_units(clip);
    Bytes sps, pps;
    for (const Bytes& u : units) {
        // The low five bits of the first byte are the NAL unit type: 7 is a sequence parameter
        // set, 8 a picture parameter set.
        if ((u[0] & 0x1F) == 7 && sps.empty()) sps = u;
        if ((u[0] & 0x1F) == 8 && pps.empty()) pps = u;
    }
    ASSERT_FALSE(sps.empty() || pps.empty());
    int sent = 0;
    for (const auto& au : access_units(units)) {
        Bytes packet;
        const auto append = [&](const Bytes& u) {
            packet.insert(packet.end(), {0, 0, 0, 1});
            packet.insert(packet.end(), u.begin(), u.end());
        };
        for (const Bytes& u : au) {
            // An IDR slice that is not the first of its picture. The slice header begins with
            // first_mb_in_slice in Exp-Golomb code, where 0 is the single bit 1, so a clear top
            // bit means a later slice: 0x88 begins a picture, 0x08 does not.
            if ((u[0] & 0x1F) == 5 && !(u[1] & 0x80)) {
                append(sps);
                append(pps);
            }
            append(u);
        }
        ASSERT_EQ(send(1, packet), HI_SUCCESS);
        ++sent;
        EXPECT_TRUE(eventually([&] { return int(sink.digests().size()) >= sent; }))
            << "a whole access unit is decoded as soon as it is sent";
    }
    ASSERT_EQ(send_end_of_stream(1), HI_SUCCESS);
    ASSERT_TRUE(eventually([&] { return status_of(1).u32LeftStreamFrames == 0; }));

    // The reference comes from the clip without the repeated sets, so equal digests in equal order
    // show that the repeats changed nothing.
    const std::vector<uint64_t> expected = picture_digest::reference_digests(clip);
    ASSERT_EQ(expected.size(), 12u);
    EXPECT_EQ(sink.digests(), expected);
    EXPECT_EQ(status_of(1).stVdecDecErr.s32FormatErr, 0);
}

TEST_F(Vdec, DecodeErrorsAreCounted) {
    const Bytes clip = h264_clip(6);
    struct Case {
        const char* what;
        VDEC_CHN_ATTR_S attr;
        // A pointer to member, so the one loop below can read a different error counter for each
        // case.
        HI_S32 VDEC_DECODE_ERROR_S::*counter;
    } cases[] = {
        {"pictures larger than the channel", h264_attr(160, 120, 2), &VDEC_DECODE_ERROR_S::s32PicSizeErrSet},
        {"more reference frames than the channel has", h264_attr(320, 240, 2, 0), &VDEC_DECODE_ERROR_S::s32RefErrSet},
        {"frame buffers too small", h264_attr(320, 240, 2), &VDEC_DECODE_ERROR_S::s32PicBufSizeErrSet},
    };
    // Room for the luma alone: 76800 bytes, where a 4:2:0 picture of this size needs 115200.
    cases[2].attr.u32FrameBufSize = 320 * 240;
    // Every case gets a new channel, so its counters start at zero. The channels stay open, and
    // with the one for the garbage below, four channels of two buffers use as many buffers as the
    // pool has frame blocks.
    VDEC_CHN chn = 0;
    for (const Case& c : cases) {
        open(chn, c.attr);
        send_in_pieces(chn, clip, 4000);
        ASSERT_TRUE(eventually([&] { return status_of(chn).u32LeftStreamFrames == 0; }));
        const VDEC_CHN_STATUS_S s = status_of(chn);
        // Each of the clip's six pictures fails once, and none is decoded.
        EXPECT_EQ(s.stVdecDecErr.*c.counter, 6) << c.what;
        EXPECT_EQ(s.u32DecodeStreamFrames, 0u) << c.what;
        ++chn;
    }

    // Slices without parameter sets.
    open(chn, h264_attr(320, 240, 2));
    // Two slice units, types 5 and 1, that refer to parameter sets this channel has never
    // received.
    const Bytes garbage = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21, 0xA0, 0, 0, 0, 1, 0x41, 0x9A, 0x12, 0x34};
    ASSERT_EQ(send(chn, garbage), HI_SUCCESS);
    ASSERT_EQ(send_end_of_stream(chn), HI_SUCCESS);
    ASSERT_TRUE(eventually([&] { return status_of(chn).u32LeftStreamFrames == 0; }));
    EXPECT_GT(status_of(chn).stVdecDecErr.s32FormatErr, 0);
}

TEST_F(Vdec, IntraDecodeModeDecodesOnlyKeyPictures) {
    open(0, h264_attr(320, 240, 8));
    VDEC_CHN_PARAM_S p;
    ASSERT_EQ(HI_MPI_VDEC_GetChnParam(0, &p), HI_SUCCESS);
    // Changed after the channel started receiving but before any stream is sent, so the mode
    // applies from the first picture.
    p.stVdecVideoParam.enDecMode = VIDEO_DEC_MODE_I;
    ASSERT_EQ(HI_MPI_VDEC_SetChnParam(0, &p), HI_SUCCESS);
    send_in_pieces(0, h264_clip(36), 4000);  // a key picture every 12
    ASSERT_TRUE(eventually([&] { return status_of(0).u32LeftStreamFrames == 0; }));
    // 36 pictures with a key picture every 12 give pictures 0, 12 and 24. Nobody takes them, and
    // the channel's 8 buffers hold all three.
    EXPECT_EQ(status_of(0).u32DecodeStreamFrames, 3u);
}

TEST_F(Vdec, GetFrameWaitingOnADestroyedChannelReturns) {
    open(0, h264_attr(320, 240));
    std::atomic<HI_S32> got{1};
    std::thread taker([&] {
        VIDEO_FRAME_INFO_S f;
        got = HI_MPI_VDEC_GetFrame(0, &f, -1);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(got.load(), 1);
    ASSERT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    // Would hang if the exit did not wake the taker, whose wait has no time limit.
    taker.join();
    // Waiting, it sees its channel destroyed; a taker that only got there
    // after the exit finds the system stopped. Either way it returns.
    EXPECT_TRUE(got.load() == HI_ERR_VDEC_UNEXIST || got.load() == HI_ERR_VDEC_NOT_READY) << got.load();
}

// A JPEG channel outputs its pictures in the configured pixel format.
TEST_F(Vdec, JpegPicturesComeOutInTheChannelsPixelFormat) {
    const Bytes red = encode_clip("color=c=red:size=64x48", 1, "-c:v mjpeg -q:v 2", "mjpeg");
    ASSERT_FALSE(red.empty());
    // The length of first_pixel decides how many bytes are compared. For the semi-planar format
    // that is the luma byte alone.
    struct Case {
        PIXEL_FORMAT_E format;
        std::vector<uint8_t> first_pixel;  // approximately
    } cases[] = {
        {PIXEL_FORMAT_RGB_888, {0, 0, 254}},        // B, G, R
        {PIXEL_FORMAT_BGR_888, {254, 0, 0}},        // R, G, B
        {PIXEL_FORMAT_ARGB_8888, {0, 0, 254, 0x80}},
        {PIXEL_FORMAT_ABGR_8888, {254, 0, 0, 0x80}},
        {PIXEL_FORMAT_YUV_400, {81}},
        {PIXEL_FORMAT_YVU_SEMIPLANAR_420, {81}},
    };
    VDEC_CHN chn = 0;
    for (const Case& c : cases) {
        VDEC_CHN_ATTR_S attr{};
        attr.enType = PT_JPEG;
        attr.enMode = VIDEO_MODE_FRAME;
        attr.u32PicWidth = 64;
        attr.u32PicHeight = 48;
        attr.u32StreamBufSize = 64 * 1024;
        // Four bytes per pixel, 12288 in all, so the same size serves the formats with alpha as
        // well as the smaller ones.
        attr.u32FrameBufSize = 64 * 48 * 4;
        attr.u32FrameBufCnt = 1;
        open(chn, attr);
        VDEC_CHN_PARAM_S p;
        ASSERT_EQ(HI_MPI_VDEC_GetChnParam(chn, &p), HI_SUCCESS);
        p.stVdecPictureParam.enPixelFormat = c.format;
        // JPEG carries no alpha, so the fourth byte of the ARGB and ABGR pixels comes from this
        // setting.
        p.stVdecPictureParam.u32Alpha = 0x80;
        ASSERT_EQ(HI_MPI_VDEC_SetChnParam(chn, &p), HI_SUCCESS);
        // Sent as a complete frame, so the picture comes out without an end-of-stream packet.
        ASSERT_EQ(send(chn, red), HI_SUCCESS);
        VIDEO_FRAME_INFO_S frame;
        ASSERT_EQ(HI_MPI_VDEC_GetFrame(chn, &frame, 5000), HI_SUCCESS) << c.format;
        EXPECT_EQ(frame.stVFrame.enPixelFormat, c.format);
        const auto* px = static_cast<const uint8_t*>(HI_MPI_SYS_Mmap(frame.stVFrame.u64PhyAddr[0], 4));
        ASSERT_NE(px, nullptr);
        // JPEG and the colour conversion round, so each byte may be off by up to 3.
        for (size_t i = 0; i < c.first_pixel.size(); ++i)
            EXPECT_NEAR(px[i], c.first_pixel[i], 3) << "format " << c.format << " byte " << i;
        ASSERT_EQ(HI_MPI_VDEC_ReleaseFrame(chn, &frame), HI_SUCCESS);
        ++chn;
    }
}

}  // namespace
