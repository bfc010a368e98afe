// The pipeline's output: the running configuration's start and teardown with
// failures at each step, the window layouts (also as seen on the composed
// picture), the timing table and HDMI.
#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <utility>

#include "mpi_test_vo.h"
#include "output_fixture.h"
#include "sample_comm_vo.h"
#include "sample_comm_vpss.h"

namespace {

using output_test::OutputTest;
using output_test::PictureRef;
using output_test::rect_has;
using output_test::Rgb;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Runs the sample's video output against a simulated platform and checks it in three ways: the
// names and order of platform calls, the resulting device, layer, window and HDMI state, and the
// colours on a composed picture. Most tests take one baseline configuration, change a field or
// inject a failing call, start the output, and compare the trace or state before stopping it
// again. Faults, traces and platform state are shared, so a test clears its faults and stops what
// it started before the next case. Windows of one layout likewise have to be disabled before
// another layout is started.
HI_S32 vo_err(int n) { return HI_DEF_ERR(HI_ID_VO, n); }
HI_S32 hdmi_err(int n) { return HI_DEF_ERR(HI_ID_HDMI, n); }

// Baseline for the start tests, which override single fields. Fields not listed are zero. The 9_1
// mode gives ten windows, a number that the expected call lists and several window counts depend
// on.
SAMPLE_VO_CONFIG_S running_config() {
    SAMPLE_VO_CONFIG_S c{};
    c.VoDev = 0;
    c.enVoIntfType = VO_INTF_HDMI;
    c.enIntfSync = VO_OUTPUT_1080P30;
    c.enPicSize = PIC_1080P;
    c.u32BgColor = 0xFF;
    c.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    c.stDispRect = {0, 0, 1920, 1080};
    c.stImageSize = {1920, 1080};
    c.enVoPartMode = VO_PART_MODE_SINGLE;
    c.u32DisBufLen = 3;
    c.enDstDynamicRange = DYNAMIC_RANGE_SDR8;
    c.enVoMode = VO_MODE_9_1;
    return c;
}

// Repeats the group as a whole, so a pair repeated ten times gives twenty alternating names. That
// matches a loop that sets up and enables one window before it turns to the next.
std::vector<std::string> repeat(std::vector<std::string> names, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), names.begin(), names.end());
    return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The full order of a good start, 31 calls: device, layer, ten windows, then HDMI. The layer's
// attributes are read back just before the windows because the layouts are computed from the
// layer's size.
const std::vector<std::string> kStartCalls = concat({
    {"HI_MPI_VO_SetPubAttr", "HI_MPI_VO_Enable", "HI_MPI_VO_SetDisplayBufLen", "HI_MPI_VO_SetVideoLayerAttr",
     "HI_MPI_VO_EnableVideoLayer", "HI_MPI_VO_GetVideoLayerAttr"},
    repeat({"HI_MPI_VO_SetChnAttr", "HI_MPI_VO_EnableChn"}, 10),
    {"HI_MPI_HDMI_Init", "HI_MPI_HDMI_Open", "HI_MPI_HDMI_GetAttr", "HI_MPI_HDMI_SetAttr", "HI_MPI_HDMI_Start"},
});

// Takes the stages down in reverse: HDMI first, then the ten windows, their layer and finally the
// device, 15 calls in all.
const std::vector<std::string> kStopCalls = concat({
    {"HI_MPI_HDMI_Stop", "HI_MPI_HDMI_Close", "HI_MPI_HDMI_DeInit"},
    repeat({"HI_MPI_VO_DisableChn"}, 10),
    {"HI_MPI_VO_DisableVideoLayer", "HI_MPI_VO_Disable"},
});

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class Output : public OutputTest {};

TEST_F(Output, RunningConfigurationStartsAndStopsInOrder) {
    SAMPLE_VO_CONFIG_S cfg = running_config();
    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), HI_SUCCESS);
    // Compares the whole trace, so an extra platform call fails the test just as a missing or
    // misplaced one does.
    EXPECT_THAT(mpi_test::call_names(mpi_test::trace_stop()), ElementsAreArray(kStartCalls));

    const auto layer = mpi_test::vo_layer(0);
    EXPECT_EQ(layer.attr.stImageSize.u32Width, 1920u);
    EXPECT_EQ(layer.attr.stImageSize.u32Height, 1080u);
    EXPECT_EQ(layer.attr.u32DispFrmRt, 30u);
    EXPECT_EQ(layer.buf_len, 3u);
    EXPECT_EQ(mpi_test::vo_enabled_windows(0).size(), 10u);
    const auto hdmi = mpi_test::hdmi_state();
    EXPECT_TRUE(hdmi.started);
    EXPECT_EQ(hdmi.attr.enVideoFmt, HI_HDMI_VIDEO_FMT_1080P_30);
    // The SDR8 range of the baseline selects 4:4:4 output; another range can select a different
    // mode.
    EXPECT_EQ(hdmi.attr.enVidOutMode, HI_HDMI_VIDEO_MODE_YCBCR444);
    EXPECT_EQ(hdmi.attr.bEnableAudio, HI_FALSE);
    EXPECT_EQ(mpi_test::vo_device(0).pub.u32BgColor, 0xFFu);

    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_VO_StopVO(&cfg), HI_SUCCESS);
    EXPECT_THAT(mpi_test::call_names(mpi_test::trace_stop()), ElementsAreArray(kStopCalls));
    EXPECT_FALSE(mpi_test::vo_device(0).enabled);
    // Checks for de-initialised rather than merely stopped, which shows that all three HDMI
    // teardown calls took effect.
    EXPECT_FALSE(mpi_test::hdmi_state().initialised);
}

