// Write-back capture: the default start, the depth rule, refusals, and the
// composed pictures it keeps.
#include <gmock/gmock.h>

#include "mpi_test_vo.h"
#include "output_fixture.h"
#include "sample_comm_vo.h"

namespace {

using output_test::HeldClockTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds the full platform code from a bare errno; HI_ERRNO_NOT_SUPPORT, for instance, becomes
// 0xa00f8008, the value the refusal test finds in the printed message.
HI_S32 vo_err(int n) { return HI_DEF_ERR(HI_ID_VO, n); }

class Wbc : public HeldClockTest {
protected:
    // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    SAMPLE_VO_WBC_CONFIG_S defaults() {
        SAMPLE_VO_WBC_CONFIG_S c;
        memset(&c, 0x5A, sizeof c);  // whatever the caller's record held before
        EXPECT_EQ(SAMPLE_COMM_VO_GetDefWBCConfig(&c), HI_SUCCESS);
        return c;
    }
    // Runs one start with the platform calls traced and stdout captured, leaving both results in
    // the members for the test to inspect. The record goes in by reference, since the start writes
    // into it.
    HI_S32 start(SAMPLE_VO_WBC_CONFIG_S& c) {
        mpi_test::trace_start();
        testing::internal::CaptureStdout();
        const HI_S32 r = SAMPLE_COMM_VO_StartWBC(&c);
        output_ = testing::internal::GetCapturedStdout();
        calls_ = mpi_test::call_names(mpi_test::trace_stop());
        return r;
    }
    std::string output_;
    std::vector<std::string> calls_;
};

TEST_F(Wbc, DefaultConfigurationStartsWithoutADepthCall) {
    SAMPLE_VO_WBC_CONFIG_S c = defaults();
    EXPECT_EQ(c.VoWbc, 0);
    EXPECT_EQ(c.s32Depth, -1);
    ASSERT_EQ(start(c), HI_SUCCESS);
    // ElementsAre demands this exact list in this order, so a depth call would fail here; the
    // default depth of -1 skips it.
    EXPECT_THAT(calls_, ElementsAre("HI_MPI_VO_SetWBCSource", "HI_MPI_VO_SetWBCAttr", "HI_MPI_VO_EnableWBC"));
    const auto s = mpi_test::vo_wbc();
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.attr.stTargetSize.u32Width, 1920u);
    EXPECT_EQ(s.attr.stTargetSize.u32Height, 1080u);
    EXPECT_EQ(s.attr.enPixelFormat, PIXEL_FORMAT_YVU_SEMIPLANAR_420);
    EXPECT_EQ(s.attr.u32FrameRate, 30u);
    EXPECT_EQ(s.attr.enDynamicRange, DYNAMIC_RANGE_SDR8);
    EXPECT_EQ(s.attr.enCompressMode, COMPRESS_MODE_NONE);
    EXPECT_EQ(s.source.enSourceType, VO_WBC_SOURCE_DEV);
    EXPECT_EQ(s.source.u32SourceId, 0u);
    EXPECT_EQ(s.depth, 0u);
    ASSERT_EQ(SAMPLE_COMM_VO_StopWBC(&c), HI_SUCCESS);
    EXPECT_FALSE(mpi_test::vo_wbc().enabled);
}

TEST_F(Wbc, AnyDepthFromZeroUpSetsFive) {
    for (HI_S32 depth : {0, 8, -1}) {
        SCOPED_TRACE(depth);
        // Platform state outlives each pass. Attributes are refused while capture is enabled, and
        // without the depth reset the last pass (-1) would still see the 5 set by the pass before.
        ASSERT_EQ(HI_MPI_VO_DisableWBC(0), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VO_SetWBCDepth(0, 0), HI_SUCCESS);
        SAMPLE_VO_WBC_CONFIG_S c = defaults();
        c.s32Depth = depth;
        ASSERT_EQ(start(c), HI_SUCCESS);
        // Only the sign of the depth matters: 0 and 8 both end as 5, and -1 makes no call.
        const bool called = std::count(calls_.begin(), calls_.end(), "HI_MPI_VO_SetWBCDepth") == 1;
        EXPECT_EQ(called, depth >= 0);
        EXPECT_EQ(mpi_test::vo_wbc().depth, depth >= 0 ? 5u : 0u);
    }
}

TEST_F(Wbc, OverridesLandInTheCallersRecord) {
    SAMPLE_VO_WBC_CONFIG_S c = defaults();
    c.enDynamicRange = DYNAMIC_RANGE_HDR10;
    c.enCompressMode = COMPRESS_MODE_SEG;
    c.enSourceType = VO_WBC_SOURCE_VIDEO;
    ASSERT_EQ(start(c), HI_SUCCESS);
    // The start copies the separate override fields into the nested attribute and source
    // structures of the caller's own record before handing those to the platform.
    EXPECT_EQ(c.stWbcAttr.enDynamicRange, DYNAMIC_RANGE_HDR10);
    EXPECT_EQ(c.stWbcAttr.enCompressMode, COMPRESS_MODE_SEG);
    EXPECT_EQ(c.stWbcSource.enSourceType, VO_WBC_SOURCE_VIDEO);
    EXPECT_EQ(mpi_test::vo_wbc().attr.enDynamicRange, DYNAMIC_RANGE_HDR10);
}

