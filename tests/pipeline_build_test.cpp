// The pipeline build as the program runs it: the records it starts the units
// with, and what it returns and tears down when a step fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "do_switch.h"
#include "mpi_test.h"
#include "mpi_test_vpss.h"
#include "pipeline_build.h"
#include "stream_ring.h"

namespace {

constexpr HI_S32 kRefused = static_cast<HI_S32>(0xA0078010);

// Runs the build with the console reading from a pipe, and the platform's
// calls traced; standard output is swallowed.
class PipelineBuild : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::reset_platform();
        ASSERT_EQ(pipe(console_), 0);
        saved_stdin_ = dup(STDIN_FILENO);
        ASSERT_EQ(dup2(console_[0], STDIN_FILENO), STDIN_FILENO);
        clearerr(stdin);
        g_enIntfSync = VO_OUTPUT_1080P30;
        ringInitAll(msg_.get());  // empty rings: the sending threads wait
    }
    void TearDown() override {
        dup2(saved_stdin_, STDIN_FILENO);
        close(saved_stdin_);
        clearerr(stdin);
        close(console_[0]);
        close(console_[1]);
        g_enIntfSync = VO_OUTPUT_1080P30;
        mpi_test::reset_platform();
    }

    // Runs the whole build; `at_console` runs once the console waits, before 'e'.
    template <class AtConsole>
    HI_S32 build(AtConsole at_console) {
        std::atomic<bool> done{false};
        HI_S32 result = 0;
        ::testing::internal::CaptureStdout();
        mpi_test::trace_start();
        std::thread main_thread([&] {
            result = SAMPLE_H264_VDEC_VPSS_VO(msg_.get());
            done = true;
        });
        // The console is reached when the sending threads run; a failed step ends
        // the build before it.
        while (!done && !console_reached()) usleep(2000);
        if (!done) at_console();
        const char end[] = "e\n";
        EXPECT_EQ(write(console_[1], end, 2), 2);
        main_thread.join();
        calls_ = mpi_test::trace_stop();
        output_ = ::testing::internal::GetCapturedStdout();
        return result;
    }
    HI_S32 build() {
        return build([] {});
    }

    // The console waits once the sending threads were started: after the titles.
    static bool console_reached() {
        for (const auto& c : mpi_test::trace_snapshot())
            if (c.name == "HI_MPI_RGN_SetDisplayAttr" && !c.args.empty() && c.args[0] == 9) return true;
        return false;
    }

    // The calls after the first failing call named `failing`, as "name arg0".
    std::vector<std::string> after_failure(const std::string& failing) const {
        std::vector<std::string> out;
        bool seen = false;
        for (const auto& c : calls_) {
            if (seen) out.push_back(c.name + (c.args.empty() ? "" : " " + std::to_string(c.args[0])));
            if (c.name == failing && c.result != 0) seen = true;
        }
        return out;
    }

    std::unique_ptr<message_info> msg_{new message_info};
    int console_[2] = {-1, -1};
    int saved_stdin_ = -1;
    std::vector<mpi_test::Call> calls_;
    std::string output_;
};

size_t count(const std::vector<std::string>& calls, const std::string& call) {
    return size_t(std::count(calls.begin(), calls.end(), call));
}

// Whether `calls` holds `wanted` in this order, other calls between them.
bool in_order(const std::vector<std::string>& calls, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const auto& c : calls)
        if (at < wanted.size() && c == wanted[at]) ++at;
    return at == wanted.size();
}

TEST_F(PipelineBuild, EveryGroupRunsChannelZeroWithTheBuildsRecord) {
    std::vector<mpi_test::VpssChannelState> seen;  // channel 0 of each group
    int others_enabled = 0;
    const HI_S32 result = build([&] {  // checked after the build: its output is captured meanwhile
        for (int g = 0; g < 10; ++g) {
            seen.push_back(mpi_test::vpss_channel(g, 0));
            for (int c = 1; c < 4; ++c) others_enabled += mpi_test::vpss_channel(g, c).enabled;
        }
    });
    EXPECT_EQ(result, HI_SUCCESS);
    EXPECT_EQ(others_enabled, 0) << "only channel 0 runs";
    ASSERT_EQ(seen.size(), 10u);
    for (int g = 0; g < 10; ++g) {
        const VPSS_CHN_ATTR_S& a = seen[g].attr;
        SCOPED_TRACE("group " + std::to_string(g));
        EXPECT_TRUE(seen[g].enabled);
        EXPECT_EQ(a.enChnMode, 1);
        EXPECT_EQ(a.u32Width, 1920u);
        EXPECT_EQ(a.u32Height, 1080u);
        EXPECT_EQ(a.enVideoFormat, 0);
        EXPECT_EQ(a.enPixelFormat, 26);
        EXPECT_EQ(a.enDynamicRange, 0);
        EXPECT_EQ(a.enCompressMode, 1);
        EXPECT_EQ(a.stFrameRate.s32SrcFrameRate, -1);
        EXPECT_EQ(a.stFrameRate.s32DstFrameRate, -1);
        EXPECT_EQ(a.bMirror, 0);
        EXPECT_EQ(a.bFlip, 0);
        EXPECT_EQ(a.u32Depth, 0u);
        EXPECT_EQ(a.stAspectRatio.enMode, 0);
    }
}

