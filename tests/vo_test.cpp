// The VO unit: device, layer and window state rules, pause and resume, and
// the compositor's picture.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "hi_vo.h"
#include "mpi_test_scaler.h"
#include "mpi_test_vo.h"
#include "output_fixture.h"

namespace {

using output_test::colour_at;
using output_test::OutputTest;
using output_test::rect_has;
using output_test::Rgb;
using output_test::start_window;

HI_S32 vo_err(int n) { return HI_DEF_ERR(HI_ID_VO, n); }

class Vo : public OutputTest {
protected:
    void show(VO_CHN chn, Rgb c, uint32_t w = 640, uint32_t h = 360) {
        mpi_test::inject_into({HI_ID_VO, 0, chn}, mpi_test::solid(w, h, c.r, c.g, c.b));
    }
};

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

TEST_F(Vo, DeviceLayerAndWindowComeUpInOrder) {
    VO_PUB_ATTR_S pub{};
    pub.enIntfType = VO_INTF_HDMI;
    pub.enIntfSync = VO_OUTPUT_1080P30;
    EXPECT_EQ(HI_MPI_VO_Enable(0), vo_err(HI_ERRNO_NOT_CONFIG));
    EXPECT_EQ(HI_MPI_VO_SetPubAttr(6, &pub), vo_err(HI_ERRNO_INVALID_DEVID));
    pub.enIntfSync = VO_OUTPUT_USER;
    EXPECT_EQ(HI_MPI_VO_SetPubAttr(0, &pub), vo_err(HI_ERRNO_NOT_SUPPORT));
    pub.enIntfSync = VO_OUTPUT_1080P30;
    ASSERT_EQ(HI_MPI_VO_SetPubAttr(0, &pub), HI_SUCCESS);

    VO_VIDEO_LAYER_ATTR_S layer{};
    layer.stDispRect = {0, 0, 1920, 1080};
    layer.stImageSize = {1920, 1080};
    layer.u32DispFrmRt = 30;
    layer.enPixFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    EXPECT_EQ(HI_MPI_VO_SetVideoLayerAttr(0, &layer), vo_err(HI_ERRNO_NOT_PERM)) << "device first";
    ASSERT_EQ(HI_MPI_VO_Enable(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VO_SetPubAttr(0, &pub), vo_err(HI_ERRNO_NOT_PERM)) << "not while enabled";
    EXPECT_TRUE(mpi_test::vo_device(0).compositor_running);

    VO_CHN_ATTR_S win{};
    win.stRect = {0, 0, 960, 540};
    EXPECT_EQ(HI_MPI_VO_SetChnAttr(0, 0, &win), vo_err(HI_ERRNO_NOT_CONFIG)) << "layer attributes first";
    layer.stDispRect.u32Width = 3840;
    EXPECT_EQ(HI_MPI_VO_SetVideoLayerAttr(0, &layer), vo_err(HI_ERRNO_ILLEGAL_PARAM)) << "wider than the timing";
    layer.stDispRect.u32Width = 1920;
    ASSERT_EQ(HI_MPI_VO_SetVideoLayerAttr(0, &layer), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_SetChnAttr(0, 0, &win), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VO_EnableChn(0, 0), vo_err(HI_ERRNO_NOT_PERM)) << "layer enabled first";
    ASSERT_EQ(HI_MPI_VO_EnableVideoLayer(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VO_SetDisplayBufLen(0, 3), vo_err(HI_ERRNO_NOT_PERM)) << "only before the layer is enabled";
    ASSERT_EQ(HI_MPI_VO_EnableChn(0, 0), HI_SUCCESS);
    win.stRect = {960, 540, 962, 540};
    EXPECT_EQ(HI_MPI_VO_SetChnAttr(0, 1, &win), vo_err(HI_ERRNO_ILLEGAL_PARAM)) << "past the layer's image";
    EXPECT_EQ(HI_MPI_VO_EnableChn(0, 65), vo_err(HI_ERRNO_INVALID_CHNID));

    // Disabling the device takes its layer and windows down with it.
    ASSERT_EQ(HI_MPI_VO_Disable(0), HI_SUCCESS);
    EXPECT_FALSE(mpi_test::vo_layer(0).enabled);
    EXPECT_FALSE(mpi_test::vo_window(0, 0).enabled);
    EXPECT_FALSE(mpi_test::vo_device(0).compositor_running);
    EXPECT_EQ(HI_MPI_VO_Disable(0), HI_SUCCESS) << "disabling twice is harmless";
}

TEST_F(Vo, ComposesBackgroundAndScaledWindowsByPriority) {
    output_test::start_device_and_layer();
    start_window(0, {0, 0, 960, 540});
    start_window(1, {480, 270, 960, 540}, 1);  // overlaps window 0, drawn above it
    start_window(2, {960, 540, 960, 540});     // enabled, no picture yet
    show(0, kRed, 1920, 1080);
    show(1, kGreen, 320, 180);
    const auto frame = mpi_test::vo_compose_now(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 1920u);
    EXPECT_EQ(frame->height, 1080u);
    EXPECT_TRUE(colour_at(frame, 100, 100, kRed));
    EXPECT_TRUE(rect_has(frame, {480, 270, 960, 540}, kGreen));
    EXPECT_TRUE(colour_at(frame, 1800, 1000, kBlue)) << "a window without a picture shows the background";
    EXPECT_TRUE(colour_at(frame, 1800, 100, kBlue));
    EXPECT_TRUE(colour_at(mpi_test::vo_capture(0), 100, 100, kRed)) << "the latest frame, by the clock or on demand";
}

// A picture with detail in both directions, so that every filter tap counts.
mpi_test::PictureRef detailed(uint32_t width, uint32_t height) {
    return mpi_test::make_picture(width, height, [](mpi_test::ImageView& v) {
        for (uint32_t y = 0; y < v.height; ++y)
            for (uint32_t x = 0; x < v.width; ++x) v.plane[0][y * v.stride[0] + x] = uint8_t((x * 7 + y * 13) ^ (x / 3));
        for (int p = 1; p < 3; ++p)
            for (uint32_t y = 0; y < v.chroma_height(); ++y)
                for (uint32_t x = 0; x < v.chroma_width(); ++x)
                    v.plane[p][y * v.stride[p] + x] = uint8_t(x * 5 + y * (p + 2));
    });
}

// Whether `frame` shows, in `rect`, exactly `picture` scaled to the rectangle.
bool shows_scaled(const mpi_test::PictureRef& frame, const RECT_S& rect, const mpi_test::PictureRef& picture) {
    mpi_test::Scaler scaler;
    const mpi_test::PictureRef want = scaler.scaled(picture, rect.u32Width, rect.u32Height);
    for (int p = 0; p < 3; ++p) {
        const uint32_t shift = p ? 1 : 0;
        for (uint32_t y = 0; y < want->height >> shift; ++y) {
            const uint8_t* got = frame->plane[p] + size_t((uint32_t(rect.s32Y) >> shift) + y) * frame->stride[p] +
                                 (uint32_t(rect.s32X) >> shift);
            if (std::memcmp(got, want->plane[p] + size_t(y) * want->stride[p], want->width >> shift) != 0) return false;
        }
    }
    return true;
}

// A window of at most a quarter of its picture's pixels holds the picture
// scaled to it as it arrives, and draws that; any other is scaled when
// composed. Either way the frame shows the same pixels, also for a window
// resized after its picture came.
TEST_F(Vo, PicturesMuchLargerThanTheirWindowAreFittedOnArrival) {
    output_test::start_device_and_layer();
    const RECT_S small{0, 0, 384, 216}, large{384, 0, 960, 540}, grown{0, 540, 768, 432};
    start_window(0, small);
    start_window(1, large);
    const mpi_test::PictureRef picture = detailed(1280, 720);
    mpi_test::inject_into({HI_ID_VO, 0, 0}, picture);
    mpi_test::inject_into({HI_ID_VO, 0, 1}, picture);

    const mpi_test::VoWindowState fitted = mpi_test::vo_window(0, 0);
    EXPECT_EQ(fitted.latest, picture) << "the window holds the picture as it came, too";
    ASSERT_TRUE(fitted.fitted) << "scaled when it arrived";
    EXPECT_EQ(fitted.fitted->width, 384u);
    EXPECT_EQ(fitted.fitted->height, 216u);
    EXPECT_FALSE(mpi_test::vo_window(0, 1).fitted) << "more than a quarter of the picture: scaled when composed";

    const auto frame = mpi_test::vo_compose_now(0);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(shows_scaled(frame, small, picture));
    EXPECT_TRUE(shows_scaled(frame, large, picture));

    // Resized, the window draws the picture as it came, scaled anew.
    VO_CHN_ATTR_S attr{0, grown, HI_FALSE};
    ASSERT_EQ(HI_MPI_VO_SetChnAttr(0, 0, &attr), HI_SUCCESS);
    EXPECT_TRUE(shows_scaled(mpi_test::vo_compose_now(0), grown, picture));
}

TEST_F(Vo, PausedWindowHoldsItsPictureUntilResumed) {
    output_test::start_device_and_layer();
    start_window(3, {0, 0, 1920, 1080});
    EXPECT_EQ(HI_MPI_VO_PauseChn(0, 4), vo_err(HI_ERRNO_NOT_PERM)) << "a window that is not enabled";
    show(3, kRed);
    ASSERT_EQ(HI_MPI_VO_PauseChn(0, 3), HI_SUCCESS);
    show(3, kGreen);
    EXPECT_TRUE(colour_at(mpi_test::vo_compose_now(0), 960, 540, kRed));
    EXPECT_TRUE(mpi_test::vo_window(0, 3).paused);
    ASSERT_EQ(HI_MPI_VO_ResumeChn(0, 3), HI_SUCCESS);
    EXPECT_TRUE(colour_at(mpi_test::vo_compose_now(0), 960, 540, kRed)) << "resuming keeps the held picture";
    show(3, kGreen);
    EXPECT_TRUE(colour_at(mpi_test::vo_compose_now(0), 960, 540, kGreen));

    ASSERT_EQ(HI_MPI_VO_DisableChn(0, 3), HI_SUCCESS);
    EXPECT_TRUE(colour_at(mpi_test::vo_compose_now(0), 960, 540, kBlue)) << "a disabled window shows nothing";
    ASSERT_EQ(HI_MPI_VO_EnableChn(0, 3), HI_SUCCESS);
    EXPECT_FALSE(mpi_test::vo_window(0, 3).latest) << "re-enabled windows start empty";
}

// After a new binding a window shows the new source's latest picture, or the
// background until that source's first picture: never the one before's.
TEST_F(Vo, WindowShowsOnlyPicturesOfTheSourceBoundToIt) {
    output_test::start_device_and_layer();
    start_window(0, {0, 0, 1920, 1080});
    const MPP_CHN_S shown{HI_ID_VPSS, 1, 0}, silent{HI_ID_VPSS, 2, 0}, window{HI_ID_VO, 0, 0};
    mpi_test::inject_from(shown, mpi_test::solid(640, 360, kRed.r, kRed.g, kRed.b));
    ASSERT_EQ(HI_MPI_SYS_Bind(&shown, &window), HI_SUCCESS);
    EXPECT_TRUE(colour_at(mpi_test::vo_compose_now(0), 960, 540, kRed));

    ASSERT_EQ(HI_MPI_SYS_UnBind(&shown, &window), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Bind(&silent, &window), HI_SUCCESS);
    EXPECT_TRUE(colour_at(mpi_test::vo_compose_now(0), 960, 540, kBlue)) << "the new source has sent nothing yet";
    mpi_test::inject_from(silent, mpi_test::solid(640, 360, kGreen.r, kGreen.g, kGreen.b));
    EXPECT_TRUE(colour_at(mpi_test::vo_compose_now(0), 960, 540, kGreen));

    ASSERT_EQ(HI_MPI_VO_PauseChn(0, 0), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_UnBind(&silent, &window), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Bind(&shown, &window), HI_SUCCESS);
    EXPECT_TRUE(colour_at(mpi_test::vo_compose_now(0), 960, 540, kRed))
        << "a paused window holds the latest picture of its new source";
}

TEST_F(Vo, LayerImageIsShownInItsDisplayRectangle) {
    VO_PUB_ATTR_S pub{};
    pub.u32BgColor = 0xFFFFFF;
    pub.enIntfType = VO_INTF_HDMI;
    pub.enIntfSync = VO_OUTPUT_1080P30;
    ASSERT_EQ(HI_MPI_VO_SetPubAttr(0, &pub), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_Enable(0), HI_SUCCESS);
    VO_VIDEO_LAYER_ATTR_S layer{};
    layer.stDispRect = {960, 540, 960, 540};  // the bottom-right quarter ...
    layer.stImageSize = {1920, 1080};         // ... shows a full-size image
    layer.u32DispFrmRt = 30;
    layer.enPixFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    ASSERT_EQ(HI_MPI_VO_SetVideoLayerAttr(0, &layer), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_EnableVideoLayer(0), HI_SUCCESS);
    start_window(0, {0, 0, 960, 1080});
    show(0, kRed);
    const auto frame = mpi_test::vo_compose_now(0);
    EXPECT_TRUE(rect_has(frame, {960, 540, 480, 540}, kRed));
    EXPECT_TRUE(colour_at(frame, 1500, 800, kWhite));
    EXPECT_TRUE(colour_at(frame, 900, 800, kWhite));
}

TEST_F(Vo, ClockComposesAtTheTimingsRate) {
    output_test::start_device_and_layer(VO_OUTPUT_1080P60);
    start_window(0, {0, 0, 1920, 1080});
    show(0, kGreen);
    // The first frame may have been begun before the picture arrived; the
    // second one was begun after.
    ASSERT_TRUE(mpi_test::vo_wait_frame(0, 2000));
    const auto frame = mpi_test::vo_wait_frame(0, 2000);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(colour_at(frame, 10, 10, kGreen));
    ASSERT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    EXPECT_FALSE(mpi_test::vo_device(0).compositor_running) << "SYS exit stops the clock";
    EXPECT_FALSE(mpi_test::vo_capture(0));
    EXPECT_EQ(HI_MPI_VO_Enable(0), vo_err(HI_ERRNO_NOT_READY));
}

TEST_F(Vo, WindowFeedsAWindowBoundToIt) {
    output_test::start_device_and_layer();
    start_window(0, {0, 0, 960, 1080});
    start_window(1, {960, 0, 960, 1080});
    const MPP_CHN_S src{HI_ID_VO, 0, 0}, dst{HI_ID_VO, 0, 1};
    ASSERT_EQ(HI_MPI_SYS_Bind(&src, &dst), HI_SUCCESS);
    show(0, kRed);
    EXPECT_TRUE(colour_at(mpi_test::vo_compose_now(0), 1400, 500, kRed));
}

}  // namespace

namespace {

// Pictures a window receives between two output frames, and the grey level
// of the picture that each frame must show after them. `at_ms` gives each
// arrival's time after the frame before; without it, all arrive just before
// the frame.
struct PlayoutStep {
    std::vector<int> arrive;
    int shown;
    std::vector<int> at_ms = {};
};

// The output's frame period at 30 frames a second.
constexpr int64_t kFramePeriodUs = 1'000'000 / 30;

class WindowPlayout : public output_test::HeldClockTest {
protected:
    void SetUp() override {
        output_test::HeldClockTest::SetUp();
        mpi_test::virtual_clock(mpi_test::ClockUnit::vo, true);
    }
    void TearDown() override {
        output_test::HeldClockTest::TearDown();
        mpi_test::virtual_clock(mpi_test::ClockUnit::vo, false);
    }

    // Plays the steps into window 0, one frame period each on the output's
    // clock, and returns the grey level shown in each frame.
    std::vector<int> play(const std::vector<PlayoutStep>& steps) {
        std::vector<int> shown;
        for (const PlayoutStep& s : steps) {
            int64_t elapsed_us = 0;
            for (size_t k = 0; k < s.arrive.size(); ++k) {
                const int64_t at_us = k < s.at_ms.size() ? s.at_ms[k] * 1000 : kFramePeriodUs;
                mpi_test::advance_clock(mpi_test::ClockUnit::vo, at_us - elapsed_us);
                elapsed_us = at_us;
                const auto g = uint8_t(s.arrive[k]);
                mpi_test::inject_into({HI_ID_VO, 0, 0}, mpi_test::solid(640, 360, g, g, g));
            }
            mpi_test::advance_clock(mpi_test::ClockUnit::vo, kFramePeriodUs - elapsed_us);
            const auto frame = mpi_test::vo_compose_now(0);
            shown.push_back(frame ? frame->at(960, 540).y : -1);
        }
        return shown;
    }
    static std::vector<int> expected(const std::vector<PlayoutStep>& steps) {
        std::vector<int> out;
        for (const PlayoutStep& s : steps) {
            const uint8_t g = uint8_t(s.shown);
            out.push_back(mpi_test::rgb_to_yuv(g, g, g).y);
        }
        return out;
    }
};

// A picture that comes late, then arrives with the next one: the window
// shows them one behind until `frames` frames after the late one, then skips
// to the newest. Every picture arrives `at_ms` after the frame before (33:
// just before its frame), the late one `late_at_ms` after the frame it missed.
std::vector<PlayoutStep> one_late_picture(int frames, int at_ms, int late_at_ms) {
    std::vector<PlayoutStep> steps = {{{10}, 10, {at_ms}}, {{}, 10}, {{20, 30}, 20, {late_at_ms, at_ms}}};
    for (int f = 4; f <= frames + 1; ++f) steps.push_back({{10 * f}, 10 * (f - 1), {at_ms}});
    steps.push_back({{10 * (frames + 2)}, 10 * (frames + 2), {at_ms}});
    steps.push_back({{10 * (frames + 3)}, 10 * (frames + 3), {at_ms}});
    return steps;
}

// A source at the output's rate whose pictures arrive around their frame:
// picture p (1, 2, ...) arrives offsets[p - 1] ms from the moment of frame p,
// before it (0 or less: 33 + offset ms after the frame before) or after it
// (1 to 3: that many ms after it, so that it waits for frame p + 1). Each
// frame must show the pictures in order, each at the first frame it can
// without two in one frame: none lost, none shown later than that.
std::vector<PlayoutStep> around_the_frames(const std::vector<int>& offsets) {
    const int count = int(offsets.size());
    std::vector<PlayoutStep> steps(size_t(count) + 1);
    int last_frame = 0, shown = 0;
    std::vector<int> shown_at(size_t(count) + 2, 0);  // picture shown by each frame
    for (int p = 1; p <= count; ++p) {
        const int offset = offsets[size_t(p - 1)];
        const int arrives_by = offset <= 0 ? p : p + 1;
        PlayoutStep& step = steps[size_t(arrives_by - 1)];
        step.arrive.push_back(10 * (p % 25) + 10);
        step.at_ms.push_back(offset <= 0 ? 33 + offset : offset);
        last_frame = std::max(arrives_by, last_frame + 1);
        if (last_frame <= count + 1) shown_at[size_t(last_frame)] = p;
    }
    for (int f = 1; f <= count + 1; ++f) {
        if (shown_at[size_t(f)] != 0) shown = shown_at[size_t(f)];
        steps[size_t(f - 1)].shown = 10 * (shown % 25) + 10;
    }
    return steps;
}

// `count` offsets from `lo` to `hi` ms, spread as a pseudo-random sequence
// (the same on every run), the first one `lo`.
std::vector<int> jitter(int count, int lo, int hi) {
    std::vector<int> offsets = {lo};
    uint32_t x = 12345;
    while (int(offsets.size()) < count) {
        x = x * 1103515245u + 12345u;
        offsets.push_back(lo + int((x >> 16) % uint32_t(hi - lo + 1)));
    }
    return offsets;
}

// Pictures 2 ms before their frame, one in `every` 1 ms after it.
std::vector<int> late_now_and_then(int count, int every) {
    std::vector<int> offsets;
    for (int p = 1; p <= count; ++p) offsets.push_back(p % every == 0 ? 1 : -2);
    return offsets;
}

// Pictures 6 ms before their frames (clear of them), but picture `before`
// 2 ms before its frame and picture `late` 1 ms after it.
std::vector<int> near_twice(int count, int before, int late) {
    std::vector<int> offsets(size_t(count), -6);
    offsets[size_t(before - 1)] = -2;
    offsets[size_t(late - 1)] = 1;
    return offsets;
}

// A source twice as fast as the output: two pictures (greys 10, 20, 30, ...)
// between each two frames, `at_ms` after the frame before; frame k shows `shown[k]`.
std::vector<PlayoutStep> twice_as_fast(const std::vector<int>& at_ms, const std::vector<int>& shown) {
    std::vector<PlayoutStep> steps;
    for (size_t k = 0; k < shown.size(); ++k) steps.push_back({{20 * int(k) + 10, 20 * int(k) + 20}, shown[k], at_ms});
    return steps;
}

// Ten pictures of a source keeping pace (greys 10 to 100), each `at_ms`
// after a frame, then `then`.
std::vector<PlayoutStep> after_steady(int at_ms, std::vector<PlayoutStep> then) {
    std::vector<PlayoutStep> steps;
    for (int p = 1; p <= 10; ++p) steps.push_back({{10 * p}, 10 * p, {at_ms}});
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

// The same source's next picture (110) is late, 1 ms after its frame, then
// one comes a frame again (120, 130, ...): what each frame shows from the
// late picture on is `shown_after`.
std::vector<PlayoutStep> late_after_steady(int at_ms, std::vector<int> shown_after) {
    std::vector<PlayoutStep> then = {{{}, 100}, {{110, 120}, shown_after[0], {1, at_ms}}};
    for (size_t k = 1; k < shown_after.size(); ++k) then.push_back({{120 + 10 * int(k)}, shown_after[k], {at_ms}});
    return after_steady(at_ms, then);
}

// `count` bursts of two pictures, both 5 ms after a frame, every second frame.
std::vector<PlayoutStep> bursts_of_two(int count) {
    std::vector<PlayoutStep> steps;
    for (int b = 0; b < count; ++b) {
        steps.push_back({{10 * (2 * b + 1), 10 * (2 * b + 2)}, 10 * (2 * b + 1), {5, 5}});
        steps.push_back({{}, 10 * (2 * b + 2)});
    }
    return steps;
}

// A decoder hands out pictures in bursts when its source sends them so (a
// picture and the B pictures before it, back to back): the window shows
// every one of them, one per output frame, and a steady source its newest.
// A backlog of one is kept for ten frames unless it runs empty, or skipped at
// once when it follows ten frames that each showed a new picture and its
// picture came well before the frame; one of two or more that does not shrink
// for two frames is skipped.
TEST_F(WindowPlayout, EveryPictureOfABurstIsShownOnePerFrame) {
    const struct {
        const char* what;
        std::vector<PlayoutStep> steps;
    } cases[] = {
        {"steady: each frame the newest", {{{20}, 20}, {{40}, 40}, {{60}, 60}, {{}, 60}}},
        {"bursts of three", {{{20, 40, 60}, 20}, {{}, 40}, {{}, 60}, {{80, 100, 120}, 80}, {{}, 100}, {{}, 120}}},
        {"a burst longer than the display buffer is shown whole",
         {{{20, 40, 60, 80, 100}, 20}, {{}, 40}, {{}, 60}, {{}, 80}, {{}, 100}}},
        {"a burst split by a frame is shown whole", {{{20, 40}, 20}, {{60, 80}, 40}, {{}, 60}, {{}, 80}}},
        {"the next burst arriving before the last is shown",
         {{{10, 20, 30}, 10}, {{}, 20}, {{40, 50, 60}, 30}, {{}, 40}, {{}, 50}, {{}, 60}}},
        {"pictures that keep coming late flow one a frame",
         {{{10}, 10}, {{}, 10}, {{20, 30}, 20}, {{40}, 30}, {{}, 40}, {{50, 60}, 50}, {{70}, 60}, {{}, 70}}},
        {"a picture late on its own, of a source clear of the frames, leaves a lag for ten frames",
         one_late_picture(10, 20, 20)},
        {"a picture that just missed its frame, of a source arriving just before the frames, leaves a lag "
         "until none has for three hundred frames",
         one_late_picture(310, 33, 1)},
        {"a decoder catching up after a stall is skipped to its newest",
         {{{10, 20, 30, 40}, 10, {20, 20, 20, 20}}, {{50}, 50, {20}}, {{60}, 60, {20}}}},
        {"a decoder catching up after a stall, its pictures around the frames, is skipped to one behind",
         {{{10}, 10, {32}}, {{20, 30, 40, 50}, 20, {1, 30, 31, 32}}, {{60}, 50, {32}}, {{70}, 60, {32}}, {{80}, 70, {32}}}},
        {"a source twice as fast is skipped ahead every third frame",
         twice_as_fast({8, 25}, {10, 20, 60, 70, 80, 120})},
        {"a source twice as fast, its pictures around the frames, is skipped to its newest from the second time on",
         twice_as_fast({1, 32}, {10, 20, 50, 60, 100, 110, 120, 160})},
        {"of a burst longer than the eight a window holds, the oldest go",
         {{{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 30}, {{}, 40}, {{}, 50}}},
        // Times: milliseconds after the frame before, of a 33 ms frame period.
        {"a late picture of a source well ahead of the frames leaves no lag",
         late_after_steady(20, {120, 130, 140})},
        {"after a late picture, pictures 3 ms before the frames keep one behind", late_after_steady(30, {110, 120, 130})},
        {"a source not yet keeping pace for ten frames keeps one behind",
         {{{10}, 10, {10}}, {{}, 10}, {{20, 30}, 20, {1, 10}}, {{40}, 30, {10}}}},
        {"a burst arriving early is shown whole", {{{20, 40}, 20, {5, 5}}, {{}, 40}, {{60}, 60, {5}}}},
        {"bursts of two arriving early are shown whole however long they go on", bursts_of_two(12)},
        {"a burst spread over a third of a frame is shown whole",
         {{{20, 40, 60}, 20, {5, 15, 25}}, {{}, 40}, {{}, 60}, {{80}, 80, {5}}}},
        {"pictures 3 ms around their frames are all shown, none later than it must",
         around_the_frames(jitter(300, -3, 3))},
        {"pictures mostly just before their frames are all shown", around_the_frames(jitter(300, -3, 1))},
        {"pictures mostly just after their frames are all shown", around_the_frames(jitter(300, -1, 3))},
        {"pictures just before their frames, one in twenty-five late, are all shown",
         around_the_frames(late_now_and_then(300, 25))},
        {"pictures a little before their frames, one of them long ago just before it and one just after, are all "
         "shown",
         around_the_frames(near_twice(80, 5, 45))},
    };
    output_test::start_device_and_layer();
    for (const auto& c : cases) {
        output_test::start_window(0, {0, 0, 1920, 1080});
        EXPECT_EQ(play(c.steps), expected(c.steps)) << c.what;
        ASSERT_EQ(HI_MPI_VO_DisableChn(0, 0), HI_SUCCESS);
    }
}

}  // namespace

namespace {

// Frames are drawn into memories that earlier frames used; only the windows
// whose picture changed are drawn again. Every frame must still show each
// window's current picture, whichever memory it is drawn in.
TEST_F(WindowPlayout, EveryFrameShowsEachWindowsCurrentPicture) {
    output_test::start_device_and_layer();
    const RECT_S rects[3] = {{0, 0, 640, 360}, {640, 0, 640, 360}, {0, 360, 640, 360}};
    for (int w = 0; w < 3; ++w) output_test::start_window(w, rects[w]);
    const MPP_CHN_S silent{HI_ID_VPSS, 5, 0}, window2{HI_ID_VO, 0, 2};
    // Per frame: the grey each window receives (-1: nothing new), and for
    // window 2 a grey of -2: it is bound to a source that has sent nothing.
    const std::vector<std::array<int, 3>> steps = {
        {10, 20, 30}, {40, -1, -1}, {-1, 50, -1}, {-1, -1, -1}, {60, -1, 70}, {-1, -1, -2}, {80, 90, -1}, {-1, -1, -1},
    };
    int grey[3] = {-1, -1, -1};
    std::deque<mpi_test::PictureRef> held;  // frames still being written out elsewhere
    for (size_t f = 0; f < steps.size(); ++f) {
        for (int w = 0; w < 3; ++w) {
            const int g = steps[f][w];
            if (g >= 0) {
                mpi_test::inject_into({HI_ID_VO, 0, w}, mpi_test::solid(320, 180, uint8_t(g), uint8_t(g), uint8_t(g)));
                grey[w] = g;
            } else if (g == -2) {
                ASSERT_EQ(HI_MPI_SYS_Bind(&silent, &window2), HI_SUCCESS);
                grey[w] = -1;
            }
        }
        const mpi_test::PictureRef frame = mpi_test::vo_compose_now(0);
        ASSERT_TRUE(frame);
        for (int w = 0; w < 3; ++w) {
            const uint8_t g = uint8_t(grey[w]);
            const Rgb expected = grey[w] < 0 ? kBlue : Rgb{g, g, g};
            EXPECT_TRUE(colour_at(frame, uint32_t(rects[w].s32X) + 320, uint32_t(rects[w].s32Y) + 180, expected))
                << "frame " << f << ", window " << w;
        }
        held.push_back(frame);
        if (held.size() > 2) held.pop_front();
    }
}

}  // namespace

namespace {

// Every job of every round runs once, and a round returns only when all of
// its jobs have returned: rounds of 0 to 11 jobs, some slower than others.
TEST(DrawCrew, RunsEveryJobOnceBeforeItsRoundReturns) {
    mpi_test::DrawCrew crew(2);
    for (int round = 0; round < 400; ++round) {
        const size_t count = size_t(round % 12);
        std::vector<std::atomic<int>> runs(count);
        crew.run(count, [&](size_t k) {
            if (k % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
            runs[k].fetch_add(1);
        });
        for (size_t k = 0; k < count; ++k) ASSERT_EQ(runs[k].load(), 1) << "round " << round << ", job " << k;
    }
}

// The jobs of a round run side by side: each of three waits until all three
// have begun, which one thread alone could never see.
TEST(DrawCrew, RunsTheJobsOfARoundSideBySide) {
    mpi_test::DrawCrew crew(2);
    std::mutex lock;
    std::condition_variable begun;
    int started = 0;
    bool all_began = true;
    crew.run(3, [&](size_t) {
        std::unique_lock<std::mutex> l(lock);
        ++started;
        begun.notify_all();
        if (!begun.wait_for(l, std::chrono::seconds(20), [&] { return started == 3; })) all_began = false;
    });
    EXPECT_TRUE(all_began);
    EXPECT_EQ(started, 3);
}

}  // namespace
