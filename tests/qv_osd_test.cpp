// Window titles: the title interface QV_OSD_Init / QV_OSD_Destory1, the title
// settings and tables, and the regions the titles make on the platform.
#include <malloc.h>

#include <cstring>
#include <set>

#include "titles_fixture.h"

namespace {

// In ARGB1555 the top bit is alpha. It is set in white, red and black and clear in kTransparent,
// which goes with the background alpha of 0 checked on the attachments.
constexpr HI_U16 kWhite = 0xFFFF, kRed = 0xFC00, kBlack = 0x8000, kTransparent = 0x5555;

// The titles of the 9+1 layout as the pipeline build draws them.
void draw_start_up_titles() {
    // Windows 0 to 8 are class 9 and take codes 190 to 198. Window 9 is the single class 10 window
    // with code 199, so ten titles exist afterwards.
    for (int w = 0; w <= 8; ++w) QV_OSD_Init(w, 9, 190 + w, 0);
    QV_OSD_Init(9, 10, 199, 0);
}

// Reduces pixels to the colours that occur. Position and count are lost, so tests that care about
// shape compare the pixel vectors themselves.
std::set<HI_U16> distinct(const std::vector<HI_U16>& pixels) { return {pixels.begin(), pixels.end()}; }

using WindowTitles = TitleTest;

TEST_F(WindowTitles, StartUpTitlesNameTheirSourcesOnRegionsOfTheirWindows) {
    draw_start_up_titles();
    struct Row {
        int window;
        const char* name;
        HI_U32 width, height;
    };
    const Row table[] = {
        {0, "HDMI", 80, 32},    {1, "ZH-1-1", 112, 32}, {2, "ZH-1-2", 112, 32}, {3, "ZH-2-1", 112, 32},
        {4, "ZH-2-2", 112, 32}, {5, "ZC-1-1", 112, 32}, {6, "ZC-1-2", 112, 32}, {7, "ZC-2-1", 112, 32},
        {8, "ZC-2-2", 112, 32}, {9, "CAMER", 96, 32},
    };
    // One region per window, and the region handle equals the window number. The lookups by
    // `row.window` below rely on that.
    ASSERT_EQ(mpi_test::rgn_regions().size(), 10u);
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const OsdLogo* logo = pGOsdLog[row.window];
        ASSERT_NE(logo, nullptr);
        EXPECT_STREQ(logo->szTitle, row.name);
        EXPECT_EQ(logo->nShow, 1);
        EXPECT_EQ(logo->regHdl, row.window);

        auto region = mpi_test::rgn_region(row.window);
        ASSERT_TRUE(region);
        // The attributes are a union, so this member has meaning only when enType is
        // OVERLAYEX_RGN, which is checked next.
        const OVERLAYEX_ATTR_S& a = region->attr.unAttr.stOverlayEx;
        EXPECT_EQ(region->attr.enType, OVERLAYEX_RGN);
        EXPECT_EQ(a.enPixelFmt, PIXEL_FORMAT_ARGB_1555);
        EXPECT_EQ(a.u32BgColor, 0x40u);
        EXPECT_EQ(a.stSize.u32Width, row.width);
        EXPECT_EQ(a.stSize.u32Height, row.height);
        EXPECT_EQ(a.u32CanvasNum, 2u);
        EXPECT_EQ(region->bitmaps_set, 1u);

        // This has to be an ASSERT: the next line takes a reference to element 0, which needs one
        // to exist.
        ASSERT_EQ(region->attachments.size(), 1u);
        const mpi_test::RgnAttachment& at = region->attachments[0];
        EXPECT_EQ(at.chn.enModId, HI_ID_VO);
        EXPECT_EQ(at.chn.s32DevId, 0);
        EXPECT_EQ(at.chn.s32ChnId, row.window);
        EXPECT_EQ(at.attr.bShow, HI_TRUE);
        const OVERLAYEX_CHN_ATTR_S& c = at.attr.unChnAttr.stOverlayExChn;
        // The attachment point is not the origin that sizing computes. For handle 3 on a 384-pixel
        // window HI_OSD_Get_BmpSize gives (0, 34), while the title of window 3 is still attached
        // at (0, 0).
        EXPECT_EQ(c.stPoint.s32X, 0) << "every title sits at its window's top-left";
        EXPECT_EQ(c.stPoint.s32Y, 0);
        EXPECT_EQ(c.u32FgAlpha, 127u);
        EXPECT_EQ(c.u32BgAlpha, 0u);
        EXPECT_EQ(c.u32Layer, 0u);

        // The platform got the record's own pixels: white text, black edge.
        EXPECT_EQ(region->pixels, std::vector<HI_U16>(logo->pBitmap, logo->pBitmap + row.width * row.height));
        EXPECT_EQ(distinct(region->pixels), (std::set<HI_U16>{kTransparent, kWhite, kBlack}));
    }
}