// One refused platform call and what has to follow it. An empty undo list means that the start
// must return without any further platform call.
struct StartFault {
    const char* call;
    // Counts from one among calls of the same name, so 4 for the window attributes means that
    // three windows were already running.
    int nth;
    HI_S32 expected;                   // the start's result
    std::vector<std::string> undo;     // the calls after the failing one
    const char* message;               // what the start prints last, exactly
};

// Only the buffer length step passes the platform's code through; the other rows turn it into the
// general failure. A step that failed is not undone itself, so a refused layer enable is followed
// by the device disable alone. When a window fails, the windows already enabled get no disable
// call of their own: disabling the layer takes them down, as the empty window list at the end
// confirms.
TEST_F(Output, FailedStartUndoesItsEarlierSteps) {
    const HI_S32 code = vo_err(HI_ERRNO_BUSY);
    const StartFault faults[] = {
        {"HI_MPI_VO_SetPubAttr", 1, HI_FAILURE, {}, ": SAMPLE_COMM_VO_StartDev failed!"},
        {"HI_MPI_VO_Enable", 1, HI_FAILURE, {}, ": SAMPLE_COMM_VO_StartDev failed!"},
        {"HI_MPI_VO_SetDisplayBufLen", 1, code, {"HI_MPI_VO_Disable"},
         ": HI_MPI_VO_SetDisplayBufLen failed with 0xa00f8012!\n"},
        {"HI_MPI_VO_SetVideoLayerAttr", 1, HI_FAILURE, {"HI_MPI_VO_Disable"},
         ": SAMPLE_COMM_VO_Start video layer failed!"},
        {"HI_MPI_VO_EnableVideoLayer", 1, HI_FAILURE, {"HI_MPI_VO_Disable"},
         ": SAMPLE_COMM_VO_Start video layer failed!"},
        {"HI_MPI_VO_GetVideoLayerAttr", 1, HI_FAILURE, {"HI_MPI_VO_DisableVideoLayer", "HI_MPI_VO_Disable"},
         ": SAMPLE_COMM_VO_StartChn failed!"},
        {"HI_MPI_VO_SetChnAttr", 4, HI_FAILURE, {"HI_MPI_VO_DisableVideoLayer", "HI_MPI_VO_Disable"},
         ": SAMPLE_COMM_VO_StartChn failed!"},
        {"HI_MPI_VO_EnableChn", 10, HI_FAILURE, {"HI_MPI_VO_DisableVideoLayer", "HI_MPI_VO_Disable"},
         ": SAMPLE_COMM_VO_StartChn failed!"},
    };
    for (const StartFault& f : faults) {
        SCOPED_TRACE(f.call);
        SAMPLE_VO_CONFIG_S cfg = running_config();
        // The fault is set before the trace begins and cleared after it ends, so it cannot leak
        // into the next row.
        mpi_test::fail_call(f.call, f.nth, code);
        mpi_test::trace_start();
        testing::internal::CaptureStdout();
        EXPECT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), f.expected);
        EXPECT_THAT(testing::internal::GetCapturedStdout(), EndsWith(f.message));
        auto names = mpi_test::call_names(mpi_test::trace_stop());
        mpi_test::clear_faults();
        auto failing = std::find(names.begin(), names.end(), f.call);
        // Moves on from the first match to the nth. For the fourth window attribute call this
        // skips three earlier ones and stops at index 12, after six setup calls and three pairs;
        // what lies behind it is the undo.
        for (int n = 1; n < f.nth; ++n) failing = std::find(failing + 1, names.end(), f.call);
        ASSERT_NE(failing, names.end());
        EXPECT_EQ(std::vector<std::string>(failing + 1, names.end()), f.undo);
        EXPECT_FALSE(mpi_test::vo_device(0).enabled);
        EXPECT_FALSE(mpi_test::vo_layer(0).enabled);
        EXPECT_TRUE(mpi_test::vo_enabled_windows(0).empty());
        // HDMI is the last stage of a start, so none of these failures may leave it initialised.
        EXPECT_FALSE(mpi_test::hdmi_state().initialised) << "HDMI is not reached";
    }
}

// The steps only a multi-partition layer or the panel interface reaches.
TEST_F(Output, PartitionAndColourSpaceStepsReportTheirFailure) {
    const HI_S32 code = vo_err(HI_ERRNO_BUSY);
    struct Case {
        VO_PART_MODE_E part;
        VO_INTF_TYPE_E intf;
        const char* call;
        const char* message;
    } cases[] = {
        {VO_PART_MODE_MULTI, VO_INTF_HDMI, "HI_MPI_VO_SetVideoLayerPartitionMode",
         ": HI_MPI_VO_SetVideoLayerPartitionMode failed!"},
        {VO_PART_MODE_SINGLE, VO_INTF_MIPI, "HI_MPI_VO_GetVideoLayerCSC", ": HI_MPI_VO_GetVideoLayerCSC failed!"},
        {VO_PART_MODE_SINGLE, VO_INTF_MIPI, "HI_MPI_VO_SetVideoLayerCSC", ": HI_MPI_VO_SetVideoLayerCSC failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        SAMPLE_VO_CONFIG_S cfg = running_config();
        cfg.enVoPartMode = c.part;
        cfg.enVoIntfType = c.intf;
        mpi_test::fail_call(c.call, 1, code);
        testing::internal::CaptureStdout();
        EXPECT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), code);
        EXPECT_THAT(testing::internal::GetCapturedStdout(), EndsWith(c.message));
        mpi_test::clear_faults();
        EXPECT_FALSE(mpi_test::vo_device(0).enabled);
    }
}

