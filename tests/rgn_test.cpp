// The RGN unit of the host model: regions, attachment to output windows,
// display attributes, bitmaps, and their blending into the output picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "hi_region.h"
#include "hi_vb.h"
#include "hi_vo.h"
#include "output_fixture.h"
#include "mpi_test.h"
#include "mpi_test_rgn.h"

namespace {

using mpi_test::Image;
using mpi_test::WindowPlacement;
using mpi_test::Yuv;

// Starts from attributes that Create accepts as they stand, so a test can spoil one field at a
// time. The background 0x40 has bit 15 clear: pixels no bitmap covers are blended with the
// background alpha.
RGN_ATTR_S overlay(HI_U32 w, HI_U32 h) {
    RGN_ATTR_S a{};
    a.enType = OVERLAYEX_RGN;
    a.unAttr.stOverlayEx.enPixelFmt = PIXEL_FORMAT_ARGB_1555;
    a.unAttr.stOverlayEx.u32BgColor = 0x40;
    a.unAttr.stOverlayEx.stSize = {w, h};
    a.unAttr.stOverlayEx.u32CanvasNum = 2;
    return a;
}

// With the defaults a pixel with bit 15 set replaces the picture and one without it leaves the
// picture alone. The point counts from the window's top-left corner, not the picture's.
RGN_CHN_ATTR_S shown_at(HI_S32 x, HI_S32 y, HI_U32 fg = 255, HI_U32 bg = 0, HI_U32 layer = 0) {
    RGN_CHN_ATTR_S a{};
    a.bShow = HI_TRUE;
    a.enType = OVERLAYEX_RGN;
    a.unChnAttr.stOverlayExChn = {{x, y}, fg, bg, layer};
    return a;
}

// The middle number is what paint matches with the first number of a WindowPlacement; windows made
// here are all on 0.
MPP_CHN_S window(int w) { return {HI_ID_VO, 0, w}; }

class Rgn : public ::testing::Test {
protected:
    // The reset comes first so that no region of an earlier test holds a handle; the system must
    // then be up, or region calls answer HI_ERR_RGN_NOT_READY.
    void SetUp() override {
        mpi_test::reset_platform();
        output_test::start_system();
    }
    void TearDown() override { mpi_test::reset_platform(); }