TEST_F(WindowTitles, TheSelectedTitleIsRedWithTheSameEdge) {
    draw_start_up_titles();
    // The white pixels are copied before the title is removed, because its region no longer exists
    // after that.
    const std::vector<HI_U16> white = region_pixels(7);
    // The cursor moves onto window 7: its title is removed and drawn selected.
    ASSERT_EQ(QV_OSD_Destory1(7, 0, 0), 0);
    ASSERT_EQ(QV_OSD_Init(7, 9, 197, 1), 0);
    const std::vector<HI_U16> red = region_pixels(7);
    // Equal sizes must be established first, as the loop below indexes both vectors with the same
    // i.
    ASSERT_EQ(red.size(), white.size());
    EXPECT_EQ(distinct(red), (std::set<HI_U16>{kTransparent, kRed, kBlack}));
    for (size_t i = 0; i < red.size(); ++i) {
        // The same shape: text where the white title had text, edges alike.
        EXPECT_EQ(red[i] == kRed, white[i] == kWhite) << i;
        EXPECT_EQ(red[i] == kBlack, white[i] == kBlack) << i;
    }
    // `selected` other than 1 draws white.
    ASSERT_EQ(QV_OSD_Destory1(7, 0, 0), 0);
    // Any 1 would give red, so 9 shows that the flag is compared with 1 and not merely tested for
    // being non-zero.
    ASSERT_EQ(QV_OSD_Init(7, 9, 197, 9), 0);
    EXPECT_EQ(region_pixels(7), white);
}

TEST_F(WindowTitles, ColourTable) {
    // A title is drawn first, before the test writes through pvideo_osd_status.
    ASSERT_EQ(QV_OSD_Init(0, 9, 190, 0), 0);
    struct Row {
        HI_U8 index;
        OsdColor colour;
    };
    // Indexes 1 to 4 have colours of their own. 0 and 200 stand for values without an entry and
    // must give the same colours as index 5, white text with a black edge.
    const Row table[] = {
        {1, {0x8000, 0x8000, 0, 127, 0xFFFF, 0xFFFF}}, {2, {0xFFE0, 0xFFE0, 0, 127, 0x8000, 0xFFFF}},
        {3, {0xFC00, 0xFC00, 0, 127, 0x8000, 0xFFFF}}, {4, {0x801F, 0x801F, 0, 127, 0x8000, 0xFFFF}},
        {5, {0xFFFF, 0xFFFF, 0, 127, 0x8000, 0x8000}}, {0, {0xFFFF, 0xFFFF, 0, 127, 0x8000, 0x8000}},
        {200, {0xFFFF, 0xFFFF, 0, 127, 0x8000, 0x8000}},
    };
    for (const Row& row : table) {
        pvideo_osd_status->nColorIndex = row.index;
        OsdColor got{};
        ASSERT_EQ(QV_OSD_GetColor(0, &got), 0);
        // The comparison covers the struct's raw bytes, so a field added to OsdColor is checked
        // too, and a row that leaves it out expects zero there.
        EXPECT_EQ(std::memcmp(&got, &row.colour, sizeof got), 0) << int(row.index);
    }
    const std::string out = printed([] {
        OsdColor c;
        EXPECT_EQ(QV_OSD_GetColor(-1, &c), -1);
        EXPECT_EQ(QV_OSD_GetColor(0, nullptr), -1);
    });
    EXPECT_EQ(count_of(out, "[osd/qv_osd, QV_OSD_GetColor, "), 2u);
    EXPECT_EQ(count_of(out, "] QV_OSD_GetColor Param Err\n"), 2u);
}