// A failed HDMI step does not fail the start: the result is success, the windows run, and the
// printed text is the only sign. A caller that needs a working HDMI output cannot rely on the
// return value.
TEST_F(Output, FailedHdmiStepLeavesTheOutputRunningAndNothingOpenAfterTheStop) {
    for (const char* call : {"HI_MPI_HDMI_Init", "HI_MPI_HDMI_Open", "HI_MPI_HDMI_GetAttr", "HI_MPI_HDMI_SetAttr",
                             "HI_MPI_HDMI_Start"}) {
        SCOPED_TRACE(call);
        SAMPLE_VO_CONFIG_S cfg = running_config();
        mpi_test::fail_call(call, 1, hdmi_err(HI_ERRNO_NOT_SUPPORT));
        testing::internal::CaptureStdout();
        EXPECT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), HI_SUCCESS);
        EXPECT_THAT(testing::internal::GetCapturedStdout(),
                    HasSubstr(std::string(call) + " failed at SAMPLE_COMM_VO_HdmiStartByDyRg"));
        mpi_test::clear_faults();
        EXPECT_TRUE(mpi_test::vo_device(0).enabled);
        EXPECT_EQ(mpi_test::vo_enabled_windows(0).size(), 10u);
        EXPECT_FALSE(mpi_test::hdmi_state().started);

        testing::internal::CaptureStdout();
        // The stop has to cope with HDMI left at any stage, from not initialised at all to
        // configured but not started, and still end with everything released.
        EXPECT_EQ(SAMPLE_COMM_VO_StopVO(&cfg), HI_SUCCESS);
        testing::internal::GetCapturedStdout();
        const auto hdmi = mpi_test::hdmi_state();
        EXPECT_FALSE(hdmi.open);
        EXPECT_FALSE(hdmi.initialised);
        EXPECT_FALSE(mpi_test::vo_device(0).enabled);
    }
}

TEST_F(Output, StopGoesOnAfterARefusedWindowDisable) {
    SAMPLE_VO_CONFIG_S cfg = running_config();
    ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), HI_SUCCESS);
    // The switcher has left the 2x2 plan on screen; the stop still covers ten windows.
    ASSERT_EQ(SAMPLE_COMM_VO_StopChn(0, VO_STOP_10), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VO_StartChn(0, VO_MODE_2X2), HI_SUCCESS);
    // The third disable is refused. The stop then gives up on the remaining seven windows but
    // carries on with the layer and the device, so the trace below shows three window calls
    // instead of ten, and the result is still success.
    mpi_test::fail_call("HI_MPI_VO_DisableChn", 3, vo_err(HI_ERRNO_BUSY));
    mpi_test::trace_start();
    testing::internal::CaptureStdout();
    EXPECT_EQ(SAMPLE_COMM_VO_StopVO(&cfg), HI_SUCCESS);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("failed with 0xa00f8012!"));
    EXPECT_THAT(mpi_test::call_names(mpi_test::trace_stop()),
                ElementsAreArray(concat({{"HI_MPI_HDMI_Stop", "HI_MPI_HDMI_Close", "HI_MPI_HDMI_DeInit"},
                                         repeat({"HI_MPI_VO_DisableChn"}, 3),
                                         {"HI_MPI_VO_DisableVideoLayer", "HI_MPI_VO_Disable"}})));
    EXPECT_FALSE(mpi_test::vo_device(0).enabled);
}

// A timing can be valid for the platform and still be missing from the sample's table. The start
// must not leave the device enabled when the size lookup fails.
TEST_F(Output, TimingOutsideTheTableStopsTheDeviceAgain) {
    SAMPLE_VO_CONFIG_S cfg = running_config();
    cfg.enIntfSync = VO_OUTPUT_2560x1440_60;  // a platform timing the table does not hold
    testing::internal::CaptureStdout();
    EXPECT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), HI_FAILURE);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("vo enIntfSync 27 not support!"));
    EXPECT_THAT(out, EndsWith(": SAMPLE_COMM_VO_GetWH failed!"));
    EXPECT_FALSE(mpi_test::vo_device(0).enabled);
    // A null configuration, and the further layer at a timing outside the table.
    SAMPLE_VO_LAYER_CONFIG_S layer_cfg;
    // Filled with defaults first, so that the timing is the only reason for the refusal further
    // down.
    ASSERT_EQ(SAMPLE_COMM_VO_GetDefLayerConfig(&layer_cfg), HI_SUCCESS);
    layer_cfg.enIntfSync = VO_OUTPUT_2560x1440_60;
    // Wraps each call so that one loop can test functions with different parameters. The last
    // entry refers to the local layer configuration, which outlives the loop.
    const std::pair<std::function<HI_S32()>, const char*> refusals[] = {
        {[] { return SAMPLE_COMM_VO_StartVO(nullptr); }, ": Error:argument can not be NULL"},
        {[] { return SAMPLE_COMM_VO_StopVO(nullptr); }, ": Error:argument can not be NULL"},
        {[] { return SAMPLE_COMM_VO_GetDefConfig(nullptr); }, ": Error:argument can not be NULL"},
        {[] { return SAMPLE_COMM_VO_GetDefLayerConfig(nullptr); }, ": Error:argument can not be NULL"},
        {[] { return SAMPLE_COMM_VO_StartLayerChn(nullptr); }, ": Error:argument can not be NULL"},
        {[] { return SAMPLE_COMM_VO_StopLayerChn(nullptr); }, ": Error:argument can not be NULL"},
        {[&] { return SAMPLE_COMM_VO_StartLayerChn(&layer_cfg); }, "Can not get synchronization information!"},
    };
    for (const auto& [call, message] : refusals) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(call(), HI_FAILURE);
        EXPECT_THAT(testing::internal::GetCapturedStdout(), EndsWith(message));
    }
}

