// The local input on the VI unit: per-kind tables, the running start as the
// platform sees it, the stop, and the undo of every failing step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sample_comm_isp.h"
#include "sample_comm_vi.h"
#include "vi_test_support.h"

namespace {

using mpi_test::call_names;
using vi_test::running_config;
using vi_test::stdout_of;

// One input kind with the values its getters must give. The kind is a plain int so that rows can
// also hold numbers outside the enum, such as 16 and -3.
struct KindRow {
    int kind;
    PIC_SIZE_E size;
    HI_U32 fps;
    std::vector<combo_dev_t> combo;  // slots 0-3
    VI_INTF_MODE_E intf;
    // 0xFFF00000 takes the top 12 bits, 0xFFC00000 the top 10 and 0xFF000000 the top 8. The mask
    // does not follow the pipe format: kinds 1 to 3 pair a 12-bit mask with 10-bit pipes, and
    // kinds 7 to 9 do the reverse.
    HI_U32 mask0;
    // One size serves three records: the device, the pipe maximum and the channel must all agree
    // with it.
    HI_U32 w, h;
    DATA_RATE_E rate;
    PIXEL_FORMAT_E pipe_fmt;
    DATA_BITWIDTH_E pipe_bits;
    HI_U32 chn_depth;
};

// Walks kinds 0 to 15 and then 16 and -3. An unknown kind is not an error: the getters still
// return 0 and give 3840x2160 at 30 fps with 12-bit pipes, and receiver device 0 for each slot.
TEST(InputKindTables, EveryKind) {
    // A MIPI sensor in slot n uses receiver device 2n, so slot 3 gives 6. SLVS has devices for
    // slots 0 and 1 only and gives 0 for the others, while BT.1120 gives device 2 whatever the
    // slot.
    const std::vector<combo_dev_t> c0246{0, 2, 4, 6}, slvs{0, 2, 0, 0}, bt{2, 2, 2, 2}, none{0, 0, 0, 0};
    const auto R10 = PIXEL_FORMAT_RGB_BAYER_10BPP, R12 = PIXEL_FORMAT_RGB_BAYER_12BPP;
    const auto B10 = DATA_BITWIDTH_10, B12 = DATA_BITWIDTH_12;
    const KindRow rows[] = {
        {0, PIC_4000x3000, 30, c0246, VI_MODE_MIPI, 0xFFF00000, 4000, 3000, DATA_RATE_X1, R12, B12, 0},
        {1, PIC_3000x3000, 50, c0246, VI_MODE_MIPI, 0xFFF00000, 3000, 3000, DATA_RATE_X1, R10, B10, 0},
        {2, PIC_3000x3000, 60, c0246, VI_MODE_MIPI, 0xFFF00000, 3000, 3000, DATA_RATE_X1, R10, B10, 0},
        {3, PIC_3840x2160, 60, c0246, VI_MODE_MIPI, 0xFFF00000, 3840, 2160, DATA_RATE_X1, R10, B10, 0},
        {4, PIC_3840x2160, 30, c0246, VI_MODE_MIPI, 0xFFF00000, 3840, 2160, DATA_RATE_X1, R12, B12, 0},
        {5, PIC_1080P, 30, c0246, VI_MODE_MIPI, 0xFFF00000, 1920, 1080, DATA_RATE_X1, R12, B12, 0},
        {6, PIC_1080P, 30, c0246, VI_MODE_MIPI, 0xFFC00000, 1920, 1080, DATA_RATE_X1, R10, B10, 0},
        {7, PIC_3840x2160, 30, c0246, VI_MODE_MIPI, 0xFFC00000, 3840, 2160, DATA_RATE_X1, R12, B12, 0},
        {8, PIC_3840x2160, 30, c0246, VI_MODE_MIPI, 0xFFC00000, 3840, 2160, DATA_RATE_X1, R12, B12, 0},
        {9, PIC_3840x2160, 30, c0246, VI_MODE_MIPI, 0xFFC00000, 3840, 2160, DATA_RATE_X1, R12, B12, 0},
        {10, PIC_3840x2160, 120, slvs, VI_MODE_SLVS, 0xFFF00000, 3840, 2160, DATA_RATE_X2, R10, B10, 0},
        {11, PIC_3840x2160, 30, slvs, VI_MODE_SLVS, 0xFFF00000, 3840, 2160, DATA_RATE_X2, R12, B12, 0},
        {12, PIC_3840x2160, 60, slvs, VI_MODE_SLVS, 0xFFF00000, 3840, 2160, DATA_RATE_X2, R12, B12, 0},
        {13, PIC_4000x3000, 30, slvs, VI_MODE_SLVS, 0xFFF00000, 4000, 3000, DATA_RATE_X2, R12, B12, 0},
        {14, PIC_1080P, 240, slvs, VI_MODE_SLVS, 0xFFF00000, 1920, 1080, DATA_RATE_X2, R12, B12, 0},
        {15, PIC_1080P, 30, bt, VI_MODE_BT1120_STANDARD, 0xFF000000, 1920, 1080, DATA_RATE_X1,
         PIXEL_FORMAT_YVU_SEMIPLANAR_422, DATA_BITWIDTH_8, 1},
        {16, PIC_3840x2160, 30, none, VI_MODE_MIPI, 0xFFF00000, 3840, 2160, DATA_RATE_X1, R12, B12, 0},
        {-3, PIC_3840x2160, 30, none, VI_MODE_MIPI, 0xFFF00000, 3840, 2160, DATA_RATE_X1, R12, B12, 0},
    };
    for (const KindRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind);
        const auto kind = static_cast<SAMPLE_SNS_TYPE_E>(r.kind);
        PIC_SIZE_E size;
        HI_U32 fps;
        // Size and rate start out unset, so a failing getter must end the test before they are
        // compared.
        ASSERT_EQ(SAMPLE_COMM_VI_GetSizeBySensor(kind, &size), 0);
        ASSERT_EQ(SAMPLE_COMM_VI_GetFrameRateBySensor(kind, &fps), 0);
        EXPECT_EQ(size, r.size);
        EXPECT_EQ(fps, r.fps);
        for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(SAMPLE_COMM_VI_GetComboDevBySensor(kind, slot), r.combo[slot]);
        VI_DEV_ATTR_S dev;
        VI_PIPE_ATTR_S pipe;
        VI_CHN_ATTR_S chn;
        EXPECT_EQ(SAMPLE_COMM_VI_GetDevAttrBySns(kind, &dev), 0);
        EXPECT_EQ(SAMPLE_COMM_VI_GetPipeAttrBySns(kind, &pipe), 0);
        EXPECT_EQ(SAMPLE_COMM_VI_GetChnAttrBySns(kind, &chn), 0);
        EXPECT_EQ(dev.enIntfMode, r.intf);
        EXPECT_EQ(dev.au32ComponentMask[0], r.mask0);
        EXPECT_EQ(dev.stSize.u32Width, r.w);
        EXPECT_EQ(dev.stSize.u32Height, r.h);
        EXPECT_EQ(dev.enDataRate, r.rate);
        EXPECT_EQ(pipe.u32MaxW, r.w);
        EXPECT_EQ(pipe.u32MaxH, r.h);
        EXPECT_EQ(pipe.enPixFmt, r.pipe_fmt);
        EXPECT_EQ(pipe.enBitWidth, r.pipe_bits);
        EXPECT_EQ(chn.stSize.u32Width, r.w);
        EXPECT_EQ(chn.stSize.u32Height, r.h);
        EXPECT_EQ(chn.u32Depth, r.chn_depth);
        // Channels deliver 4:2:0 for each kind in the table, even kind 15, whose pipe format is
        // 4:2:2.
        EXPECT_EQ(chn.enPixelFormat, PIXEL_FORMAT_YVU_SEMIPLANAR_420);
    }
    // The kind-6 changes are made on the copy: kind 5 shares its tables.
    VI_DEV_ATTR_S dev;
    VI_PIPE_ATTR_S pipe;
    // The order matters: kind 6 is read first, then kind 5 into the same variable. Had the getter
    // changed the shared table, kind 5 would now show the 10-bit mask 0xFFC00000. For the pipe
    // table, the loop above has already made the kind 6 call.
    SAMPLE_COMM_VI_GetDevAttrBySns(SONY_IMX290_MIPI_2M_30FPS_12BIT_WDR3TO1, &dev);
    SAMPLE_COMM_VI_GetDevAttrBySns(SONY_IMX290_MIPI_2M_30FPS_12BIT, &dev);
    SAMPLE_COMM_VI_GetPipeAttrBySns(SONY_IMX290_MIPI_2M_30FPS_12BIT, &pipe);
    EXPECT_EQ(dev.au32ComponentMask[0], 0xFFF00000u);
    EXPECT_EQ(pipe.enPixFmt, PIXEL_FORMAT_RGB_BAYER_12BPP);
}

