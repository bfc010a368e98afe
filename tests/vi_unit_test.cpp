// The VI unit of the host model: ordering rules of devices, pipes and
// channels, the pictures an enabled channel produces, and raw pipe frames.
// The input's frame clock runs in virtual time, moved by the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "hi_vi.h"
#include "vi_test_support.h"

namespace {

// Gives each test attributes that devices, pipes and channels accept as they stand, and a started
// system with no input set up yet. Tests either change a copy of an attribute set to provoke an
// error, or call start_input() for a whole running input and then move its clock with produce().
class ViUnit : public vi_test::ViFixture {
protected:
    void SetUp() override {
        // Made virtual before the system starts, so that an input a test enables later never runs
        // on real time.
        mpi_test::virtual_clock(mpi_test::ClockUnit::vi, true);
        ViFixture::SetUp();
        vi_test::start_system();
        dev_.enIntfMode = VI_MODE_BT1120_STANDARD;
        dev_.enScanMode = VI_SCAN_PROGRESSIVE;
        dev_.stSize = {1920, 1080};
        pipe_.u32MaxW = 1920;
        pipe_.u32MaxH = 1080;
        pipe_.enPixFmt = PIXEL_FORMAT_YVU_SEMIPLANAR_422;
        pipe_.stFrameRate = {-1, -1};
        chn_.stSize = {1920, 1080};
        chn_.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
        chn_.stFrameRate = {-1, -1};
    }

    // Device 0 feeding pipe `pipe`, started, with channel 0 set and enabled.
    void start_input(VI_PIPE pipe) {
        // The order matters: the device takes attributes only while disabled, and a binding only
        // once enabled. OrderingRules checks both refusals. A failed ASSERT leaves only this
        // helper, not the test that called it.
        ASSERT_EQ(HI_MPI_VI_SetDevAttr(0, &dev_), 0);
        ASSERT_EQ(HI_MPI_VI_EnableDev(0), 0);
        VI_DEV_BIND_PIPE_S bind{1, {pipe}};
        ASSERT_EQ(HI_MPI_VI_SetDevBindPipe(0, &bind), 0);
        ASSERT_EQ(HI_MPI_VI_CreatePipe(pipe, &pipe_), 0);
        ASSERT_EQ(HI_MPI_VI_StartPipe(pipe), 0);
        ASSERT_EQ(HI_MPI_VI_SetChnAttr(pipe, 0, &chn_), 0);
        ASSERT_EQ(HI_MPI_VI_EnableChn(pipe, 0), 0);
    }

    // The platform is reset while the clock is still virtual; only then does real time come back
    // for later tests.
    void TearDown() override {
        ViFixture::TearDown();
        mpi_test::virtual_clock(mpi_test::ClockUnit::vi, false);
    }

    // Moves the input's clock a frame period at a time until channel 0 of
    // `pipe` has produced `count` pictures; false if it stops producing.
    static bool produce(VI_PIPE pipe, uint32_t count) {
        // `count` is the channel's total, not a number of further pictures: produce(2, 3) followed
        // by produce(2, 5) adds two at most.
        while (mpi_test::vi_chn(pipe, 0).pictures < count) {
            const uint32_t now = mpi_test::vi_chn(pipe, 0).pictures;
            // The clock counts microseconds. 1000000 / 30 is cut to 33333, just short of a period,
            // so one is added and each step of 33334 covers a full frame. Waiting for the picture
            // after each step keeps the worker thread abreast of the clock.
            mpi_test::advance_clock(mpi_test::ClockUnit::vi, 1000000 / 30 + 1);
            if (!mpi_test::vi_wait_pictures(pipe, 0, now + 1, 20000)) return false;
        }
        return true;
    }