// In these rows 1920 by 1080 acts as a default that gives way. A rectangle of that size takes the
// timing's size, and an image of that size takes the rectangle's. So 3840x2160_30 ends with both
// at 3840 by 2160, and a 1280 by 720 rectangle pulls the image down to 1280 by 720. An image of
// 960 by 540 is kept as it is.
TEST_F(Output, LayerFollowsTimingRectangleAndImageSize) {
    struct Case {
        VO_INTF_SYNC_E sync;
        RECT_S rect;
        SIZE_S size;
        RECT_S want_rect;
        SIZE_S want_size;
        HI_U32 fps;
        HI_HDMI_VIDEO_FMT_E hdmi;
    } cases[] = {
        {VO_OUTPUT_3840x2160_30, {0, 0, 1920, 1080}, {1920, 1080}, {0, 0, 3840, 2160}, {3840, 2160}, 30,
         HI_HDMI_VIDEO_FMT_3840X2160P_30},
        {VO_OUTPUT_1080P30, {0, 0, 1280, 720}, {1920, 1080}, {0, 0, 1280, 720}, {1280, 720}, 30,
         HI_HDMI_VIDEO_FMT_1080P_30},
        {VO_OUTPUT_1080P60, {0, 0, 1920, 1080}, {960, 540}, {0, 0, 1920, 1080}, {960, 540}, 60,
         HI_HDMI_VIDEO_FMT_1080P_60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sync);
        SAMPLE_VO_CONFIG_S cfg = running_config();
        cfg.enIntfSync = c.sync;
        cfg.stDispRect = c.rect;
        cfg.stImageSize = c.size;
        // A single window keeps the case about the layer, with no plan of ten windows involved.
        cfg.enVoMode = VO_MODE_1MUX;
        testing::internal::CaptureStdout();
        ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), HI_SUCCESS);
        testing::internal::GetCapturedStdout();
        const auto layer = mpi_test::vo_layer(0).attr;
        EXPECT_EQ(layer.stDispRect.u32Width, c.want_rect.u32Width);
        EXPECT_EQ(layer.stDispRect.u32Height, c.want_rect.u32Height);
        EXPECT_EQ(layer.stImageSize.u32Width, c.want_size.u32Width);
        EXPECT_EQ(layer.stImageSize.u32Height, c.want_size.u32Height);
        EXPECT_EQ(layer.u32DispFrmRt, c.fps);
        EXPECT_EQ(mpi_test::hdmi_state().attr.enVideoFmt, c.hdmi);
        ASSERT_EQ(SAMPLE_COMM_VO_StopVO(&cfg), HI_SUCCESS);
    }
}

// The third value lies beyond the two named modes. It is passed over without an error, so the
// start succeeds and the partition call is simply not made.
TEST_F(Output, OnlyPartitionModeOneIsHandedToThePlatform) {
    for (VO_PART_MODE_E mode : {VO_PART_MODE_SINGLE, VO_PART_MODE_MULTI, VO_PART_MODE_E(2)}) {
        SAMPLE_VO_CONFIG_S cfg = running_config();
        cfg.enVoPartMode = mode;
        mpi_test::trace_start();
        testing::internal::CaptureStdout();
        ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), HI_SUCCESS);
        testing::internal::GetCapturedStdout();
        const auto names = mpi_test::call_names(mpi_test::trace_stop());
        const bool called =
            std::find(names.begin(), names.end(), "HI_MPI_VO_SetVideoLayerPartitionMode") != names.end();
        EXPECT_EQ(called, mode == VO_PART_MODE_MULTI) << mode;
        ASSERT_EQ(SAMPLE_COMM_VO_StopVO(&cfg), HI_SUCCESS);
    }
}

// ---- window layouts ------------------------------------------------------

// Starts the output with `mode` on a layer of the timing's size.
void start_layout(VO_INTF_SYNC_E sync, SAMPLE_VO_MODE_E mode) {
    SAMPLE_VO_CONFIG_S cfg = running_config();
    cfg.enIntfSync = sync;
    cfg.enVoMode = mode;
    cfg.enVoIntfType = VO_INTF_BT1120;  // no HDMI needed here
    testing::internal::CaptureStdout();
    ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), HI_SUCCESS);
    testing::internal::GetCapturedStdout();
}