TEST_F(WindowTitles, TitleCodesReduceToTheirSource) {
    struct Row {
        int code;
        const char* name;
    };
    // Codes 3, 103 and 193 differ by offsets of 100 and 190 and name the same source. In the same
    // way 109 and 199 both reduce to 9, the CAMER title.
    const Row table[] = {{3, "ZH-2-1"}, {103, "ZH-2-1"}, {193, "ZH-2-1"}, {0, "HDMI"}, {109, "CAMER"}, {199, "CAMER"}};
    for (const Row& row : table) {
        ASSERT_EQ(QV_OSD_Init(2, 4, row.code, 0), 0);
        EXPECT_STREQ(pGOsdLog[2]->szTitle, row.name) << row.code;
        // Each round uses window 2 again. Without this removal the next QV_OSD_Init would find the
        // region still there and fail to create its own.
        QV_OSD_Destory1(2, 0, 0);
    }
    // A code outside the table: "title error", and a region for an empty title.
    const std::string out = printed([] { QV_OSD_Init(2, 9, 140, 0); });
    EXPECT_EQ(count_of(out, "title error\n"), 1u);
    EXPECT_STREQ(pGOsdLog[2]->szTitle, "");
    auto region = mpi_test::rgn_region(2);
    ASSERT_TRUE(region);
    // Class 9 uses a 32-pixel cell with spacing -16, so zero characters give 0 * 16 + 16 = 16. The
    // region is therefore never zero wide, even without text.
    EXPECT_EQ(region->attr.unAttr.stOverlayEx.stSize.u32Width, 16u);
    EXPECT_EQ(distinct(region->pixels), std::set<HI_U16>{kTransparent});
}

TEST_F(WindowTitles, EachCallSizesItsBitmapForItsOwnClass) {
    struct Row {
        int winclass;
        int width_of_hdmi;
        int ipc_w, ipc_h;
    };
    // Classes 10 and 9 advance 16 pixels per character, so HDMI is 4 * 16 + 16 = 80 wide. Classes
    // 4 and 1 advance 24, which gives 4 * 24 + 8 = 104. Each row has another window size, so
    // values left over from the previous call would be noticed.
    const Row table[] = {{10, 80, 1536, 864}, {9, 80, 384, 216}, {4, 104, 960, 540}, {1, 104, 1920, 1080}};
    for (const Row& row : table) {
        ASSERT_EQ(QV_OSD_Init(0, row.winclass, 190, 0), 0);
        EXPECT_EQ(pGOsdLog[0]->nWidth, row.width_of_hdmi) << row.winclass;
        EXPECT_EQ(ipc_conf[0], row.ipc_w);
        EXPECT_EQ(ipc_conf[1], row.ipc_h);
        QV_OSD_Destory1(0, 0, 0);
    }
}

TEST_F(WindowTitles, InitPrintsItsFrame) {
    const std::string out = printed([] { QV_OSD_Init(0, 9, 190, 0); });
    // rfind with position 0 can only match at the very start, so this checks that the output
    // begins with the prefix without searching the rest.
    EXPECT_EQ(out.rfind("[osd/qv_osd, QV_OSD_Init, ", 0), 0u) << out.substr(0, 80);
    EXPECT_NE(out.find("] QV_OSD_Init Start... 9\n"), std::string::npos);
    EXPECT_NE(out.find("] QV_OSD_Init End...\n" + std::string(94, '*') + "\n"), std::string::npos);
    EXPECT_NE(out.find("[osd/qv_osd_api, HI_Create_Osd_Reg, "), std::string::npos);
    EXPECT_NE(out.find("] HI_Create_Osd_Reg width 80 height 32\n"), std::string::npos);
    EXPECT_NE(out.find("pOsdLogo->nWidth = 80 ,  pOsdLogo->nWidth = 32\n"), std::string::npos);
    // These strings are matched character for character, spaces included, so a change to the
    // wording or spacing of a message must be made here as well.
    EXPECT_NE(out.find("] HI_Create_Osd_Reg handle  = 0 (0, 0) with = 80 height = 32 (group : 0)(unknow : 0)\n"),
              std::string::npos);
    EXPECT_NE(out.find("pOsdLogo->regHdl = 0 sstChn.enModId=15 stChn.s32DevId=0 stChn.s32ChnId=0 "
                       "stChnAttr.unChnAttr.stOverlayExChn.stPoint.s32X=0 "
                       "stChnAttr.unChnAttr.stOverlayExChn.stPoint.s32Y=0 pOsdLogo->vochn=0\n"),
              std::string::npos);
}

