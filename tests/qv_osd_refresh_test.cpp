// Title refresh paths: slots by channel and index, the name, time, show,
// position and colour refreshes, rebuilds, the loops and the record refreshes.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "titles_fixture.h"

namespace {

// Friday, 5 March 2021, 14:07:09.
int fixed_clock(struct tm* now) {
    *now = tm{};
    // struct tm counts years from 1900 and months from 0, so 121 and 2 mean March 2021. Day 5 of
    // the week is Friday, counted from Sunday as 0.
    now->tm_year = 121, now->tm_mon = 2, now->tm_mday = 5;
    now->tm_hour = 14, now->tm_min = 7, now->tm_sec = 9;
    now->tm_wday = 5;
    return 0;
}

// Reduces a trace to its region calls, each written as its name and first argument, such as
// "HI_MPI_RGN_Destroy 0". The tests can then look for a call on one particular region, in order.
std::vector<std::string> rgn_calls(const std::vector<mpi_test::Call>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.name.rfind("HI_MPI_RGN_", 0) == 0) out.push_back(c.name + " " + std::to_string(c.args.at(0)));
    return out;
}

class Refresh : public TitleTest {
protected:
    // Titles on windows 0-2 (channel 0, indexes 0-2), all of class 9.
    void titles_of_channel_0() {
        ::testing::internal::CaptureStdout();
        for (int w = 0; w < 3; ++w) QV_OSD_Init(w, 9, 190 + w, 0);
        ::testing::internal::GetCapturedStdout();
    }
    // Reads the display attributes from the region's first attachment. It throws if the region or
    // the attachment is missing, which fails the test rather than returning made-up values.
    static RGN_CHN_ATTR_S display_of(int window) {
        return mpi_test::rgn_region(window).value().attachments.at(0).attr;
    }
};