RECT_S rect_of(int window) { return mpi_test::vo_window(0, window).attr.stRect; }

// Takes plain integers and converts the sizes to unsigned, which avoids comparing signed with
// unsigned values in each test.
MATCHER_P4(IsRect, x, y, w, h, "") {
    return arg.s32X == x && arg.s32Y == y && arg.u32Width == HI_U32(w) && arg.u32Height == HI_U32(h);
}

// A cell of the 8 by 8 grid is 1080 / 8 = 135 lines high and is cut to the even 134. The row
// position is rounded after multiplying, not before: row 7 starts at 7 * 135 = 945, cut to 944,
// whereas 7 * 134 would give 938.
TEST_F(Output, GridLayoutsRoundEachProduct) {
    start_layout(VO_OUTPUT_1080P30, VO_MODE_64MUX);
    EXPECT_EQ(mpi_test::vo_enabled_windows(0).size(), 64u);
    const int rows[] = {0, 134, 270, 404, 540, 674, 810, 944};
    // Window r * 8 + 1 is the second cell of row r, so x stays at 240 while y walks through the
    // rows.
    for (int r = 0; r < 8; ++r) EXPECT_THAT(rect_of(r * 8 + 1), IsRect(240, rows[r], 240, 134)) << r;
    // Clears the grid before the next layouts: the stop code covers window 0 and the loop the
    // other 63. Windows left enabled would spoil the counts checked below.
    ASSERT_EQ(SAMPLE_COMM_VO_StopChn(0, VO_STOP_1), HI_SUCCESS);
    for (int i = 1; i < 64; ++i) ASSERT_EQ(HI_MPI_VO_DisableChn(0, i), HI_SUCCESS);

    // Windows fill a row from left to right before the next row begins. Two windows use a 2 by 2
    // grid and eight a 3 by 3 grid, so window 7 of eight is in row 2, column 1, at 640, 720. The
    // 2X4 mode has two columns and four rows: window 5 is in row 2, column 1, at 960, 540.
    struct Case {
        SAMPLE_VO_MODE_E mode;
        int window;
        RECT_S rect;
        size_t windows;
    } cases[] = {
        {VO_MODE_1MUX, 0, {0, 0, 1920, 1080}, 1},     {VO_MODE_2MUX, 1, {960, 0, 960, 540}, 2},
        {VO_MODE_8MUX, 7, {640, 720, 640, 360}, 8},   {VO_MODE_49MUX, 48, {1644, 924, 274, 154}, 49},
        {VO_MODE_2X4, 5, {960, 540, 960, 270}, 8},    {VO_MODE_2X4, 7, {960, 810, 960, 270}, 8},
        {VO_MODE_9MUX, 4, {640, 360, 640, 360}, 9},   {VO_MODE_16MUX, 5, {480, 270, 480, 270}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testing::internal::CaptureStdout();
        ASSERT_EQ(SAMPLE_COMM_VO_StartChn(0, c.mode), HI_SUCCESS);
        // The printed size is the layer's, read back from the platform, and not the size of a
        // window.
        EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("u32Width:1920, u32Height:1080"));
        EXPECT_THAT(rect_of(c.window), IsRect(c.rect.s32X, c.rect.s32Y, c.rect.u32Width, c.rect.u32Height));
        EXPECT_EQ(mpi_test::vo_enabled_windows(0).size(), c.windows);
        for (size_t i = 0; i < c.windows; ++i) ASSERT_EQ(HI_MPI_VO_DisableChn(0, HI_S32(i)), HI_SUCCESS);
    }
}

// The grid layouts scale with the layer, but these two plans have fixed coordinates for 1920 by
// 1080. On a 3840 by 2160 layer window 4 ends at 1536 + 384 = 1920 and 864 + 216 = 1080, which
// leaves the rest of the layer uncovered.
TEST_F(Output, FixedPlansStayInTheTopLeftOfALargerLayer) {
    start_layout(VO_OUTPUT_3840x2160_30, VO_MODE_9_1);
    EXPECT_THAT(rect_of(9), IsRect(0, 0, 1536, 864));
    EXPECT_THAT(rect_of(4), IsRect(1536, 864, 384, 216));
    ASSERT_EQ(SAMPLE_COMM_VO_StopChn(0, VO_STOP_10), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VO_StartChn(0, VO_MODE_2X2), HI_SUCCESS);
    EXPECT_THAT(rect_of(3), IsRect(960, 540, 960, 540));
}

// Stop codes and layout codes are separate sets of numbers, and passing one for the other is
// refused before the platform is called.
TEST_F(Output, StopCodesCountWindowsFromZero) {
    start_layout(VO_OUTPUT_1080P30, VO_MODE_9_1);
    mpi_test::trace_start();
    testing::internal::CaptureStdout();
    EXPECT_EQ(SAMPLE_COMM_VO_StopChn(0, VO_MODE_9_1), HI_FAILURE) << "a layout code is not a stop code";
    EXPECT_EQ(SAMPLE_COMM_VO_StopChn(0, -1), HI_FAILURE);
    EXPECT_EQ(SAMPLE_COMM_VO_StartChn(0, VO_MODE_BUTT), HI_FAILURE);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("failed with 0!"));
    EXPECT_TRUE(mpi_test::trace_stop().empty()) << "no platform call";

    // Stops windows 0 to 3 and leaves 4 to 9. The later stop for ten covers the first four a
    // second time, and disabling a window that is already off counts as success.
    ASSERT_EQ(SAMPLE_COMM_VO_StopChn(0, VO_STOP_4), HI_SUCCESS);
    EXPECT_THAT(mpi_test::vo_enabled_windows(0), ElementsAreArray({4, 5, 6, 7, 8, 9}));
    ASSERT_EQ(SAMPLE_COMM_VO_StopChn(0, VO_STOP_10), HI_SUCCESS);
    EXPECT_TRUE(mpi_test::vo_enabled_windows(0).empty());
}

