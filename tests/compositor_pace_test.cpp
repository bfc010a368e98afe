// The compositor keeps its pace: one frame for every frame period of its
// schedule, also after a late wake, and its pictures in reused memory.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "mpi_test.h"
#include "mpi_test_vo.h"
#include "output_fixture.h"

namespace {

using output_test::HeldClockTest;
using output_test::OutputTest;
using mpi_test::PictureRef;

// 1080p30: one frame period, less a third of a microsecond.
constexpr int64_t kPeriodUs = 1'000'000 / 30;

// Waits until the device has handed out `count` frames; false after 5 s.
bool wait_for_frames(uint64_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mpi_test::vo_device(0).frames < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class VirtualClockTest : public OutputTest {
protected:
    void SetUp() override {
        mpi_test::vo_virtual_clock(true);
        OutputTest::SetUp();
    }
    void TearDown() override {
        OutputTest::TearDown();
        mpi_test::vo_virtual_clock(false);
    }
};

TEST_F(VirtualClockTest, ALateWakeHandsOutEveryMissedFrameInSequence) {
    output_test::start_device_and_layer();
    output_test::start_window(0, {0, 0, 960, 540});
    mpi_test::inject_into({HI_ID_VO, 0, 0}, mpi_test::solid(320, 240, 255, 0, 0));
    ASSERT_TRUE(wait_for_frames(1)) << "the first frame is due at the start";

    struct Step {
        const char* what;
        int64_t advance_us;
        uint64_t frames;        // handed out in all, after the step ...
        uint64_t compositions;  // ... composed anew: one a wake
    };
    const Step steps[] = {
        {"half a period: nothing new is due", kPeriodUs / 2, 1, 1},
        {"the rest of the period: the next frame", kPeriodUs - kPeriodUs / 2 + 1, 2, 2},
        {"a wake five periods late: the five missed frames", 5 * (kPeriodUs + 1), 7, 3},
        {"a wake half a second late", 15 * (kPeriodUs + 1), 22, 4},
        {"back on time", kPeriodUs + 1, 23, 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        mpi_test::vo_advance_clock(step.advance_us);
        ASSERT_TRUE(wait_for_frames(step.frames));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing more follows
        EXPECT_EQ(mpi_test::vo_device(0).frames, step.frames);
        EXPECT_EQ(mpi_test::vo_device(0).compositions, step.compositions);
        const PictureRef latest = mpi_test::vo_capture(0);
        ASSERT_TRUE(latest);
        EXPECT_EQ(latest->pts, (step.frames - 1) * 1'000'000 / 30) << "time stamps keep the frame pace";
        // The first frame may predate the window; every later one shows it.
        if (step.frames > 1) {
            EXPECT_TRUE(output_test::colour_at(latest, 100, 100, {255, 0, 0}));
        }
    }
}

// A mosaic: one window of a quarter of the picture and nine small ones, whose
// pictures are scaled to them as they arrive.
TEST_F(HeldClockTest, PicturesAreMadeInReusedMemory) {
    output_test::start_device_and_layer();
    constexpr int kWindows = 10;
    output_test::start_window(0, {0, 0, 960, 540});
    for (int w = 1; w < kWindows; ++w)
        output_test::start_window(w, {((w - 1) % 5) * 384, 540 + ((w - 1) / 5) * 216, 384, 216});
    const PictureRef source = mpi_test::solid(1280, 720, 0, 255, 0);
    constexpr int kFrames = 30;
    const auto frame_of_new_pictures = [&] {
        // A new picture in every window, as a decoder delivers them.
        for (int w = 0; w < kWindows; ++w)
            mpi_test::inject_into({HI_ID_VO, 0, w}, std::make_shared<mpi_test::Picture>(*source));
        return mpi_test::vo_compose_now(0);
    };
    // Warm up: the first pictures of each size are made fresh.
    for (int f = 0; f < 4; ++f) ASSERT_TRUE(frame_of_new_pictures());
    const auto before = mpi_test::picture_pool_stats();
    std::set<const void*> memories;
    for (int f = 0; f < kFrames; ++f) {
        const PictureRef frame = frame_of_new_pictures();
        ASSERT_TRUE(output_test::colour_at(frame, 1000, 600, {0, 255, 0}));
        ASSERT_TRUE(output_test::colour_at(frame, 100, 100, {0, 255, 0}));
        memories.insert(frame->plane[0]);
    }
    const auto after = mpi_test::picture_pool_stats();
    EXPECT_EQ(after.allocated, before.allocated) << "no fresh memory once warm";
    EXPECT_LE(memories.size(), 3u) << "the frames take turns in a few memories";
}

}  // namespace