    // A region filled with one pixel value, attached to a window.
    void titled(RGN_HANDLE h, HI_U32 w, HI_U32 hgt, HI_U16 pixel, int win, const RGN_CHN_ATTR_S& at) {
        RGN_ATTR_S a = overlay(w, hgt);
        // ASSERT_EQ returns from the function it stands in, which therefore has to return void.
        ASSERT_EQ(HI_MPI_RGN_Create(h, &a), HI_SUCCESS);
        // One operand is widened first, so the product is computed as size_t and not in 32 bits.
        std::vector<HI_U16> px(size_t(w) * hgt, pixel);
        BITMAP_S bmp{PIXEL_FORMAT_ARGB_1555, w, hgt, px.data()};
        // The pixels live only as long as this helper; that is enough because SetBitMap copies
        // them, as BitmapsAreCheckedAndCopied proves.
        ASSERT_EQ(HI_MPI_RGN_SetBitMap(h, &bmp), HI_SUCCESS);
        MPP_CHN_S chn = window(win);
        ASSERT_EQ(HI_MPI_RGN_AttachToChn(h, &chn, &at), HI_SUCCESS);
    }
};

TEST_F(Rgn, HandlesAreTakenOnceAndFreedByDestroy) {
    RGN_ATTR_S a = overlay(80, 32);
    EXPECT_EQ(HI_MPI_RGN_Create(0, &a), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_RGN_Create(0, &a), HI_ERR_RGN_EXIST) << "a handle in use is refused";
    // Handles run from 0 to RGN_HANDLE_MAX - 1, so this is the last good one and the next line
    // tries the first bad one.
    EXPECT_EQ(HI_MPI_RGN_Create(RGN_HANDLE_MAX - 1, &a), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_RGN_Create(RGN_HANDLE_MAX, &a), HI_ERR_RGN_INVALID_CHNID);
    EXPECT_EQ(HI_MPI_RGN_Create(-1, &a), HI_ERR_RGN_INVALID_CHNID);
    EXPECT_EQ(HI_MPI_RGN_Create(1, nullptr), HI_ERR_RGN_NULL_PTR);
    // Only handles 0 and RGN_HANDLE_MAX - 1 were accepted; a refused Create must leave no entry
    // behind.
    EXPECT_EQ(mpi_test::rgn_regions().size(), 2u);

    RGN_ATTR_S got{};
    ASSERT_EQ(HI_MPI_RGN_GetAttr(0, &got), HI_SUCCESS);
    EXPECT_EQ(got.unAttr.stOverlayEx.stSize.u32Width, 80u);

    EXPECT_EQ(HI_MPI_RGN_Destroy(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_RGN_Destroy(0), HI_ERR_RGN_UNEXIST);
    EXPECT_EQ(HI_MPI_RGN_Create(0, &a), HI_SUCCESS) << "a destroyed handle can be taken again";
}

TEST_F(Rgn, RegionAttributesAreChecked) {
    // The changes are lambdas without captures, so they convert to a plain function pointer.
    struct Case {
        const char* what;
        void (*change)(RGN_ATTR_S&);
        HI_S32 code;
    };
    // The first case is the upper limit itself. 4098 is the next even width above it, so that
    // refusal comes from the size and not from an odd number.
    const Case cases[] = {
        {"largest size", [](RGN_ATTR_S& a) { a.unAttr.stOverlayEx.stSize = {4096, 4096}; }, HI_SUCCESS},
        {"not an extended overlay", [](RGN_ATTR_S& a) { a.enType = OVERLAY_RGN; }, HI_ERR_RGN_NOT_SUPPORT},
        {"not ARGB1555", [](RGN_ATTR_S& a) { a.unAttr.stOverlayEx.enPixelFmt = PIXEL_FORMAT_ARGB_8888; },
         HI_ERR_RGN_NOT_SUPPORT},
        {"zero width", [](RGN_ATTR_S& a) { a.unAttr.stOverlayEx.stSize.u32Width = 0; }, HI_ERR_RGN_ILLEGAL_PARAM},
        {"odd height", [](RGN_ATTR_S& a) { a.unAttr.stOverlayEx.stSize.u32Height = 33; }, HI_ERR_RGN_ILLEGAL_PARAM},
        {"too wide", [](RGN_ATTR_S& a) { a.unAttr.stOverlayEx.stSize.u32Width = 4098; }, HI_ERR_RGN_ILLEGAL_PARAM},
        {"no canvas", [](RGN_ATTR_S& a) { a.unAttr.stOverlayEx.u32CanvasNum = 0; }, HI_ERR_RGN_ILLEGAL_PARAM},
        {"too many canvases", [](RGN_ATTR_S& a) { a.unAttr.stOverlayEx.u32CanvasNum = 7; }, HI_ERR_RGN_ILLEGAL_PARAM},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy of good attributes, so the code it gets can only come
        // from its own change.
        RGN_ATTR_S a = overlay(80, 32);
        c.change(a);
        EXPECT_EQ(HI_MPI_RGN_Create(5, &a), c.code) << c.what;
        // The result is not checked, as most cases have created nothing. After an accepted case
        // this frees handle 5; without it the next Create would answer HI_ERR_RGN_EXIST.
        HI_MPI_RGN_Destroy(5);
    }
    EXPECT_TRUE(mpi_test::rgn_regions().empty());
}

TEST_F(Rgn, CallsNeedTheSystemAndSysExitDestroysEveryRegion) {
    RGN_ATTR_S a = overlay(80, 32);
    ASSERT_EQ(HI_MPI_RGN_Create(3, &a), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_RGN_Create(4, &a), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    // Looked at while the system is still down, so it is the exit that removed the regions and not
    // the later init.
    EXPECT_TRUE(mpi_test::rgn_regions().empty());
    EXPECT_EQ(HI_MPI_RGN_Create(3, &a), HI_ERR_RGN_NOT_READY);
    EXPECT_EQ(HI_MPI_RGN_Destroy(3), HI_ERR_RGN_NOT_READY);
    ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_RGN_Create(3, &a), HI_SUCCESS) << "nothing is left from before the exit";
}

TEST_F(Rgn, AttachmentAndDisplayAttributes) {
    RGN_ATTR_S a = overlay(80, 32);
    ASSERT_EQ(HI_MPI_RGN_Create(2, &a), HI_SUCCESS);
    // The VPSS channel has the wrong module. The far one has the right module but a channel number
    // one past the last.
    MPP_CHN_S w2 = window(2), w3 = window(3), vpss{HI_ID_VPSS, 0, 0}, far{HI_ID_VO, 0, VO_MAX_CHN_NUM};
    RGN_CHN_ATTR_S at = shown_at(0, 0, 127, 0);

    EXPECT_EQ(HI_MPI_RGN_AttachToChn(2, &vpss, &at), HI_ERR_RGN_NOT_SUPPORT);
    EXPECT_EQ(HI_MPI_RGN_AttachToChn(2, &far, &at), HI_ERR_RGN_ILLEGAL_PARAM);
    // Handle 9 was never created. The same code also answers for an existing region that is not
    // attached to the window asked about, as the next line shows.
    EXPECT_EQ(HI_MPI_RGN_AttachToChn(9, &w2, &at), HI_ERR_RGN_UNEXIST);
    EXPECT_EQ(HI_MPI_RGN_GetDisplayAttr(2, &w2, &at), HI_ERR_RGN_UNEXIST) << "not attached yet";
    ASSERT_EQ(HI_MPI_RGN_AttachToChn(2, &w2, &at), HI_SUCCESS);
    // An attachment is known by handle and window together: the same pair is refused, while the
    // same region on another window is a new attachment.
    EXPECT_EQ(HI_MPI_RGN_AttachToChn(2, &w2, &at), HI_ERR_RGN_EXIST);
    EXPECT_EQ(HI_MPI_RGN_AttachToChn(2, &w3, &at), HI_SUCCESS) << "one region may show on several windows";

    RGN_CHN_ATTR_S got{};
    ASSERT_EQ(HI_MPI_RGN_GetDisplayAttr(2, &w2, &got), HI_SUCCESS);
    EXPECT_EQ(got.bShow, HI_TRUE);
    EXPECT_EQ(got.unChnAttr.stOverlayExChn.u32FgAlpha, 127u);
    // The attributes are read, changed in two fields and written back whole, so the alpha of 127
    // and the layer go back as they came.
    got.bShow = HI_FALSE;
    got.unChnAttr.stOverlayExChn.stPoint = {100, 8};
    ASSERT_EQ(HI_MPI_RGN_SetDisplayAttr(2, &w2, &got), HI_SUCCESS);
    RGN_CHN_ATTR_S again{};
    ASSERT_EQ(HI_MPI_RGN_GetDisplayAttr(2, &w2, &again), HI_SUCCESS);
    EXPECT_EQ(again.bShow, HI_FALSE);
    EXPECT_EQ(again.unChnAttr.stOverlayExChn.stPoint.s32X, 100);
    // The variable still holds HI_FALSE from window 2, so HI_TRUE can only have come from this
    // call.
    ASSERT_EQ(HI_MPI_RGN_GetDisplayAttr(2, &w3, &again), HI_SUCCESS);
    EXPECT_EQ(again.bShow, HI_TRUE) << "each window keeps its own attributes";

    ASSERT_EQ(HI_MPI_RGN_DetachFromChn(2, &w3), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_RGN_DetachFromChn(2, &w3), HI_ERR_RGN_UNEXIST);

    // Destroying an attached region detaches it: a new region under the
    // same handle starts unattached.
    ASSERT_EQ(HI_MPI_RGN_Destroy(2), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_RGN_Create(2, &a), HI_SUCCESS);
    EXPECT_TRUE(mpi_test::rgn_region(2)->attachments.empty());
    EXPECT_EQ(HI_MPI_RGN_GetDisplayAttr(2, &w2, &got), HI_ERR_RGN_UNEXIST);
}

TEST_F(Rgn, DisplayAttributesAreChecked) {
    RGN_ATTR_S a = overlay(80, 32);
    ASSERT_EQ(HI_MPI_RGN_Create(1, &a), HI_SUCCESS);
    MPP_CHN_S w = window(1);
    struct Case {
        const char* what;
        RGN_CHN_ATTR_S attr;
    };
    RGN_CHN_ATTR_S wrong_type = shown_at(0, 0);
    wrong_type.enType = OVERLAY_RGN;
    RGN_CHN_ATTR_S odd_show = shown_at(0, 0);
    const HI_U32 two = 2;
    // HI_BOOL takes no plain integer in C++, so the bytes of the 2 are copied in. The flag is
    // taken to be at least as wide as HI_U32.
    std::memcpy(&odd_show.bShow, &two, sizeof two);
    // Each entry has one bad value among good ones, and the limits are tried at the first value
    // beyond them: 256 for an alpha, one above the last layer. The table serves twice, for
    // attaching and for changing an attachment.
    const Case refused[] = {
        {"type differs from the region", wrong_type},
        {"show flag neither 0 nor 1", odd_show},
        {"negative x", shown_at(-2, 0)},
        {"negative y", shown_at(0, -4)},
        {"foreground alpha above 255", shown_at(0, 0, 256, 0)},
        {"background alpha above 255", shown_at(0, 0, 0, 256)},
        {"layer above the last", shown_at(0, 0, 255, 0, RGN_OVERLAYEX_MAX_LAYER + 1)},
    };
    for (const Case& c : refused) EXPECT_EQ(HI_MPI_RGN_AttachToChn(1, &w, &c.attr), HI_ERR_RGN_ILLEGAL_PARAM) << c.what;
    RGN_CHN_ATTR_S ok = shown_at(0, 0);
    // This also shows that no refused call left an attachment behind, since a second one for the
    // same window would answer HI_ERR_RGN_EXIST.
    ASSERT_EQ(HI_MPI_RGN_AttachToChn(1, &w, &ok), HI_SUCCESS);
    for (const Case& c : refused) EXPECT_EQ(HI_MPI_RGN_SetDisplayAttr(1, &w, &c.attr), HI_ERR_RGN_ILLEGAL_PARAM) << c.what;
}

TEST_F(Rgn, BitmapsAreCheckedAndCopied) {
    RGN_ATTR_S a = overlay(8, 4);
    ASSERT_EQ(HI_MPI_RGN_Create(7, &a), HI_SUCCESS);
    // Create itself fills the 8 * 4 = 32 pixels, before any bitmap is set.
    EXPECT_EQ(mpi_test::rgn_region(7)->pixels, std::vector<HI_U16>(32, 0x40)) << "the background colour";

    std::vector<HI_U16> px(8 * 4);
    // The values run from 0x8000 to 0x801F and no two are alike, so a shifted or reordered copy
    // would not compare equal.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<HI_U16>(0x8000 | i);
    BITMAP_S bmp{PIXEL_FORMAT_ARGB_1555, 8, 4, px.data()};
    // Copies of a good descriptor, each spoilt in one field below. 10 and 6 are the next even
    // sizes above the region's 8 and 4.
    BITMAP_S wrong_format = bmp, too_wide = bmp, too_high = bmp, empty = bmp, no_pixels = bmp;
    wrong_format.enPixelFormat = PIXEL_FORMAT_ARGB_4444;
    too_wide.u32Width = 10;
    too_high.u32Height = 6;
    empty.u32Width = 0;
    no_pixels.pData = nullptr;
    EXPECT_EQ(HI_MPI_RGN_SetBitMap(7, &wrong_format), HI_ERR_RGN_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_RGN_SetBitMap(7, &too_wide), HI_ERR_RGN_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_RGN_SetBitMap(7, &too_high), HI_ERR_RGN_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_RGN_SetBitMap(7, &empty), HI_ERR_RGN_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_RGN_SetBitMap(7, &no_pixels), HI_ERR_RGN_NULL_PTR);
    EXPECT_EQ(HI_MPI_RGN_SetBitMap(7, nullptr), HI_ERR_RGN_NULL_PTR);
    EXPECT_EQ(HI_MPI_RGN_SetBitMap(8, &bmp), HI_ERR_RGN_UNEXIST);
    // The counter goes up only for accepted bitmaps, so after seven refusals it is still 0.
    EXPECT_EQ(mpi_test::rgn_region(7)->bitmaps_set, 0u);

    ASSERT_EQ(HI_MPI_RGN_SetBitMap(7, &bmp), HI_SUCCESS);
    // Keeps the expected values, because the buffer is about to be zeroed. A region that held on
    // to the caller's pointer would then show zeros.
    const std::vector<HI_U16> sent = px;
    px.assign(px.size(), 0);  // the caller's buffer is its own again
    EXPECT_EQ(mpi_test::rgn_region(7)->pixels, sent);

    // A smaller bitmap lands at the top-left; the rest is background.
    std::vector<HI_U16> small(2 * 2, 0xFFFF);
    BITMAP_S corner{PIXEL_FORMAT_ARGB_1555, 2, 2, small.data()};
    ASSERT_EQ(HI_MPI_RGN_SetBitMap(7, &corner), HI_SUCCESS);
    auto r = mpi_test::rgn_region(7);
    // Pixel (x, y) is at index y * 8 + x. Index 9 is (1, 1), the last pixel of the 2x2 bitmap; 2
    // is (2, 0), just right of it; 31 is (7, 3), the far corner. The last two must be background
    // again, not left over from the full bitmap.
    EXPECT_EQ(r->pixels[0], 0xFFFF);
    EXPECT_EQ(r->pixels[9], 0xFFFF);
    EXPECT_EQ(r->pixels[2], 0x40);
    EXPECT_EQ(r->pixels[31], 0x40);
    EXPECT_EQ(r->bitmaps_set, 2u);
}

// ---- blending --------------------------------------------------------------

constexpr Yuv kGrey{100, 128, 128};

// Blending tests set regions up through the HI_MPI calls, paint them on a 64x48 picture and read
// its planes back. The two chroma planes are 32x24, one sample for each 2x2 block of pixels.
class RgnBlend : public Rgn {
protected:
    Image canvas{64, 48};
    void SetUp() override {
        // The platform comes up before the test body runs; without this call the region calls
        // would find no running system.
        Rgn::SetUp();
        canvas.view().fill(kGrey);
    }
    void paint(const std::vector<WindowPlacement>& windows) { mpi_test::paint_overlays(canvas.view(), windows); }
    // Rows are found by the stride, which need not equal the width.
    uint8_t y_at(int x, int y) const { return canvas.view().plane[0][y * canvas.view().stride[0] + x]; }
    Yuv yuv_at(int x, int y) const {
        const auto& v = canvas.view();
        // Chroma coordinates are halved: pixel (40, 30) reads sample (20, 15), which it shares
        // with three neighbours.
        return {v.plane[0][y * v.stride[0] + x], v.plane[1][(y / 2) * v.stride[1] + x / 2],
                v.plane[2][(y / 2) * v.stride[2] + x / 2]};
    }
    // The pixels of the canvas that differ from the grey it started with.
    std::vector<std::pair<int, int>> changed() const {
        // Only luma is compared, so a blend that happens to give luma 100 would not be listed. The
        // tests that use this paint opaque white.
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (y_at(x, y) != kGrey.y) out.push_back({x, y});
        return out;
    }
};

TEST_F(RgnBlend, RegionSitsAtWindowPlusPointAndIsClippedToTheWindow) {
    // Window 1 at (16, 8), 32x24; a 20x10 white region at (16, 20) inside it.
    titled(0, 20, 10, 0xFFFF, 1, shown_at(16, 20));
    paint({{0, 1, {16, 8, 32, 24}}});
    const auto px = changed();
    ASSERT_FALSE(px.empty());
    // Starting values outside the 64x48 picture, so the first pixel replaces all four.
    int min_x = 99, max_x = -1, min_y = 99, max_y = -1;
    for (auto [x, y] : px) {
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    // The region starts at 16 + 16 = 32 across and 8 + 20 = 28 down. Unclipped it would reach
    // column 51 and row 37, but the window ends at 16 + 32 = 48 and 8 + 24 = 32, so columns 32 to
    // 47 and rows 28 to 31 are left.
    EXPECT_EQ(min_x, 32);
    EXPECT_EQ(min_y, 28);
    EXPECT_EQ(max_x, 47) << "clipped at the window's right edge";
    EXPECT_EQ(max_y, 31) << "clipped at the window's bottom edge";
    // The count equals the area of the box found above, so the box has no holes.
    EXPECT_EQ(px.size(), 16u * 4u);
    const Yuv white = mpi_test::rgb_to_yuv(255, 255, 255);
    // The chroma sample here covers columns 40 and 41 and rows 30 and 31, all inside the clipped
    // region, so it is white's own value and no mixture.
    EXPECT_EQ(yuv_at(40, 30).y, white.y);
    EXPECT_EQ(yuv_at(40, 30).u, white.u);
}

TEST_F(RgnBlend, ForegroundAndBackgroundAlphas) {
    // Left half red with bit 15 set, right half the same red without it.
    RGN_ATTR_S a = overlay(8, 4);
    ASSERT_EQ(HI_MPI_RGN_Create(0, &a), HI_SUCCESS);
    std::vector<HI_U16> px(32);
    // 0xFC00 and 0x7C00 have the same five red bits set and differ only in bit 15, so any
    // difference between the halves comes from the choice of alpha.
    for (int i = 0; i < 32; ++i) px[i] = (i % 8 < 4) ? 0xFC00 : 0x7C00;
    BITMAP_S bmp{PIXEL_FORMAT_ARGB_1555, 8, 4, px.data()};
    ASSERT_EQ(HI_MPI_RGN_SetBitMap(0, &bmp), HI_SUCCESS);
    MPP_CHN_S w = window(0);
    const Yuv red = mpi_test::rgb_to_yuv(255, 0, 0);
    struct Case {
        HI_U32 fg, bg;
        int left_y, right_y;  // expected luma at a foreground and a background pixel
    };
    // In the third case the weights 127 and 128 add up to 255, and the added 127 makes the
    // division round to the nearest value.
    const Case cases[] = {
        {255, 0, red.y, kGrey.y},
        {0, 255, kGrey.y, red.y},
        {127, 0, (127 * red.y + 128 * kGrey.y + 127) / 255, kGrey.y},
    };
    // The region stays attached from case to case and attaching twice is refused, so the first
    // case attaches and the later ones change the attributes.
    bool attached = false;
    for (const Case& c : cases) {
        // Blending starts from what is already on the canvas, so the paint of the case before has
        // to go.
        canvas.view().fill(kGrey);
        RGN_CHN_ATTR_S at = shown_at(0, 0, c.fg, c.bg);
        ASSERT_EQ(attached ? HI_MPI_RGN_SetDisplayAttr(0, &w, &at) : HI_MPI_RGN_AttachToChn(0, &w, &at), HI_SUCCESS);
        attached = true;
        paint({{0, 0, {0, 0, 64, 48}}});
        // Row 1 crosses both halves: column 1 is foreground, column 6 background. Row 10 lies
        // below the region's four rows.
        EXPECT_EQ(y_at(1, 1), c.left_y) << "fg " << c.fg;
        EXPECT_EQ(y_at(6, 1), c.right_y) << "bg " << c.bg;
        EXPECT_EQ(y_at(1, 10), kGrey.y) << "outside the region";
    }
    canvas.view().fill(kGrey);
    RGN_CHN_ATTR_S opaque = shown_at(0, 0, 255, 0);
    ASSERT_EQ(HI_MPI_RGN_SetDisplayAttr(0, &w, &opaque), HI_SUCCESS);
    paint({{0, 0, {0, 0, 64, 48}}});
    // Pixel (1, 1) shares its chroma sample with columns 0 and 1 of rows 0 and 1, all opaque red.
    // Pixel (6, 1) shares its own with columns 6 and 7, all transparent.
    EXPECT_EQ(yuv_at(1, 1).v, red.v) << "chroma of a fully covered sample";
    EXPECT_EQ(yuv_at(6, 1).v, kGrey.v) << "a transparent pixel leaves chroma alone";
}

// A title-like bitmap (scattered foreground pixels of several colours) over
// a canvas that is not flat, at odd places and clipped by its window: every
// byte as blending each pixel by its alpha gives, each chroma sample the mean
// of its four pixels' blends.
TEST_F(RgnBlend, EveryPixelIsTheBlendOfItsAlpha) {
    constexpr HI_U32 kW = 22, kH = 14;
    std::vector<HI_U16> px(size_t(kW) * kH);
    // A fixed seed gives the same bitmap on every run, so a failure can be repeated.
    uint32_t seed = 7;
    for (HI_U16& p : px) {
        seed = seed * 1103515245u + 12345u;
        // Fifteen bits of the state become the colour. The top four bits decide on bit 15: 0, 3,
        // 6, 9, 12 and 15 set it, six values out of sixteen.
        p = HI_U16((seed >> 8) & 0x7FFF) | ((seed >> 28) % 3 == 0 ? 0x8000 : 0);
    }
    RGN_ATTR_S a = overlay(kW, kH);
    ASSERT_EQ(HI_MPI_RGN_Create(0, &a), HI_SUCCESS);
    BITMAP_S bmp{PIXEL_FORMAT_ARGB_1555, kW, kH, px.data()};
    ASSERT_EQ(HI_MPI_RGN_SetBitMap(0, &bmp), HI_SUCCESS);
    MPP_CHN_S w = window(0);
    // Widens five bits to eight by repeating the top three at the bottom, so the ends stay exact:
    // 0 gives 0, 16 gives 132, 31 gives 255.
    const auto expand = [](unsigned v5) { return uint8_t((v5 << 3) | (v5 >> 2)); };
    struct Case {
        HI_U32 fg, bg;
        HI_S32 x, y;  // of the region in the window
        RECT_S win;
    };
    // The first three regions start at odd canvas places, (13, 11), (1, 1) and (39, 25), so chroma
    // samples on their edges mix covered and uncovered pixels. In the third, the window ends at
    // column 50 and row 36 and leaves 11 of 22 columns and 11 of 14 rows. The last has both alphas
    // 0 and must change nothing.
    const Case cases[] = {
        {127, 0, 3, 5, {10, 6, 40, 30}},  // a title: see-through background
        {0, 200, 1, 1, {0, 0, 64, 48}},
        {255, 60, 29, 19, {10, 6, 40, 30}},  // cut by the window's right and bottom edges
        {0, 0, 2, 2, {4, 4, 40, 30}},
    };
    bool attached = false;
    for (const Case& c : cases) {
        auto& v = canvas.view();
        // A slope differing by column, row and plane, so that blending with the wrong neighbour or
        // plane shows. The cast lets it wrap: luma at (63, 47) is 424, stored as 168.
        for (int p = 0; p < 3; ++p)
            for (uint32_t y = 0; y < (p ? 24u : 48u); ++y)
                for (uint32_t x = 0; x < (p ? 32u : 64u); ++x) v.plane[p][y * v.stride[p] + x] = uint8_t(x * 3 + y * 5 + p * 40);
        std::vector<uint8_t> before[3];
        // Whole rows are copied, padding included, so the copy is indexed with the same stride as
        // the canvas.
        for (int p = 0; p < 3; ++p) before[p].assign(v.plane[p], v.plane[p] + v.stride[p] * (p ? 24 : 48));
        RGN_CHN_ATTR_S at = shown_at(c.x, c.y, c.fg, c.bg);
        ASSERT_EQ(attached ? HI_MPI_RGN_SetDisplayAttr(0, &w, &at) : HI_MPI_RGN_AttachToChn(0, &w, &at), HI_SUCCESS);
        attached = true;
        paint({{0, 0, c.win}});

        // alpha and colour of canvas pixel (x, y): 0 where the region is not
        const auto pixel = [&](int x, int y, Yuv* colour) -> uint32_t {
            // From canvas to bitmap: take off the window's corner, then the point. In the third
            // case canvas (39, 25) gives 39 - 10 - 29 = 0 and 25 - 6 - 19 = 0, the bitmap's first
            // pixel.
            const int rx = x - c.win.s32X - c.x, ry = y - c.win.s32Y - c.y;
            const bool in_window = x >= c.win.s32X && x < c.win.s32X + int(c.win.u32Width) && y >= c.win.s32Y &&
                                   y < c.win.s32Y + int(c.win.u32Height);
            // The colour is left as the caller set it, which does no harm because an alpha of 0
            // takes it out of the sum.
            if (!in_window || rx < 0 || ry < 0 || rx >= int(kW) || ry >= int(kH)) return 0;
            const HI_U16 p = px[size_t(ry) * kW + size_t(rx)];
            *colour = mpi_test::rgb_to_yuv(expand((p >> 10) & 31), expand((p >> 5) & 31), expand(p & 31));
            return (p & 0x8000) ? c.fg : c.bg;
        };
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                Yuv colour{};
                const uint32_t alpha = pixel(x, y, &colour);
                const uint8_t under = before[0][size_t(y) * v.stride[0] + size_t(x)];
                // With alpha 0 this is (255 * under + 127) / 255, which is exactly the old value,
                // so pixels outside the region are checked by the same formula.
                const uint32_t want = (alpha * colour.y + (255 - alpha) * under + 127) / 255;
                ASSERT_EQ(y_at(x, y), want) << "fg " << c.fg << " bg " << c.bg << " at " << x << "," << y;
            }
        }
        for (int p = 1; p < 3; ++p) {
            for (int cy = 0; cy < 24; ++cy) {
                for (int cx = 0; cx < 32; ++cx) {
                    const uint32_t under = before[p][size_t(cy) * v.stride[p] + size_t(cx)];
                    uint32_t sum = 0;
                    // k walks the 2x2 block as (0, 0), (1, 0), (0, 1), (1, 1). All four pixels
                    // blend over the same old sample, but each brings its own colour and alpha.
                    for (int k = 0; k < 4; ++k) {
                        Yuv colour{};
                        const uint32_t alpha = pixel(2 * cx + k % 2, 2 * cy + k / 2, &colour);
                        sum += alpha * (p == 1 ? colour.u : colour.v) + (255 - alpha) * under;
                    }
                    // The sum is divided once, by 4 * 255 = 1020, with half of that added to
                    // round. If one pixel of four has alpha 127, its colour weighs 127 and the old
                    // sample 128 + 3 * 255 = 893. Rounding each pixel first could give another
                    // result.
                    ASSERT_EQ(v.plane[p][size_t(cy) * v.stride[p] + size_t(cx)], (sum + 510) / 1020)
                        << "plane " << p << " fg " << c.fg << " bg " << c.bg << " at " << cx << "," << cy;
                }
            }
        }
    }
}

TEST_F(RgnBlend, OnlyShownRegionsOfPlacedWindowsAreDrawn) {
    titled(0, 4, 4, 0xFFFF, 0, shown_at(0, 0));
    RGN_CHN_ATTR_S hidden = shown_at(0, 0);
    hidden.bShow = HI_FALSE;
    titled(1, 4, 4, 0xFFFF, 1, hidden);
    titled(2, 4, 4, 0xFFFF, 2, shown_at(0, 0));  // window 2 is not placed
    titled(3, 4, 4, 0xFFFF, 3, shown_at(0, 0));
    // Region 3 is attached to window 3 twice, on 0 and on 1. Only the second is placed below, so a
    // match by window number alone would not do.
    MPP_CHN_S layer1_w3{HI_ID_VO, 1, 3};
    RGN_CHN_ATTR_S on = shown_at(0, 0);
    ASSERT_EQ(HI_MPI_RGN_AttachToChn(3, &layer1_w3, &on), HI_SUCCESS);
    paint({{0, 0, {0, 0, 8, 8}}, {0, 1, {8, 0, 8, 8}}, {1, 3, {40, 40, 8, 8}}});
    for (auto [x, y] : changed()) {
        const bool in_window0 = x < 4 && y < 4;
        const bool in_layer1_window3 = x >= 40 && x < 44 && y >= 40 && y < 44;
        EXPECT_TRUE(in_window0 || in_layer1_window3) << x << "," << y;
    }
    // Two squares of 4x4 pixels. The loop shows that nothing lies outside them, the count that
    // both are completely filled.
    EXPECT_EQ(changed().size(), 32u);
}

TEST_F(RgnBlend, HigherLayersAreDrawnOverLowerOnes) {
    const Yuv white = mpi_test::rgb_to_yuv(255, 255, 255), blue = mpi_test::rgb_to_yuv(0, 0, 255);
    titled(0, 4, 4, 0xFFFF, 0, shown_at(0, 0, 255, 0, 2));  // white, layer 2
    // The lower layer has the later handle and is attached last, so drawing in handle or
    // attachment order would leave blue on top.
    titled(1, 4, 4, 0x801F, 0, shown_at(0, 0, 255, 0, 1));  // blue, layer 1, later handle
    paint({{0, 0, {0, 0, 64, 48}}});
    EXPECT_EQ(y_at(0, 0), white.y);
    // Without this the check above would prove nothing if both colours had the same luma.
    EXPECT_NE(white.y, blue.y);
}

}  // namespace
