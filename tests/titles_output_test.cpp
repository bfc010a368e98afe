// The titles on the composed HDMI picture: the 9+1 layout with every window
// showing a grey picture, its ten titles drawn as the pipeline build draws them.
#include "hi_vo.h"
#include "sample_comm_vo.h"
#include "titles_fixture.h"
#include "mpi_test_vo.h"

namespace {

// Composes the output with a flat grey picture in each of the ten windows, so that whatever
// differs from the grey comes from a title. SetUp starts the output, fills the windows and then
// draws the titles; the tests compare the composed frame with the bitmaps in pGOsdLog, pixel by
// pixel or by colour. The table gives each window's place in the 1920x1080 frame, indexed by
// window number: 0 to 4 along the bottom, 5 to 8 up the right side, 9 the large one.
const RECT_S kWindows[10] = {{0, 864, 384, 216},    {384, 864, 384, 216},  {768, 864, 384, 216},
                             {1152, 864, 384, 216}, {1536, 864, 384, 216}, {1536, 648, 384, 216},
                             {1536, 432, 384, 216}, {1536, 216, 384, 216}, {1536, 0, 384, 216},
                             {0, 0, 1536, 864}};
constexpr uint8_t kGrey = 128;

class TitlesOnOutput : public TitleTest {
protected:
    void SetUp() override {
        TitleTest::SetUp();
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(SAMPLE_COMM_VO_GetDefConfig(&cfg_), HI_SUCCESS);
        cfg_.enPicSize = PIC_1080P;
        cfg_.enVoMode = VO_MODE_9_1;  // the switcher's running layout
        ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&cfg_), HI_SUCCESS);
        for (int w = 0; w < 10; ++w)
            mpi_test::inject_into({HI_ID_VO, 0, w},
                                  mpi_test::solid(kWindows[w].u32Width, kWindows[w].u32Height, kGrey, kGrey, kGrey));
        for (int w = 0; w <= 8; ++w) QV_OSD_Init(w, 9, 190 + w, 0);
        QV_OSD_Init(9, 10, 199, 0);
        ::testing::internal::GetCapturedStdout();
        grey_ = mpi_test::rgb_to_yuv(kGrey, kGrey, kGrey);
    }
    void TearDown() override {
        ::testing::internal::CaptureStdout();
        // The output is stopped while the platform still runs; the base class resets the platform
        // afterwards.
        SAMPLE_COMM_VO_StopVO(&cfg_);
        ::testing::internal::GetCapturedStdout();
        TitleTest::TearDown();
    }

    // The title bitmap pixel over frame pixel (x, y), if a title lies there.
    static const HI_U16* title_pixel_at(int x, int y) {
        // Needs all ten title records, which SetUp has drawn. Frame pixel (1540, 650), for
        // example, is (4, 2) in window 5, so the result is bitmap element 2 * nWidth + 4, if the
        // title reaches that far.
        for (int w = 0; w < 10; ++w) {
            const OsdLogo* logo = pGOsdLog[w];
            const int bx = x - kWindows[w].s32X, by = y - kWindows[w].s32Y;
            if (bx >= 0 && by >= 0 && bx < logo->nWidth && by < logo->nHeight) return &logo->pBitmap[by * logo->nWidth + bx];
        }
        return nullptr;
    }

    SAMPLE_VO_CONFIG_S cfg_{};
    mpi_test::Yuv grey_{};
};

TEST_F(TitlesOnOutput, EachTitleLiesAtItsWindowsTopLeftAndNowhereElse) {
    const auto frame = mpi_test::vo_compose_now(0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 1920u);
    size_t drawn = 0;
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            const HI_U16* p = title_pixel_at(x, y);
            // A title covers a rectangle, but only pixels with the top bit set may alter the
            // picture; the clear ones must let the grey through.
            const bool text_or_edge = p && (*p & 0x8000);
            const bool changed = frame->at(x, y).y != grey_.y;
            ASSERT_EQ(changed, text_or_edge) << "at (" << x << ", " << y << ")";
            drawn += changed;
        }
    }
    // Without this bound, titles with no set pixel would pass too, as both sides of the comparison
    // would be false everywhere.
    EXPECT_GT(drawn, 10u * 200u) << "every title shows";
}

TEST_F(TitlesOnOutput, TheTitleUnderTheCursorTurnsRed) {
    // White text blends half into the grey: brighter, and without colour.
    auto frame = mpi_test::vo_compose_now(0);
    // Holds frame by reference and looks the title up on each call, so after the cursor move the
    // same lambda samples the new picture and the new bitmap. Window origins are even, so steps of
    // two keep the blocks aligned with the frame's 2x2 chroma blocks.
    auto text_samples = [&](int window, HI_U16 colour) {
        std::vector<mpi_test::Yuv> out;
        const OsdLogo* logo = pGOsdLog[window];
        // Pixels whose whole 2x2 block is text, so chroma is the text's alone.
        for (int by = 0; by + 1 < logo->nHeight; by += 2)
            for (int bx = 0; bx + 1 < logo->nWidth; bx += 2) {
                const HI_U16* p = logo->pBitmap + by * logo->nWidth + bx;
                if (p[0] == colour && p[1] == colour && p[logo->nWidth] == colour && p[logo->nWidth + 1] == colour)
                    out.push_back(frame->at(kWindows[window].s32X + bx, kWindows[window].s32Y + by));
            }
        return out;
    };
    auto white = text_samples(7, 0xFFFF);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(white.empty());
    for (const auto& s : white) {
        EXPECT_GT(s.y, grey_.y + 40);
        EXPECT_NEAR(s.v, 128, 3);
        EXPECT_NEAR(s.u, 128, 3);
    }

    // The cursor moves onto window 7.
    ::testing::internal::CaptureStdout();
    QV_OSD_Destory1(7, 0, 0);
    QV_OSD_Init(7, 9, 197, 1);
    ::testing::internal::GetCapturedStdout();
    frame = mpi_test::vo_compose_now(0);
    // 0xFC00 is the top bit and the five bits below it, the red of a 1-5-5-5 pixel; red pulls V
    // above the neutral 128 and U below it.
    auto red = text_samples(7, 0xFC00);
    ASSERT_FALSE(red.empty());
    for (const auto& s : red) {
        EXPECT_GT(s.v, 128 + 40) << "red";
        EXPECT_LT(s.u, 128);
    }
    EXPECT_FALSE(text_samples(8, 0xFFFF).empty()) << "its neighbour stays white";
    for (const auto& s : text_samples(8, 0xFFFF)) EXPECT_NEAR(s.v, 128, 3);
}

}  // namespace