// Compares the records byte for byte, so fields that the table test does not look at are covered
// as well.
TEST(InputKindTables, Bt1120RecordsInFull) {
    VI_DEV_ATTR_S dev;
    VI_PIPE_ATTR_S pipe;
    VI_CHN_ATTR_S chn;
    SAMPLE_COMM_VI_GetDevAttrBySns(BT1120_2M_30FPS_8BIT, &dev);
    SAMPLE_COMM_VI_GetPipeAttrBySns(BT1120_2M_30FPS_8BIT, &pipe);
    SAMPLE_COMM_VI_GetChnAttrBySns(BT1120_2M_30FPS_8BIT, &chn);
    // The arrays must match the structs word for word, since memcmp takes its length from the
    // struct: 36 words are 144 bytes here, 17 are 68 for the pipe and 11 are 44 for the channel. A
    // field added to a struct needs a word added here.
    const uint32_t dev_words[36] = {3,    0, 0xFF000000, 0x00FF0000, 1,    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                    1,    1, 1,          0,          0,    1,          0,          0,          1920,
                                    0,    0, 1080,       0,          0,    0,          0,          0,          0,
                                    1920, 1080, 1920,    1080,       0,    0,          0,          1920,       0};
    const uint32_t pipe_words[17] = {0, 0, 1, 1920, 1080, 25, 0, 0, 0, 25, 0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0};
    const uint32_t chn_words[11] = {1920, 1080, 26, 0, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(std::memcmp(&dev, dev_words, sizeof dev), 0);
    EXPECT_EQ(std::memcmp(&pipe, pipe_words, sizeof pipe), 0);
    EXPECT_EQ(std::memcmp(&chn, chn_words, sizeof chn), 0);
}

TEST(InputKindTables, WdrAndPipeGettersAndDefaults) {
    WDR_MODE_E wdr;
    SAMPLE_PIPE_INFO_S pipes;
    // Of these three kinds only kind 6 merges three exposures, so it alone has a third pipe in
    // slot 2; -1 marks a slot without a pipe.
    for (int kind : {5, 6, 15}) {
        const auto k = static_cast<SAMPLE_SNS_TYPE_E>(kind);
        ASSERT_EQ(SAMPLE_COMM_VI_GetWDRModeBySensor(k, &wdr), 0);
        EXPECT_EQ(wdr, kind == 6 ? WDR_MODE_3To1_LINE : WDR_MODE_2To1_LINE);
        ASSERT_EQ(SAMPLE_COMM_VI_GetPipeBySensor(k, &pipes), 0);
        EXPECT_EQ(pipes.aPipe[2], kind == 6 ? 2 : -1);
        // One sum checks three slots: pipe 0 in slot 0, pipe 1 in slot 1 and no pipe in slot 3
        // give 0 + 10 - 100 = -90.
        EXPECT_EQ(pipes.aPipe[0] + pipes.aPipe[1] * 10 + pipes.aPipe[3] * 100, 0 + 10 - 100);
        EXPECT_EQ(pipes.enMastPipeMode, VI_ONLINE_VPSS_OFFLINE);
    }
    EXPECT_EQ(SAMPLE_COMM_VI_GetWDRModeBySensor(BT1120_2M_30FPS_8BIT, nullptr), -1);
    EXPECT_EQ(SAMPLE_COMM_VI_GetPipeBySensor(BT1120_2M_30FPS_8BIT, nullptr), -1);
    EXPECT_EQ(SAMPLE_COMM_VI_GetSizeBySensor(BT1120_2M_30FPS_8BIT, nullptr), -1);
    EXPECT_EQ(SAMPLE_COMM_VI_GetFrameRateBySensor(BT1120_2M_30FPS_8BIT, nullptr), -1);

    SAMPLE_VI_CONFIG_S cfg;
    // Filling each byte with 0x5C makes an untouched int read 0x5C5C5C5C, which separates fields
    // the call sets from fields it leaves alone.
    std::memset(&cfg, 0x5C, sizeof cfg);
    SAMPLE_COMM_VI_GetSensorInfo(&cfg);
    // Entry 0 defaults to the BT.1120 kind, entries 1 to 3 to kind 8 and entries 4 to 7 to kind
    // 11.
    const int kinds[8] = {15, 8, 8, 8, 11, 11, 11, 11};
    for (int i = 0; i < 8; ++i) {
        const SAMPLE_VI_INFO_S& e = cfg.astViInfo[i];
        EXPECT_EQ(e.stSnsInfo.enSnsType, kinds[i]);
        EXPECT_EQ(e.stSnsInfo.s32SnsId, i);
        EXPECT_EQ(e.stSnsInfo.s32BusId, i);
        EXPECT_EQ(e.stSnsInfo.MipiDev, i);
        // The snapshot settings are the one other part that is written: they must come back as all
        // zero, not as the fill pattern.
        SAMPLE_SNAP_INFO_S zero{};
        EXPECT_EQ(std::memcmp(&e.stSnapInfo, &zero, sizeof zero), 0);
        EXPECT_EQ(e.stDevInfo.ViDev, 0x5C5C5C5C) << "device, pipes and channel stay the caller's";
        EXPECT_EQ(e.stPipeInfo.aPipe[0], 0x5C5C5C5C);
        EXPECT_EQ(e.stChnInfo.ViChn, 0x5C5C5C5C);
    }
    // The count of working inputs is not filled in either, so a caller has to set it before a
    // start.
    EXPECT_EQ(cfg.s32WorkingViNum, 0x5C5C5C5C);
}

// Brings the system up before each test, and leaves the config to the tests because they differ in
// kind, pipes and modes. The base fixture's teardown is used unchanged.
class Input : public vi_test::ViFixture {
protected:
    void SetUp() override {
        ViFixture::SetUp();
        vi_test::start_system();
    }
};

// Pins the full list of platform calls for a normal start, so an added, dropped or moved call
// fails here. The start sets the VI-VPSS mode itself, which is why the list begins with a read and
// a write of it even though SetParam has already run.
TEST_F(Input, RunningStartMakesExactlyTheseCalls) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    ASSERT_EQ(SAMPLE_COMM_VI_SetParam(&cfg), 0);  // the pipeline build's own call
    // Tracing begins after the separate SetParam call, so its calls do not mix with those of the
    // start.
    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_VI_StartVi(&cfg), 0);
    const auto calls = mpi_test::trace_stop();
    EXPECT_EQ(call_names(calls),
              (std::vector<std::string>{"HI_MPI_SYS_GetVIVPSSMode", "HI_MPI_SYS_SetVIVPSSMode", "HI_MPI_VI_SetDevAttr",
                                        "HI_MPI_VI_EnableDev", "HI_MPI_VI_SetDevBindPipe", "HI_MPI_VI_CreatePipe",
                                        "HI_MPI_VI_StartPipe", "HI_MPI_VI_SetChnAttr", "HI_MPI_VI_EnableChn"}));
    // The indexes below follow the list above: 2 is the device attributes, 4 the binding, 5 the
    // pipe creation and 8 the channel enable. An added call shifts them all.
    EXPECT_EQ(calls[2].args[0], 3);
    EXPECT_EQ(calls[4].args, (std::vector<int64_t>{3, 1, 0, 0})) << "device 3 binds one pipe: 0";
    EXPECT_EQ(calls[5].args[0], 0);
    EXPECT_EQ((std::vector<int64_t>{calls[8].args[0], calls[8].args[1]}), (std::vector<int64_t>{0, 0}));
    EXPECT_EQ(mpi_test::vi_vpss_modes().aenMode[0], VI_OFFLINE_VPSS_OFFLINE);
    // Requests to the receiver go to a log of their own and not into the call trace, so their
    // number is checked apart.
    EXPECT_EQ(mpi_test::mipi_rx_log().size(), 17u);

    // The records reached the unit as the tables hold them.
    VI_DEV_ATTR_S dev;
    VI_PIPE_ATTR_S pipe;
    VI_CHN_ATTR_S chn;
    SAMPLE_COMM_VI_GetDevAttrBySns(BT1120_2M_30FPS_8BIT, &dev);
    SAMPLE_COMM_VI_GetPipeAttrBySns(BT1120_2M_30FPS_8BIT, &pipe);
    SAMPLE_COMM_VI_GetChnAttrBySns(BT1120_2M_30FPS_8BIT, &chn);
    const auto d = mpi_test::vi_dev(3);
    const auto p = mpi_test::vi_pipe(0);
    const auto c = mpi_test::vi_chn(0, 0);
    EXPECT_TRUE(d.enabled);
    EXPECT_EQ(d.pipes, std::vector<int>{0});
    // The start may alter the data rate and the WDR mode on their way to the unit, as the tests
    // below show. With this config both stay as the table has them, so the bytes can be equal.
    EXPECT_EQ(std::memcmp(&d.attr, &dev, sizeof dev), 0);
    EXPECT_TRUE(p.started);
    EXPECT_EQ(std::memcmp(&p.attr, &pipe, sizeof pipe), 0);
    EXPECT_TRUE(c.enabled);
    EXPECT_EQ(std::memcmp(&c.attr, &chn, sizeof chn), 0);
    // Matching records alone do not show that data flows, so two pictures must arrive within 2 s.
    EXPECT_TRUE(mpi_test::vi_wait_pictures(0, 0, 2, 2000)) << "the input delivers pictures";
}

