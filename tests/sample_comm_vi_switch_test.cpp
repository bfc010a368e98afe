// The input mode switch: down, up again in two phases with the ISP switch in
// between, bounded waiting for the ISP, and failures that are reported.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sample_comm_isp.h"
#include "sample_comm_vi.h"
#include "vi_test_support.h"

namespace {

using vi_test::stdout_of;

// Works on entry 1 of the config, an IMX334 on VI device 1 and pipe 0, so the input has a sensor
// ISP to keep alive across the switch. Each test may change the entry between the two phases
// through entry().
class ModeSwitch : public vi_test::ViFixture {
protected:
    void SetUp() override {
        ViFixture::SetUp();
        vi_test::start_system();
        cfg_ = vi_test::running_config();
        cfg_.astViInfo[1] = vi_test::sensor_entry(SONY_IMX334_MIPI_8M_30FPS_12BIT, 1, 1, 0);
        // The working list holds indexes into astViInfo, so its first slot has to name entry 1, or
        // the start would use entry 0.
        cfg_.as32WorkingViId[0] = 1;
    }
    void TearDown() override {
        // The ISP outlives the first phase of a switch, so it is stopped here, before the base
        // fixture tears down.
        SAMPLE_COMM_All_ISP_Stop();
        ViFixture::TearDown();
    }
    // The IMX334 input up with its ISP, then the first phase of a switch.
    void up_then_down() {
        ASSERT_EQ(SAMPLE_COMM_VI_StartVi(&cfg_), 0);
        ASSERT_EQ(SAMPLE_COMM_VI_CreateIsp(&cfg_), 0);
        // The ISP comes up in its own thread; the switch may only begin once it runs, hence the
        // wait of up to 2 s.
        ASSERT_TRUE(mpi_test::isp_wait_running(0, 2000));
        ASSERT_EQ(SAMPLE_COMM_VI_SwitchMode_StopVI(&cfg_), 0);
        ASSERT_TRUE(mpi_test::vi_idle());
        ASSERT_FALSE(mpi_test::mipi_rx_device(2).mipi_clock);
        ASSERT_EQ(mpi_test::isp_pipe(0).stage, mpi_test::IspStage::kRunning) << "the ISP keeps running";
    }
    SAMPLE_VI_INFO_S& entry() { return cfg_.astViInfo[1]; }

    SAMPLE_VI_CONFIG_S cfg_{};
};

TEST_F(ModeSwitch, ToWdrWaitsForTheWdrSwitch) {
    up_then_down();
    entry().stDevInfo.enWDRMode = WDR_MODE_2To1_LINE;
    // Two-to-one line WDR takes two pipes, so pipe 1 joins pipe 0 before the second phase.
    entry().stPipeInfo.aPipe[1] = 1;
    HI_S32 ret = -1;
    const std::string out = stdout_of([&] { ret = SAMPLE_COMM_VI_SwitchMode(&cfg_); });
    EXPECT_EQ(ret, 0) << out;
    EXPECT_NE(out.find("SAMPLE_COMM_VI_CreateIsp enWDRMode is 3!"), std::string::npos);
    EXPECT_NE(out.find("WDR switch finish!"), std::string::npos);
    EXPECT_EQ(mpi_test::isp_pipe(0).attr.enWDRMode, WDR_MODE_2To1_LINE);
    EXPECT_TRUE(mpi_test::vi_pipe(0).started && mpi_test::vi_pipe(1).started);
    EXPECT_TRUE(mpi_test::vi_chn(0, 0).enabled);
    EXPECT_FALSE(mpi_test::vi_chn(1, 0).attr_set) << "a WDR input has one channel";
    EXPECT_EQ(mpi_test::vi_dev(1).attr.stWDRAttr.enWDRMode, WDR_MODE_2To1_LINE);
}

// The entry is left as it was, so the ISP sees no new WDR mode and the code waits for the
// resolution switch instead.
TEST_F(ModeSwitch, SameWdrModeWaitsForTheResolutionSwitch) {
    up_then_down();
    HI_S32 ret = -1;
    const std::string out = stdout_of([&] { ret = SAMPLE_COMM_VI_SwitchMode(&cfg_); });
    EXPECT_EQ(ret, 0) << out;
    EXPECT_NE(out.find("Res switch finish!"), std::string::npos);
    EXPECT_TRUE(mpi_test::vi_chn(0, 0).enabled);
}

TEST_F(ModeSwitch, IspThatNeverFinishesEndsTheWaitWithAFailure) {
    up_then_down();
    // With the switch held on pipe 0, only the time limit can end the wait.
    mpi_test::isp_hold_switch(0, true);
    const auto t0 = std::chrono::steady_clock::now();
    HI_S32 ret = 0;
    const std::string out = stdout_of([&] { ret = SAMPLE_COMM_VI_SwitchMode(&cfg_); });
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(ret, HI_FAILURE);
    EXPECT_NE(out.find("did not finish the switch"), std::string::npos) << out;
    EXPECT_NE(out.find("SAMPLE_COMM_ModeSwitch_VI_CreateIsp!"), std::string::npos);
    // The limit is about two seconds; 1900 ms leaves a little slack for the clock, and the 10 s
    // bound shows that the wait does end.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_FALSE(mpi_test::vi_pipe(0).started);
}

TEST_F(ModeSwitch, FailedPipeStartIsReportedAndUndone) {
    up_then_down();
    entry().stDevInfo.enWDRMode = WDR_MODE_2To1_LINE;
    entry().stPipeInfo.aPipe[1] = 1;
    // Calls are counted from here on: up_then_down has already started a pipe, yet 1 means the
    // next start, that of pipe 0.
    mpi_test::fail_call("HI_MPI_VI_StartPipe", 1, HI_ERR_VI_BUSY);
    HI_S32 ret = 0;
    const std::string out = stdout_of([&] { ret = SAMPLE_COMM_VI_SwitchMode(&cfg_); });
    EXPECT_EQ(ret, HI_FAILURE) << out;
    EXPECT_NE(out.find("HI_MPI_VI_StartPipe failed with 0xa0108012!"), std::string::npos) << out;
    EXPECT_NE(out.find("SAMPLE_COMM_VI_StartSingleViPipe  0 failed!"), std::string::npos) << out;
    EXPECT_TRUE(mpi_test::vi_idle()) << "the failed pipe, the later created one and the device are gone";
}

TEST_F(ModeSwitch, FailedPipeCreationUndoesTheEntry) {
    up_then_down();
    entry().stPipeInfo.aPipe[1] = 1;
    // Creation 1 is pipe 0 and creation 2 is pipe 1, so the undo has one finished pipe to remove.
    mpi_test::fail_call("HI_MPI_VI_CreatePipe", 2, HI_ERR_VI_NOMEM);
    const std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_SwitchMode(&cfg_), HI_FAILURE); });
    EXPECT_NE(out.find("SAMPLE_COMM_VI_CreateVi failed!"), std::string::npos) << out;
    EXPECT_TRUE(mpi_test::vi_idle());
}