TEST_F(Refresh, SlotLookup) {
    // Fills the first two slots and the last one, and leaves gaps between them for the empty-slot
    // case.
    for (int w : {0, 1, 47}) ASSERT_EQ(QV_OSD_Init(w, 9, 190, 0), 0);
    struct Row {
        int chn, index, stream;
        int slot;             // -1: none
        const char* message;  // null: none
    };
    // The slot is channel * 3 + index: channel 15 with index 2 gives 47, the last one, and channel
    // 16 with index 0 gives 48, which is out of range. An empty slot yields null without a
    // message.
    const Row table[] = {
        {0, 0, 0, 0, nullptr},
        {0, 1, 0, 1, nullptr},
        {15, 2, 0, 47, nullptr},
        {16, 0, 0, -1, "] QV_OSD_GetLogoHandle index err 48\n"},
        {0, 3, 0, -1, "] QV_OSD_GetLogoHandle param err\n"},
        {0, 0, 1, -1, "] QV_OSD_GetLogoHandle param err\n"},
        {-1, 0, 0, -1, "] QV_OSD_GetLogoHandle param err\n"},
        {5, 0, 0, -1, nullptr},  // slot 15 is empty
    };
    for (const Row& row : table) {
        SCOPED_TRACE(::testing::Message() << row.chn << "," << row.index << "," << row.stream);
        OsdLogo* got = nullptr;
        const std::string out = printed([&] { got = QV_OSD_GetLogoHandle(row.chn, row.index, row.stream); });
        EXPECT_EQ(got, row.slot >= 0 ? pGOsdLog[row.slot] : nullptr);
        if (row.message) {
            EXPECT_NE(out.find(row.message), std::string::npos) << out;
            // A message must start with the source and function name. What follows up to the
            // closing bracket is not compared.
            EXPECT_EQ(out.rfind("[osd/qv_osd, QV_OSD_GetLogoHandle, ", 0), 0u);
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(Refresh, NameRefreshOfAChannelRedrawsItsThreeSlotsFromTheSettings) {
    titles_of_channel_0();
    // The settings hold the last title drawn: window 2's "ZH-1-2".
    mpi_test::trace_start();
    const std::string out = printed([] { EXPECT_EQ(QV_OSD_ChnAllName_Refresh(0), 0); });
    const auto calls = mpi_test::trace_stop();
    // The loop runs over indexes 0 to 8 although a channel has three slots, so the other six are
    // refused with one line each.
    EXPECT_EQ(count_of(out, "] QV_OSD_ChName_Refresh param err\n"), 6u) << "indexes 3 to 8";
    for (int w = 0; w < 3; ++w) EXPECT_STREQ(pGOsdLog[w]->szTitle, "ZH-1-2") << w;
    // Window 0's title grew from "HDMI": its region was made again, wider.
    auto r0 = mpi_test::rgn_region(0);
    ASSERT_TRUE(r0);
    // The width is 16 for each character plus 16: six characters in "ZH-1-2" give 16 * 6 + 16 =
    // 112.
    EXPECT_EQ(r0->attr.unAttr.stOverlayEx.stSize.u32Width, 112u);
    EXPECT_EQ(r0->attachments.size(), 1u);
    EXPECT_EQ(display_of(0).bShow, HI_TRUE);
    EXPECT_EQ(pGOsdLog[0]->nShow, 1);
    const auto rgn = rgn_calls(calls);
    EXPECT_NE(std::find(rgn.begin(), rgn.end(), "HI_MPI_RGN_Destroy 0"), rgn.end());
    EXPECT_EQ(std::find(rgn.begin(), rgn.end(), "HI_MPI_RGN_Destroy 2"), rgn.end())
        << "window 2's text and size are unchanged: its region stays";
    // One bitmap came from the first draw and one from this refresh. A region made anew would have
    // started counting again.
    EXPECT_EQ(mpi_test::rgn_region(2)->bitmaps_set, 2u) << "but its bitmap is drawn again";

    // Windows 0 and 1 had new text, so their size was not noted yet: the next
    // refresh notes it and draws them again; after that nothing changes.
    ::testing::internal::CaptureStdout();
    QV_OSD_ChnAllName_Refresh(0);
    // The trace starts only now, after the refresh that notes the sizes, so it covers just the one
    // that should find nothing to do.
    mpi_test::trace_start();
    QV_OSD_ChnAllName_Refresh(0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(rgn_calls(mpi_test::trace_stop()).empty());
}

TEST_F(Refresh, TimeRefreshesDrawNothing) {
    titles_of_channel_0();
    QV_OSD_SetTimeSource(fixed_clock);
    mpi_test::trace_start();
    std::string out = printed([] {
        EXPECT_EQ(QV_OSD_ChName_Refresh(0, 0, 1), -2);
        EXPECT_EQ(QV_OSD_AllTime_Refresh(), 0);
    });
    EXPECT_TRUE(mpi_test::trace_stop().empty());
    // One line comes from the direct call above and 9 * 3 = 27 from the loop over all time titles.
    // Every lookup is refused, so no title is touched.
    EXPECT_EQ(count_of(out, "] QV_OSD_GetLogoHandle param err\n"), 1u + 9u * 3u);
    for (int w = 0; w < 3; ++w) EXPECT_STRNE(pGOsdLog[w]->szTitle, "2021-03-05 14:07:09 FRI");
}

TEST_F(Refresh, TimeTitleWithAnInjectedClock) {
    ASSERT_EQ(QV_OSD_Init(0, 9, 190, 0), 0);
    QV_OSD_SetTimeSource(fixed_clock);
    struct Row {
        int format;
        int date, clock, time;
        std::string before;
        std::string want;
    };
    // The date replaces what the buffer held, while the clock is appended to it with a leading
    // space: "old" disappears and "CAM" stays in front. Format 7 is laid out like format 2, and
    // with both parts off the text is kept.
    const Row table[] = {
        {0, 1, 1, 1, "", "2021-03-05 14:07:09 FRI"},
        {1, 1, 1, 1, "", "03-05-2021 14:07:09 FRI"},
        {2, 1, 1, 1, "", "05-03-2021 14:07:09 FRI"},
        {7, 1, 0, 1, "old", "05-03-2021"},
        {0, 0, 1, 1, "", " 14:07:09 FRI"},
        {0, 0, 1, 1, "CAM", "CAM 14:07:09 FRI"},
        {0, 0, 0, 0, "kept", "kept"},
        {0, 0, 0, 1, "kept", "kept"},
    };
    for (const Row& row : table) {
        video_osd_status* s = pvideo_osd_status;
        s->nDateFormat = static_cast<HI_U8>(row.format);
        s->nDateShow = row.date, s->nClockShow = row.clock, s->nTimeShow = row.time;
        char dst[OSD_TITLE_LEN] = {0};
        std::strcpy(dst, row.before.c_str());
        // Stream 1 selects the time title. The function works on the caller's buffer, which is why
        // each row fills it first.
        ASSERT_EQ(QV_OSD_GetTitle(0, 0, 1, dst), 0);
        EXPECT_EQ(std::string(dst), row.want) << "format " << row.format;
    }
    // A full buffer is never written past its end.
    pvideo_osd_status->nDateShow = 0, pvideo_osd_status->nClockShow = 1;
    // The buffer holds the maximum of OSD_TITLE_LEN - 1 characters and a zero, so there is no room
    // for the clock and the length must not change.
    std::vector<char> full(OSD_TITLE_LEN, 'x');
    full[OSD_TITLE_LEN - 1] = '\0';
    ASSERT_EQ(QV_OSD_GetTimeTitle(0, 0, full.data()), 0);
    EXPECT_EQ(std::strlen(full.data()), size_t(OSD_TITLE_LEN - 1));
}

TEST_F(Refresh, SettingParamsSwitchesTheTimeTitle) {
    ASSERT_EQ(QV_OSD_Init(0, 9, 190, 0), 0);
    EXPECT_EQ(QV_OSD_GetShow(0, 0, 1), 1);
    ASSERT_EQ(QV_OSD_SetOsdParams(1, 0), 0);
    // With the clock switched off the time title is hidden, although only the flags changed and
    // nothing was drawn again.
    EXPECT_EQ(QV_OSD_GetShow(0, 0, 1), 0);
    pvideo_osd_status->nOtherShow = 1;
    EXPECT_EQ(QV_OSD_GetShow(0, 0, 1), 1) << "the other flag counts too";
    EXPECT_EQ(QV_OSD_GetShow(0, 0, 2), 0);
    ASSERT_EQ(QV_OSD_SetOsdParams(2, 1), 0);
    EXPECT_EQ(pvideo_osd_status->nDateFormat, 2);
    EXPECT_EQ(pvideo_osd_status->nClockShow, 1);
}

TEST_F(Refresh, PositionRefreshRoundsToMultiplesOfFour) {
    titles_of_channel_0();
    MPP_CHN_S w1{HI_ID_VO, 0, 1};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(QV_OSD_Org_Refresh(0, 1, 0), 0);  // index 1: the bottom of a 216-high window
    RGN_CHN_ATTR_S attr{};
    ASSERT_EQ(HI_MPI_RGN_GetDisplayAttr(1, &w1, &attr), HI_SUCCESS);
    EXPECT_EQ(attr.unChnAttr.stOverlayExChn.stPoint.s32X, 0);
    // The title sits 32 lines above the lower edge: 216 - 32 = 184.
    EXPECT_EQ(attr.unChnAttr.stOverlayExChn.stPoint.s32Y, 184);

    struct Row {
        HI_U16 x, y;
        HI_S32 want_x, want_y;
    };
    // Coordinates lose their two lowest bits, so 1137 becomes 1136 and 7 becomes 4. They also wrap
    // at 4096: 4095 gives 4092, while 4096 gives 0 although it is a multiple of four.
    const Row table[] = {{1137, 7, 1136, 4}, {3, 3, 0, 0}, {4095, 4096, 4092, 0}};
    for (const Row& row : table) {
        pGOsdLog[1]->nOrgX = row.x, pGOsdLog[1]->nOrgY = row.y;
        // Works on the record directly. QV_OSD_Org_Refresh would first replace the origin of index
        // 1 with the bottom position and hide the values set here.
        EXPECT_EQ(HI_OSD_Refresh_Org(pGOsdLog[1]), 0);
        ASSERT_EQ(HI_MPI_RGN_GetDisplayAttr(1, &w1, &attr), HI_SUCCESS);
        EXPECT_EQ(attr.unChnAttr.stOverlayExChn.stPoint.s32X, row.want_x) << row.x;
        EXPECT_EQ(attr.unChnAttr.stOverlayExChn.stPoint.s32Y, row.want_y) << row.y;
        // The refresh has to read the current attributes and change only the point; sending a
        // blank record would hide the title and clear its alpha.
        EXPECT_EQ(attr.bShow, HI_TRUE) << "the other attributes stay";
        EXPECT_EQ(attr.unChnAttr.stOverlayExChn.u32FgAlpha, 127u);
    }
    EXPECT_EQ(QV_OSD_Org_Refresh(0, 0, 0), 0);
    EXPECT_EQ(display_of(0).unChnAttr.stOverlayExChn.stPoint.s32Y, 0);
    pGOsdLog[2]->nOrgX = 40, pGOsdLog[2]->nOrgY = 20;
    EXPECT_EQ(QV_OSD_Org_Refresh(0, 2, 0), 0) << "index 2 keeps the record's origin";
    EXPECT_EQ(display_of(2).unChnAttr.stOverlayExChn.stPoint.s32X, 40);
    EXPECT_EQ(display_of(2).unChnAttr.stOverlayExChn.stPoint.s32Y, 20);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(Refresh, ColourRefreshTakesTheSettingsColours) {
    titles_of_channel_0();
    ::testing::internal::CaptureStdout();
    // Drawing any title rewrites the shared settings, so this draw on window 5 changes the colours
    // that slot 1 picks up at its next refresh.
    QV_OSD_Init(5, 9, 195, 1);  // the settings now ask for red
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(QV_OSD_Color_Refresh(0, 1, 0), 0);
    // The set keeps each distinct pixel value once, so a pixel left in the old colour would show
    // up as an additional entry.
    std::set<HI_U16> px;
    for (HI_U16 p : region_pixels(1)) px.insert(p);
    EXPECT_EQ(px, (std::set<HI_U16>{0x5555, 0xFC00, 0x8000}));

    // The record of slot 0 has handle 0, which the record refreshes refuse.
    const std::string out = printed([] {
        EXPECT_EQ(QV_OSD_Color_Refresh(0, 0, 0), -1);
        EXPECT_EQ(HI_OSD_Refresh_SelLine(pGOsdLog[0], 0), -1);
        EXPECT_EQ(HI_OSD_Refresh_Color(nullptr), -1);
    });
    // Two refusals come from the colour refresh: handle 0 and the null record.
    EXPECT_EQ(count_of(out, "] HI_OSD_Refresh_Color Param Err\n"), 2u);
    EXPECT_EQ(count_of(out, "] HI_OSD_Refresh_SelLine Param Err\n"), 1u);
    EXPECT_EQ(HI_OSD_Refresh_SelLine(pGOsdLog[1], 0), 0);
    EXPECT_EQ(pGOsdLog[1]->nSelLine, 0);
}

TEST_F(Refresh, ShowRefreshFollowsTheNameFlag) {
    titles_of_channel_0();
    pvideo_osd_status->nNameShow = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(QV_OSD_Show_Refresh(0, 1, 0), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(display_of(1).bShow, HI_FALSE);
    EXPECT_EQ(pGOsdLog[1]->nShow, 0);
    // The record now says hidden, which matches the flag, so a repeated refresh has to return
    // without a single platform call.
    mpi_test::trace_start();
    EXPECT_EQ(QV_OSD_Show_Refresh(0, 1, 0), 0);
    EXPECT_TRUE(mpi_test::trace_stop().empty()) << "already in line";
    pvideo_osd_status->nNameShow = 1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(QV_OSD_ChnShow_Refresh(0), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(display_of(1).bShow, HI_TRUE);
    EXPECT_EQ(count_of(out, "] QV_Check_Show_Refresh param err\n"), 2u) << "the stream-1 calls of indexes 0 and 1";
}

TEST_F(Refresh, SlotOperationsRefuseBadArgumentsAndEmptySlots) {
    titles_of_channel_0();
    struct Op {
        const char* name;
        int (*call)(int, int, int);
        const char* param_line;   // null: silent
        // Some operations refuse silently, so the table lists the expected line for each kind of
        // refusal, and a null entry demands that nothing is printed.
        const char* handle_line;  // null: silent
    };
    const Op ops[] = {
        {"show", QV_OSD_Show_Refresh, "] QV_Check_Show_Refresh param err\n", "] QV_Check_Show_Refresh Get Handle Err\n"},
        {"position", QV_OSD_Org_Refresh, "] QV_OSD_Org_Refresh param err\n", "] QV_OSD_Org_Refresh Get Handle Err\n"},
        {"colour", QV_OSD_Color_Refresh, "] QV_OSD_Color_Refresh param err\n", nullptr},
        {"destroy", QV_OSD_Destory, nullptr, nullptr},
        {"rebuild", QV_OSD_Rebuild, nullptr, nullptr},
    };
    mpi_test::trace_start();
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        // One bad value at a time: channel below zero, index too large, index below zero and a
        // stream other than 0. The first element names the type that the other braces convert to.
        for (auto [chn, index, stream] : {std::tuple{-1, 0, 0}, {0, 3, 0}, {0, -1, 0}, {0, 0, 1}}) {
            // The values are copied into the lambda by name, because C++17 does not let a lambda
            // capture structured bindings directly.
            const std::string out = printed([&, chn = chn, index = index, stream = stream] { EXPECT_EQ(op.call(chn, index, stream), -1); });
            if (op.param_line) {
                EXPECT_NE(out.find(op.param_line), std::string::npos) << out;
            } else {
                EXPECT_EQ(out, "");
            }
        }
        // Channel 5 with index 0 is a valid place, slot 15, that holds no title. It gets -2, so
        // callers can tell an empty slot from a bad argument, which gets -1.
        const std::string out = printed([&] { EXPECT_EQ(op.call(5, 0, 0), -2); });
        if (op.handle_line) {
            EXPECT_NE(out.find(op.handle_line), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
    EXPECT_TRUE(mpi_test::trace_stop().empty());
    for (auto loop : {QV_OSD_ChnAllName_Refresh, QV_OSD_ChnShow_Refresh, QV_OSD_ChnOrg_Refresh,
                      QV_OSD_ChnColor_Refresh, QV_OSD_ChnReBuild}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(loop(-1), -1);
        ::testing::internal::GetCapturedStdout();
    }
}

TEST_F(Refresh, ChannelRebuildDestroysThenBuildsAgain) {
    titles_of_channel_0();
    mpi_test::trace_start();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(QV_OSD_ChnReBuild(0), 0);
    ::testing::internal::GetCapturedStdout();
    const auto rgn = rgn_calls(mpi_test::trace_stop());
    // The first four region calls prove the order: all three regions are destroyed before the
    // first one is created again.
    const std::vector<std::string> head(rgn.begin(), rgn.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"HI_MPI_RGN_Destroy 0", "HI_MPI_RGN_Destroy 1", "HI_MPI_RGN_Destroy 2",
                                              "HI_MPI_RGN_Create 0"}));
    // The flag must be down again when the rebuild returns, or every later full refresh would be
    // skipped.
    EXPECT_EQ(nOsdRebuild, 0);
    ASSERT_EQ(mpi_test::rgn_regions().size(), 3u);
    for (int w = 0; w < 3; ++w) {
        EXPECT_STREQ(pGOsdLog[w]->szTitle, "ZH-1-2") << "rebuilt from the settings";
        EXPECT_EQ(pGOsdLog[w]->nShow, 1);
        EXPECT_EQ(display_of(w).bShow, HI_TRUE);
    }
    // While a rebuild runs, the full refresh stands aside.
    nOsdRebuild = 1;
    mpi_test::trace_start();
    EXPECT_EQ(QV_OSD_All_Refresh(), 0);
    EXPECT_TRUE(mpi_test::trace_stop().empty());
}

// The record refresh destroys the old region first, so the title with its
// new text shows on a platform that refuses a handle in use.
TEST_F(Refresh, TitleRefreshShowsTheNewText) {
    titles_of_channel_0();
    OsdLogo* logo = pGOsdLog[1];
    // Writes the new text straight into the record, bypassing the settings, so the refresh has to
    // notice the change by itself and remake the region at the new width.
    std::strcpy(logo->szTitle, "LONGER TITLE");
    const std::string out = printed([&] { EXPECT_EQ(HI_OSD_Refresh_Title(logo), 0); });
    EXPECT_NE(out.find("[osd/qv_osd_api, HI_OSD_Refresh_Title, "), std::string::npos);
    EXPECT_NE(out.find("] ERR_POINT\n"), std::string::npos);
    EXPECT_EQ(out.find("failedssss"), std::string::npos);
    auto region = mpi_test::rgn_region(1);
    ASSERT_TRUE(region);
    // Twelve characters at 16 each plus 16 make 208.
    EXPECT_EQ(region->attr.unAttr.stOverlayEx.stSize.u32Width, 16u * 12 + 16);
    EXPECT_EQ(region->attachments.size(), 1u);
    EXPECT_EQ(region->pixels, std::vector<HI_U16>(logo->pBitmap, logo->pBitmap + logo->nWidth * logo->nHeight));
    // Unchanged text: the bitmap is drawn again on the same region.
    EXPECT_EQ(HI_OSD_Refresh_Title(logo), 0);
    // The count is 2 for the region remade above: one bitmap from its creation and one from this
    // redraw. A second rebuild would have left it at 1.
    EXPECT_EQ(mpi_test::rgn_region(1)->bitmaps_set, 2u);
}

TEST_F(Refresh, WindowSizeChangeCheck) {
    titles_of_channel_0();
    OsdLogo* logo = pGOsdLog[0];
    // The check also stores the size it has just seen, so the first call reports a change and the
    // same call repeated does not.
    EXPECT_EQ(HI_OSD_Check_ImaSizeChange(logo), 1) << "nothing noted yet";
    EXPECT_EQ(logo->nImaWidth, 384);
    EXPECT_EQ(logo->nImaHeight, 216);
    EXPECT_EQ(HI_OSD_Check_ImaSizeChange(logo), 0);
    // ipc_conf[0] is the window width the check compares, so going from the noted 384 to 960
    // counts as a change.
    ipc_conf[0] = 960;
    EXPECT_EQ(HI_OSD_Check_ImaSizeChange(logo), 1);
    EXPECT_EQ(HI_OSD_Check_ImaSizeChange(nullptr), 0);
}

TEST_F(Refresh, RefreshesWithoutSettingsAreRefused) {
    titles_of_channel_0();
    // Drops only the shared settings. The title records and their regions remain, so every refresh
    // below still finds its slot and has to stop for lack of settings.
    ASSERT_EQ(QV_OSD_unInit(), 0);
    mpi_test::trace_start();
    const std::string out = printed([] {
        EXPECT_EQ(QV_OSD_ChName_Refresh(0, 0, 0), -1);
        EXPECT_EQ(QV_OSD_Show_Refresh(0, 0, 0), -1);
        // Uses index 1 because slot 0 has handle 0, which the colour refresh refuses anyway and
        // would give the same -1 for another reason.
        EXPECT_EQ(QV_OSD_Color_Refresh(0, 1, 0), -1);
        EXPECT_EQ(QV_OSD_Rebuild(0, 1, 0), -1);
        EXPECT_EQ(QV_OSD_All_Refresh(), 0);
        EXPECT_EQ(QV_OSD_SetOsdParams(0, 1), -1);
        // Filled beforehand to show that a refused title request leaves the caller's text alone.
        char dst[OSD_TITLE_LEN] = "untouched";
        EXPECT_EQ(QV_OSD_GetTitle(0, 0, 1, dst), -1);
        EXPECT_STREQ(dst, "untouched");
        EXPECT_EQ(QV_OSD_GetShow(0, 0, 0), 0);
    });
    EXPECT_TRUE(rgn_calls(mpi_test::trace_stop()).empty());
    EXPECT_NE(out.find("] QV_OSD_ChName_Refresh no title settings\n"), std::string::npos);
    EXPECT_NE(out.find("] QV_OSD_Show_Refresh no title settings\n"), std::string::npos);
    EXPECT_NE(out.find("] QV_OSD_GetColor no title settings\n"), std::string::npos);
    EXPECT_NE(out.find("] QV_OSD_Rebuild no title settings\n"), std::string::npos);
    EXPECT_EQ(mpi_test::rgn_regions().size(), 3u) << "the titles stay as they were";
    // The next title draw takes new settings.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(QV_OSD_Init(4, 9, 194, 0), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(pGOsdLog[4]->szTitle, "ZH-2-2");
}

TEST_F(Refresh, OriginsMenuColoursAndScaleFactors) {
    // With a height of 540, the bottom position in the table becomes 540 - 32 = 508.
    ipc_conf[1] = 540;
    struct Row {
        int kind, type;
        OsdPoint want;
    };
    const Row table[] = {{0, 0, {0, 0}},     {0, 4, {400, 150}}, {0, 9, {130, 100}}, {0, 10, {700, 350}},
                         {1, 0, {0, 508}},   {1, 1, {0, 0}},     {0, 5, {11, 12}},   {2, 0, {11, 12}}};
    for (const Row& row : table) {
        // Starts from a recognisable point, so the rows that expect {11, 12} show that an unlisted
        // kind or type succeeds and leaves the caller's origin unchanged.
        OsdPoint p{11, 12};
        EXPECT_EQ(QV_OSD_GetOrg(0, row.kind, row.type, &p), 0);
        EXPECT_EQ(p.x, row.want.x) << row.kind << "/" << row.type;
        EXPECT_EQ(p.y, row.want.y) << row.kind << "/" << row.type;
    }
    OsdColor menu{};
    EXPECT_EQ(QV_OSD_GetMenuColor(0, &menu), 0);
    const OsdColor want{0x8000, 0xFFFF, 127, 127, 0x8000, 0xFFE0};
    // Compares the records byte by byte, so a difference in any colour or alpha field is caught.
    EXPECT_EQ(std::memcmp(&menu, &want, sizeof menu), 0);
    const std::string out = printed([&] {
        EXPECT_EQ(QV_OSD_GetMenuColor(1, &menu), -1);
        EXPECT_EQ(QV_OSD_GetOrg(0, 0, 0, nullptr), -1);
    });
    EXPECT_NE(out.find("] QV_OSD_GetMenuColor Param Err\n"), std::string::npos);
    EXPECT_NE(out.find("] QV_OSD_GetOrg Param Err\n"), std::string::npos);

    EXPECT_FLOAT_EQ(QV_OSD_GetOsdRateX(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(QV_OSD_GetOsdRateX(0, 1), 1.5f);
    EXPECT_FLOAT_EQ(QV_OSD_GetOsdRateX(0, 2), 0.0f);
    EXPECT_FLOAT_EQ(QV_OSD_GetOsdRateY(0, 0), 3.0f);
    EXPECT_FLOAT_EQ(QV_OSD_GetOsdRateY(0, 1), 1.0f);
    EXPECT_FLOAT_EQ(QV_OSD_GetOsdRateY(0, 2), 0.0f);
    char dst[4] = "abc";
    // The frame and PTZ titles report success without writing to the buffer.
    EXPECT_EQ(QV_OSD_GetFrameTitle(0, 0, dst), 0);
    EXPECT_EQ(QV_OSD_GetPTZTitle(0, 0, dst), 0);
    EXPECT_STREQ(dst, "abc");
}

}  // namespace