// The stop runs against the order of the start: the channel goes first, then the pipe is stopped
// and destroyed, and the device is disabled last, when nothing hangs on it any more.
TEST_F(Input, StopTakesEverythingDown) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    ASSERT_EQ(SAMPLE_COMM_VI_StartVi(&cfg), 0);
    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_VI_StopVi(&cfg), 0);
    EXPECT_EQ(call_names(mpi_test::trace_stop()),
              (std::vector<std::string>{"HI_MPI_VI_DisableChn", "HI_MPI_VI_StopPipe", "HI_MPI_VI_DestroyPipe",
                                        "HI_MPI_VI_DisableDev"}))
        << "no ISP call for the BT.1120 input";
    EXPECT_TRUE(mpi_test::vi_idle());
    EXPECT_FALSE(mpi_test::vi_chn(0, 0).enabled);
    // The BT.1120 kind sits on receiver device 2; after a stop its clock is off and its reset is
    // held.
    EXPECT_FALSE(mpi_test::mipi_rx_device(2).mipi_clock);
    EXPECT_TRUE(mpi_test::mipi_rx_device(2).mipi_reset);
}

// With the VPSS online, the channel gets its attributes but is not enabled, and the stop must then
// not disable it. Parallel mode enables the channel and also doubles the device's data rate.
TEST_F(Input, ChannelsFollowTheMasterPipeMode) {
    for (VI_VPSS_MODE_E mode : {VI_OFFLINE_VPSS_ONLINE, VI_ONLINE_VPSS_ONLINE, VI_PARALLEL_VPSS_OFFLINE}) {
        SCOPED_TRACE(mode);
        SAMPLE_VI_CONFIG_S cfg = running_config();
        cfg.astViInfo[0].stPipeInfo.enMastPipeMode = mode;
        mpi_test::trace_start();
        ASSERT_EQ(SAMPLE_COMM_VI_CreateVi(&cfg), 0);
        const bool enables = mode == VI_PARALLEL_VPSS_OFFLINE;
        EXPECT_TRUE(mpi_test::vi_chn(0, 0).attr_set);
        EXPECT_EQ(mpi_test::vi_chn(0, 0).enabled, enables);
        // The table gives this kind DATA_RATE_X1, so X2 can only come from the parallel mode.
        EXPECT_EQ(mpi_test::vi_dev(3).attr.enDataRate, enables ? DATA_RATE_X2 : DATA_RATE_X1);
        ASSERT_EQ(SAMPLE_COMM_VI_DestroyVi(&cfg), 0);
        const auto names = call_names(mpi_test::trace_stop());
        // The trace spans both create and destroy, so the count shows that a disable is made just
        // when there was an enable.
        EXPECT_EQ(std::count(names.begin(), names.end(), "HI_MPI_VI_DisableChn"), enables ? 1 : 0);
        // An idle unit is also what the next mode in the loop needs to start from.
        EXPECT_TRUE(mpi_test::vi_idle());
    }
}

