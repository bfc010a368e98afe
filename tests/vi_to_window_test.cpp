// The local input on the switcher's road: pictures of VI pipe 0, channel 0
// pass VPSS group 0 and appear in output window 0, seen in a composed picture.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mpi_test_vo.h"
#include "output_fixture.h"
#include "sample_comm_vo.h"
#include "sample_comm_vpss.h"
#include "vi_test_support.h"

namespace {

using output_test::colour_at;
using output_test::Rgb;

class InputToWindow : public vi_test::ViFixture {
protected:
    void SetUp() override {
        ViFixture::SetUp();
        vi_test::start_system();
    }
};

TEST_F(InputToWindow, ColourBarsOfTheLocalInputFillWindowZero) {
    SAMPLE_VI_CONFIG_S vi = vi_test::running_config();
    ASSERT_EQ(SAMPLE_COMM_VI_SetParam(&vi), 0);
    ASSERT_EQ(SAMPLE_COMM_VI_StartVi(&vi), 0);

    VPSS_GRP_ATTR_S grp{};
    grp.u32MaxW = 1920;
    grp.u32MaxH = 1080;
    grp.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    grp.stFrameRate = {-1, -1};
    VPSS_CHN_ATTR_S chn[4]{};
    chn[0].enChnMode = VPSS_CHN_MODE_AUTO;
    chn[0].u32Width = 1920;
    chn[0].u32Height = 1080;
    chn[0].enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    chn[0].enCompressMode = COMPRESS_MODE_SEG;
    chn[0].stFrameRate = {-1, -1};
    const HI_S32 enable[4] = {1, 0, 0, 0};
    ASSERT_EQ(SAMPLE_COMM_VPSS_Start(0, enable, &grp, chn), 0);
    SAMPLE_VO_CONFIG_S vo{};
    ASSERT_EQ(SAMPLE_COMM_VO_GetDefConfig(&vo), 0);
    vo.enPicSize = PIC_1080P;
    vo.enVoMode = VO_MODE_9_1;  // the switcher's running layout
    ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&vo), 0);
    ASSERT_EQ(SAMPLE_COMM_VI_Bind_VPSS(0, 0, 0), 0);
    ASSERT_EQ(SAMPLE_COMM_VPSS_Bind_VO(0, 0, 0, 0), 0);

    // Wait for two pictures of the input to have reached the window.
    mpi_test::PictureRef first;
    for (int i = 0; i < 400; ++i) {
        const mpi_test::VoWindowState w = mpi_test::vo_window(0, 0);
        if (w.latest && !first) first = w.latest;
        if (w.latest && first && w.latest != first) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(first) << "no picture reached window 0";
    const mpi_test::PictureRef picture = mpi_test::vo_compose_now(0);
    ASSERT_TRUE(picture);
    const RECT_S r = mpi_test::vo_window(0, 0).attr.stRect;
    ASSERT_GT(r.u32Width, 0u);
    for (int i = 0; i < 7; ++i) {
        uint8_t rgb[3];
        mpi_test::vi_test_pattern_bar_rgb(i, rgb);
        const uint32_t x = uint32_t(r.s32X) + r.u32Width * uint32_t(2 * i + 1) / 14;
        const uint32_t y = uint32_t(r.s32Y) + r.u32Height / 3;
        EXPECT_TRUE(colour_at(picture, x, y, Rgb{rgb[0], rgb[1], rgb[2]}, 6)) << "bar " << i;
    }
    // Below the bars the input is black apart from its moving block, so some of
    // the band is black.
    int black = 0;
    for (uint32_t x = 4; x < r.u32Width; x += 16)
        black += colour_at(picture, uint32_t(r.s32X) + x, uint32_t(r.s32Y) + r.u32Height * 5 / 6, Rgb{0, 0, 0}, 6);
    EXPECT_GT(black, 0);
    EXPECT_TRUE(mpi_test::vi_chn(0, 0).enabled);
}

}  // namespace