// Interlaced timings report the same size and rate as the progressive ones, so 1080I50 gives 50.
// The user-defined timing falls back to the PAL values.
TEST_F(Output, TimingTable) {
    struct Case {
        VO_INTF_SYNC_E sync;
        HI_U32 w, h, fps;
    } cases[] = {
        {VO_OUTPUT_1080P30, 1920, 1080, 30}, {VO_OUTPUT_3840x2160_30, 3840, 2160, 30},
        {VO_OUTPUT_1080I50, 1920, 1080, 50}, {VO_OUTPUT_1080P50, 1920, 1080, 50},
        {VO_OUTPUT_1080I60, 1920, 1080, 60}, {VO_OUTPUT_1080P60, 1920, 1080, 60},
        {VO_OUTPUT_USER, 720, 576, 25},      {VO_OUTPUT_PAL, 720, 576, 25},
        {VO_OUTPUT_240x320_50, 240, 320, 50}, {VO_OUTPUT_7680x4320_30, 7680, 4320, 30},
    };
    for (const Case& c : cases) {
        HI_U32 w = 0, h = 0, fps = 0;
        ASSERT_EQ(SAMPLE_COMM_VO_GetWH(c.sync, &w, &h, &fps), HI_SUCCESS) << c.sync;
        EXPECT_EQ(std::tuple(w, h, fps), std::tuple(c.w, c.h, c.fps)) << c.sync;
    }
    for (int refused : {27, 29, 30, 32, 34, 38, 48, -1}) {
        // Starts with 7 in each output. The sum of 21 after a refusal shows that the outputs were
        // not touched, so a caller that ignores the result goes on with whatever its variables
        // held before.
        HI_U32 w = 7, h = 7, fps = 7;
        testing::internal::CaptureStdout();
        EXPECT_EQ(SAMPLE_COMM_VO_GetWH(VO_INTF_SYNC_E(refused), &w, &h, &fps), HI_FAILURE) << refused;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w + h + fps, 21u) << "nothing written";
    }
}

// ---- layouts as seen on the composed picture ------------------------------

const Rgb kColours[10] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},   {0, 255, 255},
                          {255, 0, 255}, {128, 64, 0},  {255, 255, 255}, {0, 128, 128},   {64, 0, 128}};

// Puts ten processing groups in front of the ten windows, so a layout is judged by where each
// group's colour lands. This also catches a wrong window order, which a list of rectangles alone
// may not reveal.
class Layouts : public OutputTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, since the groups and the output are created on the
        // platform it prepares.
        OutputTest::SetUp();
        VPSS_GRP_ATTR_S g{};
        g.u32MaxW = 1920;
        g.u32MaxH = 1080;
        g.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
        g.stFrameRate = {-1, -1};
        VPSS_CHN_ATTR_S c[4] = {};
        c[0].enChnMode = VPSS_CHN_MODE_AUTO;
        c[0].u32Width = 1920;
        c[0].u32Height = 1080;
        c[0].enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
        c[0].stFrameRate = {-1, -1};
        // Only channel 0 of each group is switched on; it is the channel bound to the windows
        // later.
        const HI_S32 flags[4] = {1, 0, 0, 0};
        for (int grp = 0; grp < 10; ++grp) ASSERT_EQ(SAMPLE_COMM_VPSS_Start(grp, flags, &g, c), HI_SUCCESS);
        cfg_ = running_config();
        testing::internal::CaptureStdout();
        ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&cfg_), HI_SUCCESS);
        testing::internal::GetCapturedStdout();
    }
    // Binds group g to window g for the first `windows`, feeds each group its
    // colour, and composes.
    PictureRef show(int windows) {
        // Group and window share the same number here. The bindings come before the pictures so
        // that each picture has a window to go to. Failures are reported without leaving, because
        // a fatal assertion is not allowed in a function that returns a value.
        for (int w = 0; w < windows; ++w) EXPECT_EQ(SAMPLE_COMM_VPSS_Bind_VO(w, 0, 0, w), HI_SUCCESS);
        for (int g = 0; g < 10; ++g) {
            const Rgb c = kColours[g];
            // All ten groups are fed even when fewer windows are bound. The source is a full 1920
            // by 1080 picture, so a window shows it scaled to its own size.
            mpi_test::inject_into({HI_ID_VPSS, g, 0}, mpi_test::solid(1920, 1080, c.r, c.g, c.b));
        }
        return mpi_test::vo_compose_now(0);
    }
    SAMPLE_VO_CONFIG_S cfg_;
};