// A WDR input runs both pipes but has a channel only on the first, while a linear input gets one
// for each valid pipe.
TEST_F(Input, WdrInputHasOneChannelAndBadPipesAreSkipped) {
    SAMPLE_VI_INFO_S e = vi_test::sensor_entry(SONY_IMX290_MIPI_2M_30FPS_12BIT_WDR3TO1, 0, 0, 0, 1);
    e.stDevInfo.enWDRMode = WDR_MODE_3To1_LINE;
    ASSERT_EQ(SAMPLE_COMM_VI_CreateSingleVi(&e), 0);
    EXPECT_TRUE(mpi_test::vi_pipe(0).started && mpi_test::vi_pipe(1).started);
    EXPECT_TRUE(mpi_test::vi_chn(0, 0).enabled);
    EXPECT_FALSE(mpi_test::vi_chn(1, 0).attr_set);
    EXPECT_EQ(mpi_test::vi_dev(0).attr.stWDRAttr.enWDRMode, WDR_MODE_3To1_LINE);
    SAMPLE_COMM_VI_DestroySingleVi(&e);
    EXPECT_TRUE(mpi_test::vi_idle());

    SAMPLE_VI_INFO_S lin = vi_test::sensor_entry(SONY_IMX290_MIPI_2M_30FPS_12BIT, 0, 0, 0, 10);
    // Pipe 2 sits in the last slot, behind the invalid 10 in slot 1. It must still be bound and
    // started, so the walk over the slots may not stop at the first bad one.
    lin.stPipeInfo.aPipe[3] = 2;
    ASSERT_EQ(SAMPLE_COMM_VI_CreateSingleVi(&lin), 0);
    EXPECT_EQ(mpi_test::vi_dev(0).pipes, (std::vector<int>{0, 2})) << "pipe 10 is no pipe";
    EXPECT_TRUE(mpi_test::vi_chn(0, 0).enabled && mpi_test::vi_chn(2, 0).enabled);
    SAMPLE_COMM_VI_DestroySingleVi(&lin);
    EXPECT_TRUE(mpi_test::vi_idle());
}

