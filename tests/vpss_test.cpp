// VPSS groups and channels: their state rules, the pictures they pass on, the
// frames the program fetches; and the pipeline's group start/stop and binds.
#include <gmock/gmock.h>

#include "hi_vo.h"
#include "hi_vpss.h"
#include "mpi_test_vpss.h"
#include "output_fixture.h"
#include "sample_comm_vpss.h"

namespace {

using output_test::OutputTest;
using ::testing::ElementsAre;

// The value has its top bit set, so it does not fit a positive HI_S32 and the cast makes it
// negative. Compare it through masks or for equality, not by order.
constexpr HI_S32 kVpssErr = HI_S32(0xA0078000u);
// Combines the VPSS module id with an error number into the full code the calls return.
// HI_ERRNO_NOMEM, for example, becomes 0xa007800c, the value the failure test below looks for in
// the printed text.
HI_S32 vpss_err(int n) { return HI_DEF_ERR(HI_ID_VPSS, n); }

// A group setup that CreateGrp accepts as it stands. Tests copy it and change single fields, so a
// refusal can be traced to the field that was changed.
VPSS_GRP_ATTR_S group_attr() {
    VPSS_GRP_ATTR_S a{};
    a.u32MaxW = 1920;
    a.u32MaxH = 1080;
    a.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    // -1 for both source and target rate turns rate control off, so pictures are not thinned out
    // unless a test sets a real pair.
    a.stFrameRate = {-1, -1};
    return a;
}

// The value-initialised struct leaves u32Depth at 0, so a channel built here keeps no frames for
// the program until a test raises the depth.
VPSS_CHN_ATTR_S chn_attr(VPSS_CHN_MODE_E mode = VPSS_CHN_MODE_AUTO, HI_U32 w = 1920, HI_U32 h = 1080) {
    VPSS_CHN_ATTR_S a{};
    a.enChnMode = mode;
    a.u32Width = w;
    a.u32Height = h;
    a.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    a.enCompressMode = COMPRESS_MODE_SEG;
    a.stFrameRate = {-1, -1};
    return a;
}

// Collects what an AVS sink receives (the model has no AVS unit).
class SinkProbe : public mpi_test::Sink {
public:
    // Both vectors grow by one entry per delivery, so equal indexes describe the same picture. A
    // test that clears only one of them breaks that pairing.
    void receive(const MPP_CHN_S& sink, const mpi_test::PictureRef& p) override {
        got.push_back({sink.s32DevId, sink.s32ChnId});
        pictures.push_back(p);
    }
    std::vector<std::pair<int, int>> got;
    std::vector<mpi_test::PictureRef> pictures;
};

// The tests create groups without initialising the system themselves. They rely on the base
// fixture for that, since CreateGrp answers NOT_READY once the system has exited.
class Vpss : public OutputTest {};

TEST_F(Vpss, GroupAndChannelStateRules) {
    const VPSS_GRP_ATTR_S g = group_attr();
    const VPSS_CHN_ATTR_S c = chn_attr();
    EXPECT_EQ(HI_MPI_VPSS_StartGrp(3), vpss_err(HI_ERRNO_UNEXIST));
    // An id outside the range is told apart from a legal but unused one: 256 gives INVALID_DEVID,
    // while group 3 above gives UNEXIST.
    EXPECT_EQ(HI_MPI_VPSS_CreateGrp(256, &g), vpss_err(HI_ERRNO_INVALID_DEVID));
    EXPECT_EQ(HI_MPI_VPSS_CreateGrp(3, nullptr), vpss_err(HI_ERRNO_NULL_PTR));
    ASSERT_EQ(HI_MPI_VPSS_CreateGrp(3, &g), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VPSS_CreateGrp(3, &g), vpss_err(HI_ERRNO_EXIST));
    EXPECT_EQ(HI_MPI_VPSS_EnableChn(3, 0), vpss_err(HI_ERRNO_NOT_CONFIG)) << "attributes first";
    EXPECT_EQ(HI_MPI_VPSS_SetChnAttr(3, 12, &c), vpss_err(HI_ERRNO_INVALID_CHNID));
    ASSERT_EQ(HI_MPI_VPSS_SetChnAttr(3, 0, &c), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_EnableChn(3, 0), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_StartGrp(3), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VPSS_DestroyGrp(3), vpss_err(HI_ERRNO_NOT_PERM)) << "a started group is stopped first";
    EXPECT_TRUE(mpi_test::vpss_group(3).started);
    // Teardown runs stop, disable, destroy. The stop has to come first, because the destroy tried
    // above was refused while the group was running.
    EXPECT_EQ(HI_MPI_VPSS_StopGrp(3), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VPSS_DisableChn(3, 0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VPSS_DestroyGrp(3), HI_SUCCESS);
    EXPECT_FALSE(mpi_test::vpss_group(3).created);
    // The exit stays at the end: after it even the CreateGrp call that succeeded earlier, with the
    // same arguments, is refused.
    EXPECT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VPSS_CreateGrp(3, &g), vpss_err(HI_ERRNO_NOT_READY));
    // Only the upper halves are compared, which leaves out the error number in the low bits. Both
    // sides should come to 0xA0070000.
    EXPECT_EQ(vpss_err(0) & 0xFFFF0000, kVpssErr & 0xFFFF0000);
}

TEST_F(Vpss, RefusesAttributesOutsideTheUnitsRanges) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each one damages
        // a single field of an otherwise valid setup; the last asks for 30 pictures out of 15.
        void (*spoil)(VPSS_GRP_ATTR_S&);
    } cases[] = {
        {"width too small", [](VPSS_GRP_ATTR_S& a) { a.u32MaxW = 16; }},
        {"odd height", [](VPSS_GRP_ATTR_S& a) { a.u32MaxH = 1081; }},
        {"RGB input", [](VPSS_GRP_ATTR_S& a) { a.enPixelFormat = PIXEL_FORMAT_ARGB_1555; }},
        {"rate up", [](VPSS_GRP_ATTR_S& a) { a.stFrameRate = {15, 30}; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the previous case's bad field from causing the refusal.
        VPSS_GRP_ATTR_S a = group_attr();
        c.spoil(a);
        EXPECT_EQ(HI_MPI_VPSS_CreateGrp(0, &a), vpss_err(HI_ERRNO_ILLEGAL_PARAM)) << c.what;
    }
    VPSS_GRP_ATTR_S g = group_attr();
    // Group 0 is the id that was refused in the loop. Success here also shows that a refused
    // create leaves no group behind, as otherwise this would return EXIST.
    ASSERT_EQ(HI_MPI_VPSS_CreateGrp(0, &g), HI_SUCCESS);
    VPSS_CHN_ATTR_S deep = chn_attr();
    // One above the limit, so the test follows VPSS_MAX_DEPTH if that constant changes.
    deep.u32Depth = VPSS_MAX_DEPTH + 1;
    EXPECT_EQ(HI_MPI_VPSS_SetChnAttr(0, 0, &deep), vpss_err(HI_ERRNO_ILLEGAL_PARAM));
    VPSS_CHN_ATTR_S tiny = chn_attr(VPSS_CHN_MODE_USER, 8, 8);
    EXPECT_EQ(HI_MPI_VPSS_SetChnAttr(0, 0, &tiny), vpss_err(HI_ERRNO_ILLEGAL_PARAM));
}

TEST_F(Vpss, StartedGroupPassesThePictureItselfToEveryEnabledChannel) {
    SinkProbe probe;
    mpi_test::StandIn stand_in(HI_ID_AVS, probe);
    const VPSS_GRP_ATTR_S g = group_attr();
    const VPSS_CHN_ATTR_S c = chn_attr();
    ASSERT_EQ(HI_MPI_VPSS_CreateGrp(5, &g), HI_SUCCESS);
    // Channels 0 and 2 leave a gap at 1, so delivery has to follow the enabled channels and not a
    // run of consecutive numbers.
    for (int chn : {0, 2}) {
        ASSERT_EQ(HI_MPI_VPSS_SetChnAttr(5, chn, &c), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VPSS_EnableChn(5, chn), HI_SUCCESS);
    }
    const MPP_CHN_S out0{HI_ID_VPSS, 5, 0}, out2{HI_ID_VPSS, 5, 2};
    const MPP_CHN_S enc1{HI_ID_AVS, 0, 1}, enc2{HI_ID_AVS, 0, 2};
    ASSERT_EQ(HI_MPI_SYS_Bind(&out0, &enc1), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Bind(&out2, &enc2), HI_SUCCESS);
    // Holds the same numbers as out0. The role decides the meaning: as a source the last number is
    // an output channel, as a sink it belongs to the group's input.
    const MPP_CHN_S in{HI_ID_VPSS, 5, 0};
    auto pic = mpi_test::solid(640, 360, 255, 0, 0);

    // Channels and binds are already complete, so the missing start is the only thing that can
    // hold this picture back.
    mpi_test::inject_into(in, pic);
    EXPECT_TRUE(probe.got.empty()) << "a group that is not started passes nothing";

    ASSERT_EQ(HI_MPI_VPSS_StartGrp(5), HI_SUCCESS);
    mpi_test::inject_into(in, pic);
    // ElementsAre also checks order: the sink of channel 0 is served before the sink of channel 2.
    EXPECT_THAT(probe.got, ElementsAre(std::pair{0, 1}, std::pair{0, 2}));
    // The picture is 640x360 while the channels are set to 1920x1080, so a scaled copy would not
    // compare equal to the original.
    for (const auto& p : probe.pictures) EXPECT_EQ(p, pic) << "passed by reference, not scaled per hop";

    probe.got.clear();
    // 3840x2160 exceeds the group's 1920x1080 in both directions.
    mpi_test::inject_into(in, mpi_test::solid(3840, 2160, 0, 0, 0));
    EXPECT_TRUE(probe.got.empty()) << "larger than the group's maximum";
    // The count covers the oversized picture alone; the one injected before the start does not
    // show up in it.
    EXPECT_EQ(mpi_test::vpss_group(5).dropped, 1u);
}

TEST_F(Vpss, FrameRateControlKeepsOneInThree) {
    SinkProbe probe;
    mpi_test::StandIn stand_in(HI_ID_AVS, probe);
    VPSS_GRP_ATTR_S g = group_attr();
    // 30 in and 10 out means one picture in three passes.
    g.stFrameRate = {30, 10};
    const VPSS_CHN_ATTR_S c = chn_attr();
    ASSERT_EQ(HI_MPI_VPSS_CreateGrp(0, &g), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_SetChnAttr(0, 0, &c), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_EnableChn(0, 0), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_StartGrp(0), HI_SUCCESS);
    const MPP_CHN_S out{HI_ID_VPSS, 0, 0}, enc{HI_ID_AVS, 0, 0}, in{HI_ID_VPSS, 0, 0};
    ASSERT_EQ(HI_MPI_SYS_Bind(&out, &enc), HI_SUCCESS);
    // Nine pictures are three full periods, so the result is 3 whichever picture of each three is
    // let through.
    for (int i = 0; i < 9; ++i) mpi_test::inject_into(in, mpi_test::solid(64, 64, 0, 0, 0));
    EXPECT_EQ(probe.got.size(), 3u);
}

TEST_F(Vpss, ChannelWithDepthKeepsFramesForTheProgramAtItsSize) {
    const VPSS_GRP_ATTR_S g = group_attr();
    VPSS_CHN_ATTR_S c = chn_attr(VPSS_CHN_MODE_USER, 320, 180);
    ASSERT_EQ(HI_MPI_VPSS_CreateGrp(1, &g), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_SetChnAttr(1, 0, &c), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_EnableChn(1, 0), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_StartGrp(1), HI_SUCCESS);
    VIDEO_FRAME_INFO_S f{};
    EXPECT_EQ(HI_MPI_VPSS_GetChnFrame(1, 0, &f, 0), vpss_err(HI_ERRNO_NOT_PERM)) << "depth 0 keeps nothing";

    // Reading the attributes back first means only the depth changes in the next set. That set is
    // accepted although the channel is enabled and its group is running.
    ASSERT_EQ(HI_MPI_VPSS_GetChnAttr(1, 0, &c), HI_SUCCESS);
    c.u32Depth = 2;
    ASSERT_EQ(HI_MPI_VPSS_SetChnAttr(1, 0, &c), HI_SUCCESS);
    // With a depth set, the answer changes from NOT_PERM to BUF_EMPTY: fetching is now allowed,
    // but nothing has arrived yet.
    EXPECT_EQ(HI_MPI_VPSS_GetChnFrame(1, 0, &f, 0), vpss_err(HI_ERRNO_BUF_EMPTY));
    const MPP_CHN_S in{HI_ID_VPSS, 1, 0};
    // With depth 2 the third picture pushes out the first: level 10 is lost, 120 and 240 remain.
    for (uint8_t level : {10, 120, 240}) mpi_test::inject_into(in, mpi_test::solid(1280, 720, level, level, level));
    EXPECT_EQ(mpi_test::vpss_channel(1, 0).kept, 2u) << "only the latest `depth` pictures";

    ASSERT_EQ(HI_MPI_VPSS_GetChnFrame(1, 0, &f, 100), HI_SUCCESS);
    // The input was 1280x720, so the fetched frame has been brought to the channel's own 320x180.
    EXPECT_EQ(f.stVFrame.u32Width, 320u);
    EXPECT_EQ(f.stVFrame.u32Height, 180u);
    EXPECT_EQ(f.stVFrame.enPixelFormat, PIXEL_FORMAT_YVU_SEMIPLANAR_420);
    const auto* luma = reinterpret_cast<const uint8_t*>(uintptr_t(f.stVFrame.u64VirAddr[0]));
    // Column 160 of row 90 is the centre of a 320x180 frame. Rows are stepped by the stride and
    // not the width, since the two may differ. The expected luma is that of level 120, the older
    // of the two survivors.
    EXPECT_EQ(luma[160 + 90 * f.stVFrame.u32Stride[0]], mpi_test::rgb_to_yuv(120, 120, 120).y)
        << "the oldest kept picture comes first";
    EXPECT_EQ(mpi_test::vpss_frames_held(), 1u);
    EXPECT_EQ(HI_MPI_VPSS_ReleaseChnFrame(1, 0, &f), HI_SUCCESS);
    // The struct still carries its old contents after the first release, yet the second is refused
    // and the held count below stays at 0 instead of wrapping.
    EXPECT_EQ(HI_MPI_VPSS_ReleaseChnFrame(1, 0, &f), vpss_err(HI_ERRNO_ILLEGAL_PARAM)) << "released twice";
    EXPECT_EQ(mpi_test::vpss_frames_held(), 0u);
}

// ---- the pipeline's group start and stop --------------------------------

class VpssStart : public OutputTest {
protected:
    // Member initialisers run for each test, because the test framework builds a new fixture
    // object every time. Changes made in one test do not reach the next.
    VPSS_GRP_ATTR_S grp_ = group_attr();
    VPSS_CHN_ATTR_S chn_[4] = {chn_attr(), chn_attr(), chn_attr(), chn_attr()};
};

// Flag value 2 on channel 2 is the telling case: it is non-zero, yet only a flag equal to 1
// enables a channel.
TEST_F(VpssStart, OnlyFlagOneAmongTheFirstFourEnablesAChannel) {
    // Entries past 3 are never read: a short array of four is enough.
    const HI_S32 flags[4] = {1, 0, 2, 0};
    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_VPSS_Start(4, flags, &grp_, chn_), HI_SUCCESS);
    // The exact list proves that channel 2 was not even configured, as one SetChnAttr and one
    // EnableChn appear. The group starts only after its channels are ready.
    EXPECT_THAT(mpi_test::call_names(mpi_test::trace_stop()),
                ElementsAre("HI_MPI_VPSS_CreateGrp", "HI_MPI_VPSS_SetChnAttr", "HI_MPI_VPSS_EnableChn",
                            "HI_MPI_VPSS_StartGrp"));
    EXPECT_TRUE(mpi_test::vpss_channel(4, 0).enabled);
    EXPECT_FALSE(mpi_test::vpss_channel(4, 2).enabled);

    mpi_test::trace_start();
    // Stop takes the same flags as Start, so that it disables the channels Start enabled.
    ASSERT_EQ(SAMPLE_COMM_VPSS_Stop(4, flags), HI_SUCCESS);
    EXPECT_THAT(mpi_test::call_names(mpi_test::trace_stop()),
                ElementsAre("HI_MPI_VPSS_StopGrp", "HI_MPI_VPSS_DisableChn", "HI_MPI_VPSS_DestroyGrp"));
    EXPECT_FALSE(mpi_test::vpss_group(4).created);
}