TEST_F(ModeSwitch, RefusedIspAttributesStopThatIsp) {
    up_then_down();
    mpi_test::fail_call("HI_MPI_ISP_SetPubAttr", 1, HI_ERR_ISP_ILLEGAL_PARAM);
    const std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_SwitchISPMode(&cfg_), HI_FAILURE); });
    EXPECT_NE(out.find("SetPubAttr failed with 0xa0118003!"), std::string::npos) << out;
    EXPECT_TRUE(mpi_test::isp_idle());
    // The thread id must be cleared too, because TearDown runs the stop for all ISPs again after
    // this.
    EXPECT_EQ(g_IspPid[0], pthread_t(0));
    const std::string none = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VI_SwitchISPMode(nullptr), HI_FAILURE); });
    EXPECT_NE(none.find("SAMPLE_COMM_VI_SwitchISPMode: null ptr"), std::string::npos);
}

// Zero and positive codes pass as 0 without a platform call. A negative code shuts down the system
// and then the buffer pool, and comes back as -1.
TEST_F(ModeSwitch, ExitMppReleasesOnlyAfterAFailure) {
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_VI_ExitMpp(0), 0);
    EXPECT_EQ(SAMPLE_COMM_VI_ExitMpp(3), 0);
    // The snapshot leaves the trace running, so the trace_stop below holds just the calls made for
    // -1.
    EXPECT_TRUE(mpi_test::trace_snapshot().empty());
    EXPECT_EQ(SAMPLE_COMM_VI_ExitMpp(-1), -1);
    EXPECT_EQ(mpi_test::call_names(mpi_test::trace_stop()),
              (std::vector<std::string>{"HI_MPI_SYS_Exit", "HI_MPI_VB_Exit"}));
    EXPECT_FALSE(mpi_test::sys_running());
    EXPECT_FALSE(mpi_test::vb_initialised());

    mpi_test::fail_call("HI_MPI_SYS_Exit", 1, HI_ERR_SYS_BUSY);
    mpi_test::trace_start();
    const std::string out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VI_ExitMpp(-5), -1); });
    EXPECT_NE(out.find("sys exit fail"), std::string::npos);
    // When the system exit fails, the buffer pool exit is not tried.
    EXPECT_EQ(mpi_test::call_names(mpi_test::trace_stop()), std::vector<std::string>{"HI_MPI_SYS_Exit"});
}

}  // namespace
