// Shared set-up of the output family's tests: a running media system, and
// helpers to read colours off composed pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hi_sys.h"
#include "hi_vo.h"
#include "hi_vb.h"
#include "mpi_test.h"
#include "mpi_test_vo.h"

namespace output_test {

using mpi_test::PictureRef;
using mpi_test::Yuv;

inline void start_system() { ASSERT_TRUE(mpi_test::start_system()); }

// Device 0 (an HDMI output) at a 1920x1080 timing with the background colour
// (0xRRGGBB), and layer 0 covering it.
inline void start_device_and_layer(VO_INTF_SYNC_E sync = VO_OUTPUT_1080P30, HI_U32 background = 0x0000FF) {
    VO_PUB_ATTR_S pub{};
    pub.u32BgColor = background;
    pub.enIntfType = VO_INTF_HDMI;
    pub.enIntfSync = sync;
    ASSERT_EQ(HI_MPI_VO_SetPubAttr(0, &pub), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_Enable(0), HI_SUCCESS);
    VO_VIDEO_LAYER_ATTR_S layer{{0, 0, 1920, 1080}, {1920, 1080}, 30, PIXEL_FORMAT_YVU_SEMIPLANAR_420,
                                HI_FALSE, HI_FALSE, DYNAMIC_RANGE_SDR8};
    ASSERT_EQ(HI_MPI_VO_SetVideoLayerAttr(0, &layer), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_EnableVideoLayer(0), HI_SUCCESS);
}

// Sets up and enables a window of layer 0.
inline void start_window(VO_CHN chn, RECT_S rect, HI_U32 priority = 0) {
    VO_CHN_ATTR_S a{priority, rect, HI_FALSE};
    ASSERT_EQ(HI_MPI_VO_SetChnAttr(0, chn, &a), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_EnableChn(0, chn), HI_SUCCESS);
}

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::reset_platform();
        start_system();
    }
    void TearDown() override { mpi_test::reset_platform(); }
};

// The same with the frame clocks held: only the frames a test composes exist.
class HeldClockTest : public OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        mpi_test::vo_hold_clock(true);
    }
    void TearDown() override {
        OutputTest::TearDown();
        mpi_test::vo_hold_clock(false);
    }
};

struct Rgb {
    uint8_t r, g, b;
};

inline Yuv yuv(Rgb c) { return mpi_test::rgb_to_yuv(c.r, c.g, c.b); }

// True when the picture's pixel at (x, y) has the colour, within `tolerance`
// on each component.
inline ::testing::AssertionResult colour_at(const PictureRef& p, uint32_t x, uint32_t y, Rgb expected,
                                            int tolerance = 2) {
    if (!p) return ::testing::AssertionFailure() << "no picture";
    if (x >= p->width || y >= p->height) return ::testing::AssertionFailure() << "outside the picture";
    const Yuv got = p->at(x, y), want = yuv(expected);
    if (std::abs(got.y - want.y) <= tolerance && std::abs(got.u - want.u) <= tolerance &&
        std::abs(got.v - want.v) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") YUV " << int(got.y) << "/" << int(got.u)
                                         << "/" << int(got.v) << ", expected " << int(want.y) << "/"
                                         << int(want.u) << "/" << int(want.v);
}

// The centre and the four edges (two pixels in) of a rectangle have the colour.
inline ::testing::AssertionResult rect_has(const PictureRef& p, const RECT_S& r, Rgb c) {
    const uint32_t x0 = uint32_t(r.s32X), y0 = uint32_t(r.s32Y);
    const uint32_t x1 = x0 + r.u32Width - 3, y1 = y0 + r.u32Height - 3, cx = x0 + r.u32Width / 2,
                   cy = y0 + r.u32Height / 2;
    const uint32_t points[5][2] = {{cx, cy}, {x0 + 2, cy}, {x1, cy}, {cx, y0 + 2}, {cx, y1}};
    for (const auto& pt : points) {
        auto r2 = colour_at(p, pt[0], pt[1], c);
        if (!r2) return r2;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace output_test