// With both snapshot flags set, the pipe named by SnapPipeId is created with the input but left
// unstarted, while the main pipe runs.
TEST_F(Input, SnapPipeIsCreatedButNotStarted) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    SAMPLE_VI_INFO_S& e = cfg.astViInfo[0];
    e = vi_test::sensor_entry(SONY_IMX290_MIPI_2M_30FPS_12BIT, 0, 0, 0, 1);
    e.stSnapInfo.bSnapOn = e.stSnapInfo.bSnapTwoPipes = HI_TRUE;
    e.stSnapInfo.SnapPipeId = 1;
    // The snapshot pipe has a VI-VPSS mode of its own; the check on aenMode[1] shows that SetParam
    // writes this one there and not the master mode.
    e.stSnapInfo.enSnapVpssMode = VI_OFFLINE_VPSS_ONLINE;
    ASSERT_EQ(SAMPLE_COMM_VI_SetParam(&cfg), 0);
    EXPECT_EQ(mpi_test::vi_vpss_modes().aenMode[1], VI_OFFLINE_VPSS_ONLINE);
    ASSERT_EQ(SAMPLE_COMM_VI_CreateVi(&cfg), 0);
    EXPECT_TRUE(mpi_test::vi_pipe(0).started);
    EXPECT_TRUE(mpi_test::vi_pipe(1).created);
    EXPECT_FALSE(mpi_test::vi_pipe(1).started);
    // Taking the input down must also cope with a pipe that was created and never started.
    SAMPLE_COMM_VI_DestroyVi(&cfg);
    EXPECT_TRUE(mpi_test::vi_idle());
}