    VI_DEV_ATTR_S dev_{};
    VI_PIPE_ATTR_S pipe_{};
    VI_CHN_ATTR_S chn_{};
};

TEST_F(ViUnit, OrderingRules) {
    VI_DEV_BIND_PIPE_S bind{1, {0}};
    EXPECT_EQ(HI_MPI_VI_EnableDev(0), HI_ERR_VI_FAILED_NOTCONFIG);
    EXPECT_EQ(HI_MPI_VI_SetDevAttr(8, &dev_), HI_ERR_VI_INVALID_DEVID);
    ASSERT_EQ(HI_MPI_VI_SetDevAttr(0, &dev_), 0);
    EXPECT_EQ(HI_MPI_VI_SetDevBindPipe(0, &bind), HI_ERR_VI_NOT_PERM) << "bind after enable";
    ASSERT_EQ(HI_MPI_VI_EnableDev(0), 0);
    EXPECT_EQ(HI_MPI_VI_SetDevAttr(0, &dev_), HI_ERR_VI_NOT_PERM) << "attributes of an enabled device";
    // The device is enabled by now, so the pipe listed twice is what gets this binding refused.
    VI_DEV_BIND_PIPE_S twice{2, {1, 1}};
    EXPECT_EQ(HI_MPI_VI_SetDevBindPipe(0, &twice), HI_ERR_VI_INVALID_PARA);
    ASSERT_EQ(HI_MPI_VI_SetDevBindPipe(0, &bind), 0);

    // Binding pipe 0 to the device did not create it, so it cannot be started yet.
    EXPECT_EQ(HI_MPI_VI_StartPipe(0), HI_ERR_VI_UNEXIST);
    VI_PIPE_ATTR_S bad = pipe_;
    bad.enPixFmt = PIXEL_FORMAT_ARGB_1555;
    EXPECT_EQ(HI_MPI_VI_CreatePipe(0, &bad), HI_ERR_VI_INVALID_PARA);
    ASSERT_EQ(HI_MPI_VI_CreatePipe(0, &pipe_), 0);
    EXPECT_EQ(HI_MPI_VI_CreatePipe(0, &pipe_), HI_ERR_VI_EXIST);
    EXPECT_EQ(HI_MPI_VI_EnableChn(0, 0), HI_ERR_VI_FAILED_NOTCONFIG);
    // 3840 exceeds the 1920 of u32MaxW that pipe 0 was created with.
    VI_CHN_ATTR_S big = chn_;
    big.stSize.u32Width = 3840;
    EXPECT_EQ(HI_MPI_VI_SetChnAttr(0, 0, &big), HI_ERR_VI_INVALID_PARA) << "larger than the pipe";
    EXPECT_EQ(HI_MPI_VI_SetChnAttr(0, 9, &chn_), HI_ERR_VI_INVALID_CHNID);
    ASSERT_EQ(HI_MPI_VI_SetChnAttr(0, 0, &chn_), 0);
    ASSERT_EQ(HI_MPI_VI_StartPipe(0), 0);
    ASSERT_EQ(HI_MPI_VI_EnableChn(0, 0), 0);

    // Taking down runs in reverse. A pipe can be destroyed only when it is stopped and its channel
    // disabled, two conditions tested one at a time, and the device stays busy while its pipe
    // runs.
    EXPECT_EQ(HI_MPI_VI_DestroyPipe(0), HI_ERR_VI_BUSY) << "started";
    EXPECT_EQ(HI_MPI_VI_DisableDev(0), HI_ERR_VI_BUSY) << "its pipe runs";
    ASSERT_EQ(HI_MPI_VI_StopPipe(0), 0);
    EXPECT_EQ(HI_MPI_VI_DestroyPipe(0), HI_ERR_VI_BUSY) << "channel enabled";
    ASSERT_EQ(HI_MPI_VI_DisableChn(0, 0), 0);
    ASSERT_EQ(HI_MPI_VI_DestroyPipe(0), 0);
    ASSERT_EQ(HI_MPI_VI_DisableDev(0), 0);
    EXPECT_TRUE(mpi_test::vi_idle());

    // The reset also ends the system, so calls that succeeded above now report that it is not
    // ready.
    mpi_test::reset_platform();
    EXPECT_EQ(HI_MPI_VI_SetDevAttr(0, &dev_), HI_ERR_VI_SYS_NOTREADY);
    EXPECT_EQ(HI_MPI_VI_CreatePipe(0, &pipe_), HI_ERR_VI_SYS_NOTREADY);
}

TEST_F(ViUnit, EnabledChannelProducesTheMovingTestPattern) {
    start_input(2);
    ASSERT_TRUE(produce(2, 3));
    mpi_test::PictureRef a = mpi_test::vi_last_picture(2, 0);
    ASSERT_TRUE(produce(2, 5));
    mpi_test::PictureRef b = mpi_test::vi_last_picture(2, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, 1920u);
    EXPECT_EQ(a->height, 1080u);
    // The time reference advances by two per frame, so it is even, and half of it is the frame
    // number that the block's position is computed from below.
    EXPECT_GT(b->time_ref, a->time_ref);
    EXPECT_EQ(b->time_ref % 2, 0u);
    // Colour bars across the top: sample the middle of each bar.
    for (int i = 0; i < 7; ++i) {
        uint8_t rgb[3];
        mpi_test::vi_test_pattern_bar_rgb(i, rgb);
        const mpi_test::Yuv want = mpi_test::rgb_to_yuv(rgb[0], rgb[1], rgb[2]);
        // Seven bars share the width, so bar i has its middle at (2i + 1) / 14 of it: x = 137 for
        // bar 0 and 1782 for bar 6.
        const mpi_test::Yuv got = a->at(uint32_t(1920 * (2 * i + 1) / 14), 300);
        EXPECT_EQ(got.y, want.y) << "bar " << i;
        EXPECT_EQ(got.u, want.u) << "bar " << i;
    }
    // The block moves between frames.
    const RECT_S ra = mpi_test::vi_test_pattern_block(1920, 1080, a->time_ref / 2);
    const RECT_S rb = mpi_test::vi_test_pattern_block(1920, 1080, b->time_ref / 2);
    EXPECT_NE(ra.s32X, rb.s32X);
    EXPECT_EQ(a->at(uint32_t(ra.s32X + 4), uint32_t(ra.s32Y + 4)).y, 235);
    // Looks in the later picture at the point 4 pixels inside the block's old corner. It is still
    // covered only if the new left edge is no further right: from an old edge at 100, a new one at
    // 104 covers the point and one at 105 does not.
    EXPECT_EQ(b->at(uint32_t(ra.s32X + 4), uint32_t(ra.s32Y + 4)).y == 235, rb.s32X <= ra.s32X + 4);

    // Disabling joins the worker: no picture after it.
    ASSERT_EQ(HI_MPI_VI_DisableChn(2, 0), 0);
    EXPECT_FALSE(mpi_test::vi_chn(2, 0).enabled);
    EXPECT_EQ(mpi_test::vi_last_picture(2, 0), nullptr);
}

// Compares row by row, since the two pictures may have different strides and bytes past the width
// do not count. Chroma sizes round up, so 642x362 has planes of 321x181. Both pictures must have
// the size of `a`.
bool same_pixels(const mpi_test::Picture& a, const mpi_test::Picture& b) {
    for (int p = 0; p < 3; ++p) {
        const uint32_t w = p ? (a.width + 1) / 2 : a.width, h = p ? (a.height + 1) / 2 : a.height;
        for (uint32_t y = 0; y < h; ++y)
            if (std::memcmp(a.plane[p] + size_t(y) * a.stride[p], b.plane[p] + size_t(y) * b.stride[p], w)) return false;
    }
    return true;
}

// An input's frames are made in memory that earlier frames let go, some of
// them held a while as the output's queue holds them: each shows exactly
// what a frame made afresh shows.
TEST(ViTestPattern, FramesInReusedMemoryMatchFramesMadeAfresh) {
    // The second size gives chroma planes with an odd width and height.
    for (const SIZE_S size : {SIZE_S{1920, 1080}, SIZE_S{642, 362}}) {
        mpi_test::TestPatternFrames frames;
        std::vector<mpi_test::PictureRef> held;
        std::set<const uint8_t*> memories;
        for (uint32_t f = 0; f < 60; ++f) {
            const mpi_test::PictureRef made = frames.make(size.u32Width, size.u32Height, f, f);
            const mpi_test::PictureRef fresh = mpi_test::make_vi_test_pattern(size.u32Width, size.u32Height, f, f);
            ASSERT_TRUE(same_pixels(*made, *fresh)) << size.u32Width << "x" << size.u32Height << " frame " << f;
            EXPECT_EQ(made->time_ref, 2 * f);
            // Frames 3, 10, 17 and so on are held, two at a time: holding 17 lets go of 3. Memory
            // thus comes free out of order, while a held frame's memory must not be drawn over.
            if (f % 7 == 3) held.push_back(made);
            if (held.size() > 2) held.erase(held.begin());
            // The luma plane's address stands for the memory: 60 frames may use no more than six.
            memories.insert(made->plane[0]);
        }
        EXPECT_LE(memories.size(), 6u) << "memory let go is used again";
    }
}

TEST_F(ViUnit, NoPicturesWithoutAStartedPipeOnAnEnabledDevice) {
    start_input(0);
    ASSERT_TRUE(mpi_test::vi_wait_pictures(0, 0, 1, 20000)) << "the first picture comes at once";
    ASSERT_EQ(HI_MPI_VI_StopPipe(0), 0);
    const uint32_t before = mpi_test::vi_chn(0, 0).pictures;
    // Five frame periods pass on the virtual clock, then the real sleep gives a worker thread time
    // to deliver any picture it would wrongly make.
    mpi_test::advance_clock(mpi_test::ClockUnit::vi, 5 * (1000000 / 30 + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(mpi_test::vi_chn(0, 0).pictures, before) << "a stopped pipe produces nothing";
}

TEST_F(ViUnit, SysExitJoinsWorkersAndForgetsEverything) {
    // The input is left running on purpose: the exit itself has to stop it.
    start_input(1);
    ASSERT_TRUE(mpi_test::vi_wait_pictures(1, 0, 1, 20000)) << "the first picture comes at once";
    ASSERT_EQ(HI_MPI_SYS_Exit(), 0);
    EXPECT_TRUE(mpi_test::vi_idle());
    EXPECT_FALSE(mpi_test::vi_chn(1, 0).enabled);
    EXPECT_EQ(HI_MPI_VI_DisableChn(1, 0), HI_ERR_VI_SYS_NOTREADY);
}

TEST_F(ViUnit, RawFramesWaitQueueAndRelease) {
    pipe_.enPixFmt = PIXEL_FORMAT_RGB_BAYER_12BPP;
    ASSERT_EQ(HI_MPI_VI_CreatePipe(5, &pipe_), 0);
    VIDEO_FRAME_INFO_S f;
    // With a time of 0 an empty queue is reported at once; with a positive time the call waits and
    // reports a timeout instead. The check on the wait allows 5 ms of slack.
    EXPECT_EQ(HI_MPI_VI_GetPipeFrame(5, &f, 0), HI_ERR_VI_BUF_EMPTY);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(HI_MPI_VI_GetPipeFrame(5, &f, 50), HI_ERR_VI_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(45));
    EXPECT_EQ(HI_MPI_VI_GetPipeFrame(6, &f, 0), HI_ERR_VI_UNEXIST);

    mpi_test::RawFrame raw;
    raw.width = 8;
    raw.height = 2;
    raw.stride = 16;
    raw.format = PIXEL_FORMAT_RGB_BAYER_12BPP;
    raw.time_ref = 42;
    raw.data.assign(32, 0);
    // Every byte differs, so a shifted or partial copy shows up in the comparison below.
    for (size_t i = 0; i < raw.data.size(); ++i) raw.data[i] = uint8_t(i);
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(mpi_test::vi_queue_pipe_frame(5, raw), 0);
    });
    ASSERT_EQ(HI_MPI_VI_GetPipeFrame(5, &f, 2000), 0) << "a waiting take gets the frame queued later";
    // The thread reads `raw` by reference, so it must have ended before `raw` is changed further
    // down.
    later.join();
    EXPECT_EQ(f.stVFrame.u32Width, 8u);
    EXPECT_EQ(f.stVFrame.u32Stride[0], 16u);
    EXPECT_EQ(f.stVFrame.u32TimeRef, 42u);
    EXPECT_EQ(mpi_test::vi_pipe(5).frames_taken, 1u);
    auto* p = static_cast<uint8_t*>(HI_MPI_SYS_Mmap(f.stVFrame.u64PhyAddr[0], 32));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, raw.data.data(), 32), 0);
    EXPECT_EQ(HI_MPI_SYS_Munmap(p, 32), 0);
    EXPECT_EQ(HI_MPI_SYS_Munmap(p, 32), HI_ERR_SYS_ILLEGAL_PARAM) << "unmapped once only";
    // The pipe may go while a frame taken from it is out. The frame can still be released under
    // the old pipe number, but only once.
    EXPECT_EQ(HI_MPI_VI_DestroyPipe(5), 0);
    EXPECT_FALSE(mpi_test::vi_idle()) << "a taken frame is still out";
    EXPECT_EQ(HI_MPI_VI_ReleasePipeFrame(5, &f), 0);
    EXPECT_EQ(HI_MPI_VI_ReleasePipeFrame(5, &f), HI_ERR_VI_INVALID_PARA);
    EXPECT_TRUE(mpi_test::vi_idle());

    raw.stride = 8;  // 8 pixels of 12 bits need 12 bytes
    ASSERT_EQ(HI_MPI_VI_CreatePipe(5, &pipe_), 0);
    EXPECT_EQ(mpi_test::vi_queue_pipe_frame(5, raw), HI_ERR_VI_INVALID_PARA);
    VI_CMP_PARAM_S cmp;
    ASSERT_EQ(HI_MPI_VI_GetPipeCmpParam(5, &cmp), 0);
    const VI_CMP_PARAM_S expected = mpi_test::vi_pipe_cmp_param(5);
    EXPECT_EQ(std::memcmp(&cmp, &expected, sizeof cmp), 0);
    EXPECT_EQ(HI_MPI_VI_GetPipeCmpParam(6, &cmp), HI_ERR_VI_UNEXIST);
}

TEST_F(ViUnit, WaitingTakeEndsWhenThePipeGoes) {
    ASSERT_EQ(HI_MPI_VI_CreatePipe(3, &pipe_), 0);
    std::thread destroyer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        HI_MPI_VI_DestroyPipe(3);
    });
    VIDEO_FRAME_INFO_S f;
    // -1 waits without limit, so only the pipe's destruction ends this call. Should the pipe go
    // before the wait begins, the result is the same.
    EXPECT_EQ(HI_MPI_VI_GetPipeFrame(3, &f, -1), HI_ERR_VI_UNEXIST);
    destroyer.join();
}

}  // namespace