TEST_F(WindowTitles, DrawingTwiceWithoutRemovingLeavesTheWindowUntitled) {
    ASSERT_EQ(QV_OSD_Init(4, 9, 194, 0), 0);
    ASSERT_TRUE(mpi_test::rgn_region(4));
    // The second draw asks for a region handle that is still in use and the platform refuses it.
    // QV_OSD_Init returns 0 all the same, so a caller that needs to know must look at the output
    // or the region. This is why a redraw has to call QV_OSD_Destory1 first.
    const std::string out = printed([] { EXPECT_EQ(QV_OSD_Init(4, 9, 194, 1), 0); });
    EXPECT_NE(out.find("failedssss with 0xa0038004!\n"), std::string::npos);
    EXPECT_NE(out.find("] HI_OSD_Build Creat e Reg Err\n"), std::string::npos);
    EXPECT_NE(out.find("[osd/qv_osd, QV_OSD_Init, "), std::string::npos);
    EXPECT_NE(out.find("] HI_Create_Osd 0 4 0 failed !\n"), std::string::npos);
    EXPECT_FALSE(mpi_test::rgn_region(4)) << "the first title's region is destroyed";
    ASSERT_NE(pGOsdLog[4], nullptr) << "the record stays in its slot";
    EXPECT_NE(pGOsdLog[4]->pBitmap, nullptr) << "with its bitmap";
    // The next draw works again.
    ASSERT_EQ(QV_OSD_Init(4, 9, 194, 1), 0);
    EXPECT_TRUE(mpi_test::rgn_region(4));
}

TEST_F(WindowTitles, RemovingTwiceAsksThePlatformAgainAndReturnsZero) {
    draw_start_up_titles();
    ASSERT_EQ(QV_OSD_Destory1(3, 0, 0), 0);
    EXPECT_FALSE(mpi_test::rgn_region(3));
    // Removal frees the bitmap pointer's slot and clears the title but keeps the record, marked by
    // nShow. The stored handle is what the second removal below passes to the platform.
    const OsdLogo* logo = pGOsdLog[3];
    ASSERT_NE(logo, nullptr) << "the record stays until the next draw";
    EXPECT_EQ(logo->nShow, OSD_SHOW_DESTROYED);
    EXPECT_EQ(logo->pBitmap, nullptr);
    EXPECT_EQ(logo->szTitle[0], '\0');

    // Tracing starts after the first removal, so the single call recorded belongs to the second
    // one.
    mpi_test::trace_start();
    const std::string out = printed([] { EXPECT_EQ(QV_OSD_Destory1(3, 0, 0), 0); });
    const auto calls = mpi_test::trace_stop();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "HI_MPI_RGN_Destroy");
    EXPECT_EQ(calls[0].args, std::vector<int64_t>{3});
    EXPECT_NE(out.find("[osd/qv_osd_api, HI_OSD_Destroy, "), std::string::npos);
    EXPECT_NE(out.find("] Enten HI_OSD_Destroy pOsdLogo->regHdl[3].\n"), std::string::npos);
    // a0038005 is the platform's code for a region that does not exist. It is printed, while the
    // return value stays 0.
    EXPECT_NE(out.find("] HI_OSD_Destroy failed a0038005.\n"), std::string::npos);
    EXPECT_EQ(mpi_test::rgn_regions().size(), 9u) << "the other titles stay";
}

TEST_F(WindowTitles, RemovingAWindowNeverTitledChangesNothing) {
    draw_start_up_titles();
    mpi_test::trace_start();
    // -2 means a valid window number whose slot has no record, which differs from the -1 for a
    // number out of range. It returns before any platform call, unlike a repeated removal, which
    // does reach the platform.
    EXPECT_EQ(QV_OSD_Destory1(20, 0, 0), -2);
    EXPECT_TRUE(mpi_test::trace_stop().empty());
    EXPECT_EQ(mpi_test::rgn_regions().size(), 10u);
}