// A bad first pipe is an error, while a bad second pipe is just skipped. Platform failures while
// reading and while writing the mode table have separate messages, and both end in HI_FAILURE.
TEST_F(Input, SetParamChecksPipesAndReportsPlatformFailures) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    cfg.astViInfo[0].stPipeInfo.aPipe[0] = 10;
    mpi_test::trace_start();
    std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_SetParam(&cfg), HI_FAILURE); });
    EXPECT_TRUE(mpi_test::trace_stop().empty()) << "refused before the table is touched";
    EXPECT_NE(out.find("invalid first pipe 10"), std::string::npos) << out;

    cfg = running_config();
    cfg.astViInfo[0].stSnapInfo.bSnapOn = cfg.astViInfo[0].stSnapInfo.bSnapTwoPipes = HI_TRUE;
    cfg.astViInfo[0].stPipeInfo.aPipe[1] = 12;  // no pipe: left alone
    // This mode differs from the master mode and from offline, so it would stand out in the table
    // if the invalid pipe 12 led to a write anywhere.
    cfg.astViInfo[0].stSnapInfo.enSnapVpssMode = VI_ONLINE_VPSS_ONLINE;
    cfg.astViInfo[0].stPipeInfo.enMastPipeMode = VI_ONLINE_VPSS_OFFLINE;
    EXPECT_EQ(SAMPLE_COMM_VI_SetParam(&cfg), 0);
    VI_VPSS_MODE_S modes = mpi_test::vi_vpss_modes();
    EXPECT_EQ(modes.aenMode[0], VI_ONLINE_VPSS_OFFLINE);
    // The other pipes must stay offline on both sides, as the call reads the whole table, changes
    // the entries of its own pipes and writes it back.
    for (int p = 1; p < VI_MAX_PIPE_NUM; ++p) EXPECT_EQ(modes.aenMode[p], VI_OFFLINE_VPSS_OFFLINE);

    // The system module's busy error prints as 0xa0028012. The same error from VI prints as
    // 0xa0108012: the middle digits name the module and the tail the error.
    const HI_S32 code = HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_BUSY);
    mpi_test::fail_call("HI_MPI_SYS_GetVIVPSSMode", 1, code);
    out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_SetParam(&cfg), HI_FAILURE); });
    EXPECT_NE(out.find("Get VI-VPSS mode Param failed with 0xa0028012!"), std::string::npos) << out;
    // The earlier fault struck one call only, so this time the read succeeds and the write is what
    // fails.
    mpi_test::fail_call("HI_MPI_SYS_SetVIVPSSMode", 1, code);
    out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_SetParam(&cfg), HI_FAILURE); });
    EXPECT_NE(out.find("Set VI-VPSS mode Param failed with 0xa0028012!"), std::string::npos) << out;
    out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VI_SetParam(nullptr), HI_FAILURE); });
    EXPECT_NE(out.find("SAMPLE_COMM_VI_SetParam: null ptr"), std::string::npos);
}