// A failing step: the code the build returns and the teardown that follows it.
struct FailingStep {
    const char* what;
    const char* call;  // the platform call made to fail
    int nth;           // its nth call fails
    HI_S32 returned;
    bool reaches_console;
    std::vector<std::string> teardown;  // in this order, after the failure
    std::vector<std::string> never;     // not called after the failure
};

const std::vector<std::string> kStopGroups = {"HI_MPI_VPSS_StopGrp 9", "HI_MPI_VPSS_StopGrp 8", "HI_MPI_VPSS_StopGrp 7",
                                              "HI_MPI_VPSS_StopGrp 6", "HI_MPI_VPSS_StopGrp 5", "HI_MPI_VPSS_StopGrp 4",
                                              "HI_MPI_VPSS_StopGrp 3", "HI_MPI_VPSS_StopGrp 2", "HI_MPI_VPSS_StopGrp 1",
                                              "HI_MPI_VPSS_StopGrp 0"};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(PipelineBuild, AFailingStepReturnsItsCodeAndTearsDownWhatWasStarted) {
    const std::vector<std::string> end = {"HI_MPI_VDEC_DestroyChn 0", "HI_MPI_VDEC_DestroyChn 8",
                                          "HI_MPI_VB_ExitModCommPool 4", "HI_MPI_SYS_Exit"};
    const FailingStep steps[] = {
        {"VPSS group 3", "HI_MPI_VPSS_CreateGrp", 4, HI_FAILURE, false,
         concat({{"HI_MPI_VPSS_StopGrp 3", "HI_MPI_VPSS_StopGrp 2", "HI_MPI_VPSS_StopGrp 1", "HI_MPI_VPSS_StopGrp 0"},
                 end}),
         {"HI_MPI_VPSS_StopGrp 4", "HI_MPI_VO_Disable 0", "HI_MPI_SYS_UnBind 16"}},
        {"output start", "HI_MPI_VO_Enable", 1, HI_FAILURE, false, concat({{"HI_MPI_VO_Disable 0"}, kStopGroups, end}),
         {"HI_MPI_SYS_Bind 16", "HI_MPI_SYS_UnBind 7", "HI_MPI_SYS_UnBind 5"}},
        {"input bind", "HI_MPI_SYS_Bind", 1, kRefused, true,
         concat({{"HI_MPI_SYS_Bind 5", "HI_MPI_SYS_Bind 7", "HI_MPI_SYS_UnBind 7", "HI_MPI_SYS_UnBind 5",
                  "HI_MPI_VO_Disable 0"},
                 kStopGroups, end}),
         {}},
        {"decoder bind", "HI_MPI_SYS_Bind", 2, kRefused, false,
         concat({{"HI_MPI_SYS_UnBind 5", "HI_MPI_VO_Disable 0"}, kStopGroups, end}), {"HI_MPI_SYS_UnBind 7"}},
    };
    for (const FailingStep& s : steps) {
        SCOPED_TRACE(s.what);
        mpi_test::reset_platform();
        mpi_test::fail_call(s.call, s.nth, kRefused);
        const HI_S32 result = build();
        mpi_test::clear_faults();
        EXPECT_EQ(result, s.returned);
        const auto after = after_failure(s.call);
        ASSERT_FALSE(after.empty()) << "the call failed";
        EXPECT_TRUE(in_order(after, s.teardown)) << ::testing::PrintToString(after);
        for (const auto& call : s.never) EXPECT_EQ(count(after, call), 0u) << call;
        EXPECT_EQ(output_.find("SAMPLE_TEST:press 'e'") != std::string::npos, s.reaches_console);
        EXPECT_FALSE(mpi_test::sys_running());
    }
}

// The build knows two output timings; any other runs at 1920x1080, 30 frames a second.
TEST_F(PipelineBuild, AnUnknownOutputTimingRunsAt1080p30) {
    g_enIntfSync = VO_OUTPUT_PAL;
    EXPECT_EQ(build(), HI_SUCCESS);
    bool set = false;
    for (const auto& c : calls_) {
        if (c.name != "HI_MPI_VO_SetPubAttr") continue;
        set = true;
        EXPECT_EQ(c.args[2], VO_OUTPUT_1080P30);
    }
    EXPECT_TRUE(set);
    EXPECT_EQ(g_enIntfSync, VO_OUTPUT_1080P30);
    EXPECT_NE(output_.find("stVbConfig.astCommPool[0].u64BlkSize=3136320\n"), std::string::npos);
}

}  // namespace