TEST_F(WindowTitles, WindowNumbersAndClassesOutsideTheirRangesAreRefused) {
    mpi_test::trace_start();
    // Valid windows are 0 to 47, so 48 and -1 are the nearest values outside. In the third call
    // the window is fine and the class 5 alone causes the refusal.
    const std::string out = printed([] {
        EXPECT_EQ(QV_OSD_Init(48, 9, 190, 0), -1);
        EXPECT_EQ(QV_OSD_Init(-1, 9, 190, 0), -1);
        EXPECT_EQ(QV_OSD_Init(0, 5, 190, 0), -1);
        EXPECT_EQ(QV_OSD_Destory1(48, 0, 0), -1);
        EXPECT_EQ(QV_OSD_Destory1(-7, 0, 0), -1);
        EXPECT_EQ(QV_OSD_GetLogoHandle1(48, 0, 0), nullptr);
    });
    EXPECT_TRUE(mpi_test::trace_stop().empty()) << "nothing reaches the platform";
    EXPECT_NE(out.find("] QV_OSD_Init vochn 48 Err\n"), std::string::npos);
    EXPECT_NE(out.find("] QV_OSD_Init winclass 5 Err\n"), std::string::npos);
    EXPECT_NE(out.find("] QV_OSD_Destory1 vochn 48 Err\n"), std::string::npos);
    EXPECT_EQ(QV_OSD_Init(47, 9, 190, 0), 0) << "the last slot";
    EXPECT_TRUE(mpi_test::rgn_region(47));
}