// One fault to inject: the platform call, which of its calls fails, counted from when the fault is
// set, and a piece of the output that must name the step.
struct UndoCase {
    const char* call;
    int nth;
    const char* message;
};

// A linear sensor input on pipes 0 and 1: each VI call of its start fails in
// turn; the start fails and leaves no device, pipe or channel behind.
TEST_F(Input, EveryFailingStepIsUndone) {
    // The input has two pipes, so number 1 hits pipe 0 and number 2 hits pipe 1. A second failure
    // is the harder case, because the first pipe or channel is already up and must be taken down
    // too. Some messages come from the failing call and others from the function around it.
    const UndoCase cases[] = {
        {"HI_MPI_VI_SetDevAttr", 1, "HI_MPI_VI_SetDevAttr failed with"},
        {"HI_MPI_VI_EnableDev", 1, "HI_MPI_VI_EnableDev failed with"},
        {"HI_MPI_VI_SetDevBindPipe", 1, "SAMPLE_COMM_VI_BindPipeDev failed !"},
        {"HI_MPI_VI_CreatePipe", 1, "SAMPLE_COMM_VI_StartSingleViPipe  0 failed!"},
        {"HI_MPI_VI_CreatePipe", 2, "SAMPLE_COMM_VI_StartSingleViPipe  1 failed!"},
        {"HI_MPI_VI_StartPipe", 2, "HI_MPI_VI_StartPipe failed with"},
        {"HI_MPI_VI_SetChnAttr", 2, "HI_MPI_VI_SetChnAttr failed with"},
        {"HI_MPI_VI_EnableChn", 1, "HI_MPI_VI_EnableChn failed with"},
        {"HI_MPI_VI_EnableChn", 2, "SAMPLE_COMM_VI_StartViChn failed !"},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << " #" << c.nth);
        // Each case gets a fresh config and a fresh start on the same unit, so anything left
        // behind by one case would also disturb the next.
        SAMPLE_VI_CONFIG_S cfg = running_config();
        cfg.astViInfo[0] = vi_test::sensor_entry(SONY_IMX290_MIPI_2M_30FPS_12BIT, 0, 0, 0, 1);
        mpi_test::fail_call(c.call, c.nth, HI_ERR_VI_BUSY);
        HI_S32 ret = 0;
        const std::string out = stdout_of([&] { ret = SAMPLE_COMM_VI_CreateVi(&cfg); });
        // Faults are cleared before the checks so that one that did not strike cannot spill over
        // into the next case.
        mpi_test::clear_faults();
        EXPECT_NE(ret, HI_SUCCESS);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("SAMPLE_COMM_VI_CreateSingleVi failed !"), std::string::npos);
        EXPECT_TRUE(mpi_test::vi_idle());
        EXPECT_FALSE(mpi_test::vi_chn(0, 0).enabled);
        EXPECT_FALSE(mpi_test::vi_chn(1, 0).enabled);
    }
}

// Checks the order of the undo, not only its result. Device 1 has pipes 2 and 3, and the second
// pipe start, that of pipe 3, fails.
TEST_F(Input, FailedPipeStartUndoesTheEarlierPipeAndTheDevice) {
    SAMPLE_VI_INFO_S e = vi_test::sensor_entry(SONY_IMX334_MIPI_8M_30FPS_12BIT, 1, 1, 2, 3);
    mpi_test::fail_call("HI_MPI_VI_StartPipe", 2, HI_ERR_VI_BUSY);
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_VI_CreateSingleVi(&e), HI_FAILURE);
    std::vector<std::string> tail;
    // The calls that set up the device are left out; the rest are kept as the name with the first
    // argument, which is the pipe or device number.
    for (const auto& call : mpi_test::trace_stop())
        if (call.name != "HI_MPI_VI_SetDevAttr" && call.name != "HI_MPI_VI_EnableDev" &&
            call.name != "HI_MPI_VI_SetDevBindPipe")
            tail.push_back(call.name + "(" + std::to_string(call.args[0]) + ")");
    // Each pipe is created and started before the next one is touched. Pipe 3 never started, so it
    // is destroyed without a stop, while pipe 2 is stopped first. The device goes last, and no
    // channel call appears because channels come after the pipes.
    EXPECT_EQ(tail, (std::vector<std::string>{"HI_MPI_VI_CreatePipe(2)", "HI_MPI_VI_StartPipe(2)",
                                              "HI_MPI_VI_CreatePipe(3)", "HI_MPI_VI_StartPipe(3)",
                                              "HI_MPI_VI_DestroyPipe(3)", "HI_MPI_VI_StopPipe(2)",
                                              "HI_MPI_VI_DestroyPipe(2)", "HI_MPI_VI_DisableDev(1)"}));
    EXPECT_TRUE(mpi_test::vi_idle());
}