// Windows 0 to 4 run along the bottom from left to right, 5 to 8 climb the right edge from y = 648
// to 0, and 9 is the large one. Small windows are 384 by 216, a fifth of the screen each way, so
// the large one is 1920 - 384 = 1536 wide and 1080 - 216 = 864 high.
TEST_F(Layouts, NinePlusOneRunsWindowsFiveToEightUpward) {
    const auto frame = show(10);
    const RECT_S rects[10] = {{0, 864, 384, 216},    {384, 864, 384, 216}, {768, 864, 384, 216},
                              {1152, 864, 384, 216}, {1536, 864, 384, 216}, {1536, 648, 384, 216},
                              {1536, 432, 384, 216}, {1536, 216, 384, 216}, {1536, 0, 384, 216},
                              {0, 0, 1536, 864}};
    for (int w = 0; w < 10; ++w) EXPECT_TRUE(rect_has(frame, rects[w], kColours[w])) << "window " << w;
}

// The grid modes go along rows, but this plan goes down columns: window 1 lies below window 0, at
// 0, 540. Windows 0 and 3 sit in the same place under either order, so only 1 and 2 tell the two
// apart.
TEST_F(Layouts, TwoByTwoRunsDownTheLeftColumnFirst) {
    ASSERT_EQ(SAMPLE_COMM_VO_StopChn(0, VO_STOP_10), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VO_StartChn(0, VO_MODE_2X2), HI_SUCCESS);
    const auto frame = show(4);
    EXPECT_TRUE(rect_has(frame, {0, 0, 960, 540}, kColours[0]));
    EXPECT_TRUE(rect_has(frame, {0, 540, 960, 540}, kColours[1]));
    EXPECT_TRUE(rect_has(frame, {960, 0, 960, 540}, kColours[2]));
    EXPECT_TRUE(rect_has(frame, {960, 540, 960, 540}, kColours[3]));
}

TEST_F(Layouts, OneWindowFillsTheScreenAndSwitchesBack) {
    ASSERT_EQ(SAMPLE_COMM_VO_StopChn(0, VO_STOP_10), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VO_StartChn(0, VO_MODE_1MUX), HI_SUCCESS);
    // Group 6 feeds window 0, so the two numbers differ here. Its 1280 by 720 picture has to be
    // enlarged to reach all corners of the screen.
    ASSERT_EQ(SAMPLE_COMM_VPSS_Bind_VO(6, 0, 0, 0), HI_SUCCESS);
    mpi_test::inject_into({HI_ID_VPSS, 6, 0}, mpi_test::solid(1280, 720, 128, 64, 0));
    EXPECT_TRUE(rect_has(mpi_test::vo_compose_now(0), {0, 0, 1920, 1080}, kColours[6]));

    // Group 6 has to be released from window 0 before the ten windows return, because the helper
    // then binds group 0 to that window and group 6 to window 6.
    ASSERT_EQ(SAMPLE_COMM_VPSS_UnBind_VO(6, 0, 0, 0), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VO_StopChn(0, VO_STOP_1), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VO_StartChn(0, VO_MODE_9_1), HI_SUCCESS);
    const auto frame = show(10);
    EXPECT_TRUE(rect_has(frame, {0, 0, 1536, 864}, kColours[9]));
    EXPECT_TRUE(rect_has(frame, {1536, 0, 384, 216}, kColours[8]));
}

// ---- HDMI -----------------------------------------------------------------

TEST(HdmiFormat, TimingToFormat) {
    const std::map<int, int> table = {{0, 11},  {1, 14},  {2, 4},   {3, 3},   {4, 2},   {5, 8},   {6, 7},
                                      {7, 6},   {8, 5},   {9, 1},   {10, 0},  {11, 9},  {12, 10}, {13, 20},
                                      {14, 21}, {15, 24}, {16, 25}, {17, 26}, {18, 23}, {19, 29}, {21, 32},
                                      {25, 37}, {26, 34}, {28, 36}, {31, 40}, {33, 42}};
    for (int sync = -1; sync <= 48; ++sync) {
        // Begins with a value that no row expects, so a conversion that writes nothing is noticed.
        // Zero alone does not mean an unknown timing, since timing 10 maps to it as a regular
        // entry.
        HI_HDMI_VIDEO_FMT_E fmt = HI_HDMI_VIDEO_FMT_BUTT;
        SAMPLE_COMM_VO_HdmiConvertSync(VO_INTF_SYNC_E(sync), &fmt);
        const auto it = table.find(sync);
        EXPECT_EQ(int(fmt), it == table.end() ? 0 : it->second) << sync;
    }
}