TEST_F(VpssStart, FailureLeavesEarlierStepsInPlace) {
    const HI_S32 flags[4] = {1, 0, 0, 0};
    // Makes the enable step fail after create and configure have succeeded, which puts the failure
    // in the middle of the start sequence.
    mpi_test::fail_call("HI_MPI_VPSS_EnableChn", 1, vpss_err(HI_ERRNO_NOMEM));
    testing::internal::CaptureStdout();
    // The helper returns the general HI_FAILURE; the platform's own code appears only in the
    // printed line.
    EXPECT_EQ(SAMPLE_COMM_VPSS_Start(0, flags, &grp_, chn_), HI_FAILURE);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                ::testing::HasSubstr("HI_MPI_VPSS_EnableChn failed with 0xa007800c"));
    // Nothing is rolled back: the group exists and its channel is configured, so a caller that
    // gives up has to clean these up itself.
    EXPECT_TRUE(mpi_test::vpss_group(0).created);
    EXPECT_TRUE(mpi_test::vpss_channel(0, 0).configured);
    EXPECT_FALSE(mpi_test::vpss_channel(0, 0).enabled);

    // The fault is removed before the two missing steps are finished by hand, giving the stop
    // below a running group to work on.
    mpi_test::clear_faults();
    ASSERT_EQ(HI_MPI_VPSS_EnableChn(0, 0), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_StartGrp(0), HI_SUCCESS);
    mpi_test::fail_call("HI_MPI_VPSS_DisableChn", 1, vpss_err(HI_ERRNO_BUSY));
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_VPSS_Stop(0, flags), HI_FAILURE);
    // Stop ends at the first failing call, so the group is stopped but still exists.
    EXPECT_THAT(mpi_test::call_names(mpi_test::trace_stop()),
                ElementsAre("HI_MPI_VPSS_StopGrp", "HI_MPI_VPSS_DisableChn")) << "the destroy is skipped";
}