TEST_F(Wbc, RefusedAttributesLeaveTheSourceSet) {
    SAMPLE_VO_WBC_CONFIG_S c = defaults();
    // A zero width is refused by the attribute call, after the source is already set. Nothing is
    // rolled back, and the caller gets plain HI_FAILURE while the platform's code appears only in
    // the message.
    c.stWbcAttr.stTargetSize.u32Width = 0;
    EXPECT_EQ(start(c), HI_FAILURE);
    EXPECT_THAT(output_, HasSubstr("failed with 0xa00f8003!"));
    EXPECT_THAT(calls_, ElementsAre("HI_MPI_VO_SetWBCSource", "HI_MPI_VO_SetWBCAttr"));
    const auto s = mpi_test::vo_wbc();
    EXPECT_TRUE(s.source_set);
    EXPECT_FALSE(s.attr_set);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(HI_MPI_VO_EnableWBC(0), vo_err(HI_ERRNO_NOT_CONFIG));

    // With a depth of 0 or more, the depth call comes before the source call, so its failure ends
    // the start at once. This path returns the platform's own code, not HI_FAILURE.
    c = defaults();
    c.s32Depth = 1;
    mpi_test::fail_call("HI_MPI_VO_SetWBCDepth", 1, vo_err(HI_ERRNO_NOT_SUPPORT));
    EXPECT_EQ(start(c), vo_err(HI_ERRNO_NOT_SUPPORT));
    EXPECT_THAT(output_, HasSubstr("Dev(0) HI_MPI_VO_SetWbcDepth errno 0xa00f8008"));
    EXPECT_THAT(calls_, ElementsAre("HI_MPI_VO_SetWBCDepth"));
}

TEST_F(Wbc, DefaultAttributesCheckBothPointers) {
    VO_WBC_ATTR_S attr{};
    // The 9 and the zeroed attributes act as markers: a default fill would change the frame rate
    // to 30.
    VO_WBC_SOURCE_S source{VO_WBC_SOURCE_VIDEO, 9};
    testing::internal::CaptureStdout();
    EXPECT_EQ(SAMPLE_PRIVATE_VO_GetDefWbcAttr(nullptr, &source), HI_FAILURE);
    EXPECT_EQ(SAMPLE_PRIVATE_VO_GetDefWbcAttr(&attr, nullptr), HI_FAILURE);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("pstWbcAttr is NULL !!, Line:"));
    EXPECT_THAT(out, HasSubstr("pstWbcSource is NULL !!"));
    EXPECT_EQ(source.u32SourceId, 9u) << "nothing filled";
    EXPECT_EQ(attr.u32FrameRate, 0u);
    EXPECT_EQ(SAMPLE_COMM_VO_GetDefWBCConfig(nullptr), HI_FAILURE);
}

TEST_F(Wbc, KeepsComposedPicturesAtItsRateAndDepth) {
    // Device 0 at 30 fps showing a red window.
    output_test::start_device_and_layer();
    output_test::start_window(0, {0, 0, 1920, 1080});
    mpi_test::inject_into({HI_ID_VO, 0, 0}, mpi_test::solid(640, 360, 255, 0, 0));

    SAMPLE_VO_WBC_CONFIG_S c = defaults();
    // Zero still selects a depth of 5, which the kept count below relies on.
    c.s32Depth = 0;
    c.stWbcAttr.stTargetSize = {640, 360};
    c.stWbcAttr.u32FrameRate = 15;
    ASSERT_EQ(start(c), HI_SUCCESS);
    // At 15 out of 30 fps every second picture is written, so 14 compositions give 7; with a depth
    // of 5 the two oldest are no longer kept.
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(mpi_test::vo_compose_now(0));
    const auto s = mpi_test::vo_wbc();
    EXPECT_EQ(s.written, 7u) << "15 of every 30 composed pictures";
    EXPECT_EQ(s.kept, 5u) << "the latest `depth`";

    VIDEO_FRAME_INFO_S f{};
    ASSERT_EQ(HI_MPI_VO_GetWBCFrame(0, &f, 0), HI_SUCCESS);
    EXPECT_EQ(f.stVFrame.u32Width, 640u);
    EXPECT_EQ(f.stVFrame.u32Height, 360u);
    // The address arrives as an integer. The sample is the centre pixel, row 180 and column 320 of
    // 640x360, and rows are stepped by stride because it may exceed the width. The tolerance of 2
    // absorbs rounding in colour conversion and scaling.
    const auto* luma = reinterpret_cast<const uint8_t*>(uintptr_t(f.stVFrame.u64VirAddr[0]));
    EXPECT_NEAR(luma[180 * f.stVFrame.u32Stride[0] + 320], mpi_test::rgb_to_yuv(255, 0, 0).y, 2);
    EXPECT_EQ(HI_MPI_VO_ReleaseWBCFrame(0, &f), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VO_SetWBCAttr(0, &c.stWbcAttr), vo_err(HI_ERRNO_NOT_PERM)) << "not while enabled";
    ASSERT_EQ(SAMPLE_COMM_VO_StopWBC(&c), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VO_GetWBCFrame(0, &f, 0), vo_err(HI_ERRNO_NOT_PERM));
}

}  // namespace