// A start reads the transmitter's attributes, changes some and writes them back, so older settings
// can survive it. With dynamic range 2 the deep colour mode is among those kept; with 0 and 1 it
// is set to 24 bit.
TEST_F(OutputTest, HdmiDynamicRangeTwoKeepsTheTransmittersDeepColour) {
    ASSERT_EQ(HI_MPI_HDMI_Init(), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_HDMI_Open(HI_HDMI_ID_0), HI_SUCCESS);
    HI_HDMI_ATTR_S attr{};
    ASSERT_EQ(HI_MPI_HDMI_GetAttr(HI_HDMI_ID_0, &attr), HI_SUCCESS);
    attr.enDeepColorMode = HI_HDMI_DEEP_COLOR_36BIT;
    attr.enSampleRate = HI_HDMI_SAMPLE_RATE_44K;
    ASSERT_EQ(HI_MPI_HDMI_SetAttr(HI_HDMI_ID_0, &attr), HI_SUCCESS);
    // Closed but not de-initialised, so that the settings written above are still there when the
    // sample's start reads them.
    ASSERT_EQ(HI_MPI_HDMI_Close(HI_HDMI_ID_0), HI_SUCCESS);

    ASSERT_EQ(SAMPLE_COMM_VO_HdmiStartByDyRg(VO_OUTPUT_1080P30, DYNAMIC_RANGE_HDR10), HI_SUCCESS);
    auto s = mpi_test::hdmi_state();
    EXPECT_EQ(s.attr.enVidOutMode, HI_HDMI_VIDEO_MODE_YCBCR422);
    EXPECT_EQ(s.attr.enDeepColorMode, HI_HDMI_DEEP_COLOR_36BIT);
    EXPECT_EQ(s.attr.enSampleRate, HI_HDMI_SAMPLE_RATE_44K) << "fields not set are kept";
    ASSERT_EQ(SAMPLE_COMM_VO_HdmiStop(), HI_SUCCESS);

    // The same timing with range 1 replaces the 36-bit mode and returns to 4:4:4, so the result
    // depends on the range passed in and not on the previous start.
    ASSERT_EQ(SAMPLE_COMM_VO_HdmiStartByDyRg(VO_OUTPUT_1080P30, DYNAMIC_RANGE_SDR10), HI_SUCCESS);
    s = mpi_test::hdmi_state();
    EXPECT_EQ(s.attr.enVidOutMode, HI_HDMI_VIDEO_MODE_YCBCR444) << "dynamic range 1 is like 0";
    EXPECT_EQ(s.attr.enDeepColorMode, HI_HDMI_DEEP_COLOR_24BIT);
    EXPECT_EQ(s.attr.enBitDepth, HI_HDMI_BIT_DEPTH_16);
    EXPECT_EQ(s.attr.enDefaultMode, HI_HDMI_FORCE_HDMI);
}

// The first failing step decides the return value, yet close and de-initialise still run.
// Returning at once would keep the transmitter initialised.
TEST_F(OutputTest, HdmiStopReportsTheFirstFailureAndStillReleases) {
    ASSERT_EQ(SAMPLE_COMM_VO_HdmiStart(VO_OUTPUT_1080P30), HI_SUCCESS);
    mpi_test::fail_call("HI_MPI_HDMI_Stop", 1, hdmi_err(HI_ERRNO_BUSY));
    testing::internal::CaptureStdout();
    EXPECT_EQ(SAMPLE_COMM_VO_HdmiStop(), hdmi_err(HI_ERRNO_BUSY));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("HI_MPI_HDMI_Stop failed at SAMPLE_COMM_VO_HdmiStop"));
    EXPECT_FALSE(mpi_test::hdmi_state().initialised);
}

// Nothing has been started here, so the calls do not depend on what is running. Seven layers with
// 65 windows each make 455 window calls; there are seven layers but only six devices, and a device
// comes last.
TEST_F(OutputTest, ExitDisablesEveryWindowLayerAndDevice) {
    mpi_test::trace_start();
    SAMPLE_COMM_VO_Exit();
    const auto names = mpi_test::call_names(mpi_test::trace_stop());
    EXPECT_EQ(std::count(names.begin(), names.end(), "HI_MPI_VO_DisableChn"), 7 * 65);
    EXPECT_EQ(std::count(names.begin(), names.end(), "HI_MPI_VO_DisableVideoLayer"), 7);
    EXPECT_EQ(std::count(names.begin(), names.end(), "HI_MPI_VO_Disable"), 6);
    EXPECT_EQ(names.back(), "HI_MPI_VO_Disable");
}

// A further layer needs a device that is already enabled, so the main output starts first. The
// defaults choose layer 2 with a single window, and stopping it works on that layer without the
// main configuration.
TEST_F(OutputTest, FurtherLayerStartsOnTheRunningDevice) {
    SAMPLE_VO_CONFIG_S cfg = running_config();
    cfg.enVoIntfType = VO_INTF_BT1120;
    testing::internal::CaptureStdout();
    ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), HI_SUCCESS);
    SAMPLE_VO_LAYER_CONFIG_S layer{};
    layer.enDstDynamicRange = DYNAMIC_RANGE_SDR8;
    ASSERT_EQ(SAMPLE_COMM_VO_GetDefLayerConfig(&layer), HI_SUCCESS);
    EXPECT_EQ(layer.VoLayer, 2);
    ASSERT_EQ(SAMPLE_COMM_VO_StartLayerChn(&layer), HI_SUCCESS);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(mpi_test::vo_layer(2).enabled);
    EXPECT_EQ(mpi_test::vo_enabled_windows(2).size(), 1u);
    ASSERT_EQ(SAMPLE_COMM_VO_StopLayerChn(&layer), HI_SUCCESS);
    EXPECT_FALSE(mpi_test::vo_layer(2).enabled);
    EXPECT_EQ(SAMPLE_COMM_VO_StartLayerChn(nullptr), HI_FAILURE);
    EXPECT_EQ(SAMPLE_COMM_VO_GetDefConfig(nullptr), HI_FAILURE);
}

}  // namespace