// Titles longer than a region can be are refused with their true width,
// never wrapped to a small one.
TEST_F(WindowTitles, TitleBitmapsPastThePlatformLimitAreRefused) {
    struct Row {
        const char* what;
        int winclass;
        std::string title;
        int width, height;
        bool created;
    };
    // Five lines are 5 * 32 = 160 high, and 170 characters at a 24-pixel step are 170 * 24 + 8 =
    // 4088 wide. That is within the 4096 width limit, but at 2 bytes per pixel it needs 1308160
    // bytes, above the 1048576 of 1 MiB, so the total size is what gets it refused.
    const std::string lines5 = std::string(170, 'W') + "\nA\nB\nC\nD";
    const Row table[] = {
        {"255 characters at a 16-pixel step: 4096, the largest region", 9, std::string(255, 'W'), 4096, 32, true},
        {"255 characters at a 24-pixel step: 6128", 4, std::string(255, 'W'), 6128, 32, false},
        {"a 4088 x 160 bitmap is more than 1 MiB", 4, lines5, 4088, 160, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        // This call leaves the window size of its class in ipc_conf, and the direct HI_Create_Osd
        // below is sized from it. The title it draws is removed at once to free handle 1.
        ASSERT_EQ(QV_OSD_Init(1, row.winclass, 191, 0), 0);  // sets the class
        QV_OSD_Destory1(1, 0, 0);
        const std::string out = printed([&] {
            HI_Create_Osd(1, &pGOsdLog[1], 1, {0, 0}, pGOsdLog[1]->stColor, row.title.c_str(), 5, 1);
        });
        // The record keeps the computed size even when the region is refused, so the true width
        // can be checked in both cases.
        EXPECT_EQ(pGOsdLog[1]->nWidth, row.width);
        EXPECT_EQ(pGOsdLog[1]->nHeight, row.height);
        EXPECT_EQ(mpi_test::rgn_region(1).has_value(), row.created);
        const std::string refusal = "] HI_Create_Osd_Reg width " + std::to_string(row.width) + " height " +
                                    std::to_string(row.height) + " Err  [pOsdLogo->nWidth = " +
                                    std::to_string(row.width) + "]\n";
        // Works in both directions: a refused title must print this message, and a created one
        // must not.
        EXPECT_EQ(out.find(refusal) != std::string::npos, !row.created) << out.substr(0, 400);
        QV_OSD_Destory1(1, 0, 0);
    }
}

TEST_F(WindowTitles, PlatformRefusalsAreOnlyPrinted) {
    // Attachment refused: the region stays created and unattached; the
    // removal destroys it later.
    mpi_test::fail_call("HI_MPI_RGN_AttachToChn", 1, HI_ERR_RGN_ILLEGAL_PARAM);
    // Returns 0 although the title is not attached to its window, so the printed line is the sign
    // of the failure.
    std::string out = printed([] { EXPECT_EQ(QV_OSD_Init(5, 9, 195, 0), 0); });
    EXPECT_NE(out.find("] HI_Create_Osd_Reg: HI_MPI_RGN_AttachToChn (5) failed with 0xa0038003!\n"), std::string::npos);
    ASSERT_TRUE(mpi_test::rgn_region(5));
    EXPECT_TRUE(mpi_test::rgn_region(5)->attachments.empty());
    EXPECT_EQ(QV_OSD_Destory1(5, 0, 0), 0);
    EXPECT_FALSE(mpi_test::rgn_region(5));

    // The display attributes cannot be read: the title is attached and shown anyway.
    mpi_test::fail_call("HI_MPI_RGN_GetDisplayAttr", 1, HI_ERR_RGN_UNEXIST);
    out = printed([] { EXPECT_EQ(QV_OSD_Init(6, 9, 196, 0), 0); });
    EXPECT_NE(out.find("] HI_OSD_Set_Show: HI_MPI_RGN_GetDisplayAttr (6)) failed with 0xa0038005!\n"),
              std::string::npos);
    EXPECT_NE(out.find("] HI_OSD_Build Create Reg Err\n"), std::string::npos);
    EXPECT_NE(out.find("] HI_Create_Osd 0 6 0 failed !\n"), std::string::npos);
    // The "failed !" line does not mean that the region is missing. Here it exists, attached and
    // shown, so it still has to be removed before the window is drawn again.
    ASSERT_TRUE(mpi_test::rgn_region(6));
    EXPECT_EQ(mpi_test::rgn_region(6)->attachments.at(0).attr.bShow, HI_TRUE);

    // The bitmap refused: printed, and the build goes on.
    mpi_test::fail_call("HI_MPI_RGN_SetBitMap", 1, HI_ERR_RGN_ILLEGAL_PARAM);
    out = printed([] { EXPECT_EQ(QV_OSD_Init(7, 9, 197, 0), 0); });
    EXPECT_NE(out.find("] HI_OSD_Create_Bitmap: HI_MPI_RGN_SetBitMap failed with 0xa0038003(7)!\n"),
              std::string::npos);
    // The SetBitMap error reads "failed with", which this search does not match. It looks for the
    // line that QV_OSD_Init prints when HI_Create_Osd fails, which a refused bitmap must not
    // cause.
    EXPECT_EQ(out.find("failed !"), std::string::npos);
}

TEST_F(WindowTitles, ThousandRemoveAndDrawCyclesLeakNothing) {
    draw_start_up_titles();
    auto cycle = [](int i) {
        // The cursor wraps from window 9 to 0. Each cycle redraws the window it leaves as
        // unselected and the one it enters as selected, removing each title before drawing it.
        const int from = i % 10, to = (i + 1) % 10;  // the cursor moves on
        QV_OSD_Destory1(from, 0, 0);
        QV_OSD_Init(from, from == 9 ? 10 : 9, 190 + from, 0);
        QV_OSD_Destory1(to, 0, 0);
        QV_OSD_Init(to, to == 9 ? 10 : 9, 190 + to, 1);
    };
    ::testing::internal::CaptureStdout();
    // 20 cycles are two full rounds and end with window 0 selected, as do the 1000 below, so both
    // heap readings see the same set of titles.
    for (int i = 0; i < 20; ++i) cycle(i);  // warm up the allocator
    const size_t heap_before = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i) {
        cycle(i);
        // Stops at the first surplus region, and the count check after the loop then reports it.
        if (mpi_test::rgn_regions().size() > 10) break;
    }
    // Read before the captured text is fetched, since that builds a string on the heap which would
    // count as growth.
    const size_t heap_after = mallinfo2().uordblks;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(mpi_test::rgn_regions().size(), 10u);
    // The allowance is small on purpose: a single leaked HDMI bitmap of 80 * 32 * 2 = 5120 bytes
    // already exceeds it, and so does a leak of 5 bytes per cycle over 1000 cycles.
    EXPECT_LE(heap_after, heap_before + 4096) << "title records, bitmaps or regions are leaking";
    for (int w = 0; w < 10; ++w) EXPECT_EQ(mpi_test::rgn_region(w)->attachments.size(), 1u);
}

}  // namespace