// ---- the bind family ----------------------------------------------------

struct BindCase {
    const char* name;
    // Each row fixes its arguments inside capture-free lambdas, which lets helpers with different
    // parameter lists share one pointer type. Bind and unbind in a row must use the same numbers.
    HI_S32 (*bind)();
    HI_S32 (*unbind)();
    // Addresses are module, device, channel. For VPSS the device number is the group.
    MPP_CHN_S source, sink;
};

// Where a helper takes a single number for one end, the other part of that address is 0.
// SAMPLE_COMM_VDEC_Bind_VPSS(3, 4) links VDEC device 0 channel 3 to group 4 channel 0. A new row
// should use differing numbers where it can, so that swapped arguments show up.
const BindCase kBinds[] = {
    {"VDEC-VPSS", [] { return SAMPLE_COMM_VDEC_Bind_VPSS(3, 4); }, [] { return SAMPLE_COMM_VDEC_UnBind_VPSS(3, 4); },
     {HI_ID_VDEC, 0, 3}, {HI_ID_VPSS, 4, 0}},
    {"VI-VPSS", [] { return SAMPLE_COMM_VI_Bind_VPSS(0, 0, 0); }, [] { return SAMPLE_COMM_VI_UnBind_VPSS(0, 0, 0); },
     {HI_ID_VI, 0, 0}, {HI_ID_VPSS, 0, 0}},
    {"VPSS-VO", [] { return SAMPLE_COMM_VPSS_Bind_VO(7, 1, 0, 9); },
     [] { return SAMPLE_COMM_VPSS_UnBind_VO(7, 1, 0, 9); }, {HI_ID_VPSS, 7, 1}, {HI_ID_VO, 0, 9}},
    {"VI-VO", [] { return SAMPLE_COMM_VI_Bind_VO(1, 2, 0, 3); }, [] { return SAMPLE_COMM_VI_UnBind_VO(1, 2, 0, 3); },
     {HI_ID_VI, 1, 2}, {HI_ID_VO, 0, 3}},
    {"VI-VENC", [] { return SAMPLE_COMM_VI_Bind_VENC(0, 1, 5); },
     [] { return SAMPLE_COMM_VI_UnBind_VENC(0, 1, 5); }, {HI_ID_VI, 0, 1}, {HI_ID_VENC, 0, 5}},
    {"VPSS-VENC", [] { return SAMPLE_COMM_VPSS_Bind_VENC(2, 0, 6); },
     [] { return SAMPLE_COMM_VPSS_UnBind_VENC(2, 0, 6); }, {HI_ID_VPSS, 2, 0}, {HI_ID_VENC, 0, 6}},
    {"VPSS-AVS", [] { return SAMPLE_COMM_VPSS_Bind_AVS(1, 0, 2, 3); },
     [] { return SAMPLE_COMM_VPSS_UnBind_AVS(1, 0, 2, 3); }, {HI_ID_VPSS, 1, 0}, {HI_ID_AVS, 2, 3}},
    {"VPSS-MCF", [] { return SAMPLE_COMM_VPSS_Bind_MCF(1, 0, 1, 2); },
     [] { return SAMPLE_COMM_VPSS_UnBind_MCF(1, 0, 1, 2); }, {HI_ID_VPSS, 1, 0}, {HI_ID_MCF, 1, 2}},
    {"AVS-AVS", [] { return SAMPLE_COMM_AVS_Bind_AVS(0, 1, 2, 3); },
     [] { return SAMPLE_COMM_AVS_UnBind_AVS(0, 1, 2, 3); }, {HI_ID_AVS, 0, 1}, {HI_ID_AVS, 2, 3}},
    {"AVS-VPSS", [] { return SAMPLE_COMM_AVS_Bind_VPSS(0, 1, 8); },
     [] { return SAMPLE_COMM_AVS_UnBind_VPSS(0, 1, 8); }, {HI_ID_AVS, 0, 1}, {HI_ID_VPSS, 8, 0}},
    {"AVS-VENC", [] { return SAMPLE_COMM_AVS_Bind_VENC(0, 1, 4); },
     [] { return SAMPLE_COMM_AVS_UnBind_VENC(0, 1, 4); }, {HI_ID_AVS, 0, 1}, {HI_ID_VENC, 0, 4}},
    {"AVS-VO", [] { return SAMPLE_COMM_AVS_Bind_VO(0, 1, 0, 2); },
     [] { return SAMPLE_COMM_AVS_UnBind_VO(0, 1, 0, 2); }, {HI_ID_AVS, 0, 1}, {HI_ID_VO, 0, 2}},
    {"MCF-VI", [] { return SAMPLE_COMM_MCF_Bind_VI(0, 1, 2, 3); },
     [] { return SAMPLE_COMM_MCF_UnBind_VI(0, 1, 2, 3); }, {HI_ID_MCF, 0, 1}, {HI_ID_VI, 2, 3}},
    {"VI-MCF", [] { return SAMPLE_COMM_VI_Bind_MCF(2, 3, 1, 0); },
     [] { return SAMPLE_COMM_VI_UnBind_MCF(2, 3, 1, 0); }, {HI_ID_VI, 2, 3}, {HI_ID_MCF, 1, 0}},
    {"MCF-VO", [] { return SAMPLE_COMM_MCF_Bind_VO(1, 1, 0, 4); },
     [] { return SAMPLE_COMM_MCF_UnBind_VO(1, 1, 0, 4); }, {HI_ID_MCF, 1, 1}, {HI_ID_VO, 0, 4}},
};