TEST_F(Input, PipeIsDestroyedEvenWhenItsStopFails) {
    // A creation without attributes is refused and leaves nothing behind, so pipe 4 can still be
    // created below.
    ASSERT_EQ(HI_MPI_VI_CreatePipe(4, nullptr), HI_ERR_VI_INVALID_NULL_PTR);
    VI_PIPE_ATTR_S attr;
    SAMPLE_COMM_VI_GetPipeAttrBySns(BT1120_2M_30FPS_8BIT, &attr);
    ASSERT_EQ(HI_MPI_VI_CreatePipe(4, &attr), 0);
    mpi_test::fail_call("HI_MPI_VI_StopPipe", 1, HI_ERR_VI_BUSY);
    mpi_test::trace_start();
    // The failed stop is reported as HI_FAILURE, but it must not end the function early, or the
    // pipe would stay created and block a later start.
    const std::string out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VI_StopSingleViPipe(4), HI_FAILURE); });
    EXPECT_EQ(call_names(mpi_test::trace_stop()),
              (std::vector<std::string>{"HI_MPI_VI_StopPipe", "HI_MPI_VI_DestroyPipe"}));
    EXPECT_NE(out.find("HI_MPI_VI_StopPipe failed with 0xa0108012!"), std::string::npos) << out;
    EXPECT_FALSE(mpi_test::vi_pipe(4).created);
}

// The inputs come up one after another, so when the second fails the first is already running and
// has to be undone as well.
TEST_F(Input, SecondInputFailingTakesTheFirstDown) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    cfg.astViInfo[1] = vi_test::sensor_entry(SONY_IMX334_MIPI_8M_30FPS_12BIT, 1, 1, 1);
    cfg.as32WorkingViId[1] = 1;
    cfg.s32WorkingViNum = 2;
    // Each input sets its device attributes once, so the second call belongs to entry 1.
    mpi_test::fail_call("HI_MPI_VI_SetDevAttr", 2, HI_ERR_VI_INVALID_PARA);
    const std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_StartVi(&cfg), HI_FAILURE); });
    EXPECT_NE(out.find("SAMPLE_COMM_VI_CreateVi failed!"), std::string::npos) << out;
    EXPECT_TRUE(mpi_test::vi_idle());
    EXPECT_FALSE(mpi_test::vi_chn(0, 0).enabled);
    // The receiver is set up before the VI inputs are created, and the undo covers only what the
    // creation did.
    EXPECT_TRUE(mpi_test::mipi_rx_device(2).attr.has_value()) << "the receiver stays configured";
}

// Each stage of the start prints its own failure, so the output tells whether the receiver or the
// mode table was at fault.
TEST_F(Input, StartReportsEachFailingStage) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    mpi_test::mipi_rx_fail(0x0B, 1, EIO);
    std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_StartVi(&cfg), HI_FAILURE); });
    EXPECT_NE(out.find("SAMPLE_COMM_VI_StartMIPI failed!"), std::string::npos);
    // The receiver fault struck one request only, so this second start gets past that stage and
    // fails at the mode table.
    mpi_test::fail_call("HI_MPI_SYS_SetVIVPSSMode", 1, HI_ERR_SYS_ILLEGAL_PARAM);
    out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_StartVi(&cfg), HI_FAILURE); });
    EXPECT_NE(out.find("SAMPLE_COMM_VI_SetParam failed!"), std::string::npos);
    // Both failures come before a device is enabled, so the unit must still be idle.
    EXPECT_TRUE(mpi_test::vi_idle());
    out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VI_StopVi(nullptr), HI_FAILURE); });
    // A null config is reported by the ISP step of the stop, which is why the message names
    // DestroyIsp.
    EXPECT_NE(out.find("SAMPLE_COMM_VI_DestroyIsp failed !"), std::string::npos);
}

}  // namespace