TEST_F(OutputTest, EveryBindFamilyMemberWiresItsTwoAddresses) {
    for (const BindCase& c : kBinds) {
        // Adds the row's name to failure messages, which would otherwise not tell which pair
        // failed.
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bind(), HI_SUCCESS);
        const auto b = mpi_test::bindings();
        // An assert, not an expectation, because the next lines read b[0].
        ASSERT_EQ(b.size(), 1u);
        EXPECT_TRUE(mpi_test::same_chn(b[0].first, c.source));
        EXPECT_TRUE(mpi_test::same_chn(b[0].second, c.sink));
        // Each row must leave the table empty, as the next one expects to find exactly one
        // binding. A failed unbind therefore ends the test.
        ASSERT_EQ(c.unbind(), HI_SUCCESS);
        EXPECT_TRUE(mpi_test::bindings().empty());
    }
}

TEST_F(OutputTest, RefusedBindReturnsThePlatformCodeAfterTheRedLine) {
    ASSERT_EQ(SAMPLE_COMM_VPSS_Bind_VO(1, 0, 0, 1), HI_SUCCESS);
    testing::internal::CaptureStdout();
    // Group 2 asks for the output channel that group 1 already feeds.
    const HI_S32 again = SAMPLE_COMM_VPSS_Bind_VO(2, 0, 0, 1);
    // Capture ends before the checks, so their own failure messages are not swallowed.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(again, HI_ERR_SYS_EXIST) << "one source per sink";
    // The pattern must match the whole output: red on, message, colour reset, newline. The line
    // number is left open as digits, so edits to the helper's source do not break the test.
    EXPECT_THAT(out, ::testing::MatchesRegex(
                         "\x1b\\[0;31mHI_MPI_SYS_Bind\\(VPSS-VO\\) failed at SAMPLE_COMM_VPSS_Bind_VO: LINE: "
                         "[0-9]+ with 0xa0028004!\x1b\\[0;39m\n"));
    testing::internal::CaptureStdout();
    // Group 2 was never bound to this output, so the pair does not exist, even though the output
    // itself has a source.
    EXPECT_EQ(SAMPLE_COMM_VPSS_UnBind_VO(2, 0, 0, 1), HI_ERR_SYS_UNEXIST);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), ::testing::HasSubstr("HI_MPI_SYS_UnBind(VPSS-VO) failed"));
    EXPECT_EQ(mpi_test::bindings().size(), 1u) << "nothing else changes";
}

TEST_F(OutputTest, OutputToOutputUnbindFindsItsSource) {
    ASSERT_EQ(SAMPLE_COMM_VO_Bind_VO(0, 1, 1, 0), HI_SUCCESS);
    EXPECT_EQ(SAMPLE_COMM_VO_Bind_VO(0, 2, 1, 0), HI_ERR_SYS_EXIST);
    ASSERT_EQ(SAMPLE_COMM_VPSS_Bind_VO(0, 0, 1, 1), HI_SUCCESS);
    // Only the sink, device 1 channel 0, is given; the helper has to look up that 0/1 is its
    // source.
    EXPECT_EQ(SAMPLE_COMM_VO_UnBind_VO(1, 0), HI_SUCCESS);
    EXPECT_EQ(SAMPLE_COMM_VO_UnBind_VO(1, 0), HI_ERR_SYS_UNEXIST) << "nothing bound any more";
    EXPECT_EQ(SAMPLE_COMM_VO_UnBind_VO(1, 1), HI_ERR_SYS_UNEXIST) << "a VPSS source is not its to remove";
    // The binding left over is the one from VPSS to output 1/1, untouched by the refused unbind.
    EXPECT_EQ(mpi_test::bindings().size(), 1u);
}

}  // namespace
