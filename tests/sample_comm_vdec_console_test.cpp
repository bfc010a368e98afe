// The console: letters on standard input (here a pipe) end, pause, resume and
// query the decoding; without a console the channels are drained.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "mpi_test_vo.h"
#include "sample_comm_vdec.h"
#include "sample_comm_vo.h"
#include "sample_comm_vdec_support.h"

namespace {

using namespace vdec_test;

// The console prints this before each read, so counting it in the output tells how many reads were
// made.
const char kPrompt[] = "\nSAMPLE_TEST:press 'e' to exit; 'p' to pause; 'r' to resume; 'q' to query!\n";

// Works on a snapshot, so it can be polled while the console thread is still adding calls to the
// trace.
int calls_named(const std::string& name) {
    int n = 0;
    for (const auto& c : mpi_test::trace_snapshot()) n += c.name == name;
    return n;
}

// Standard input replaced by a pipe the test writes into.
class PipedStdin {
public:
    PipedStdin() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        read_end_ = fds[0];
        write_end_ = fds[1];
        // The original input is duplicated before dup2 overwrites descriptor 0; the destructor
        // puts it back from this copy.
        saved_ = dup(0);
        dup2(read_end_, 0);
        // The end-of-file mark of stdin outlives the change of descriptor. Without this, a test
        // that runs after one which closed its input could meet the end of input at once.
        clearerr(stdin);
    }
    ~PipedStdin() {
        close_input();
        dup2(saved_, 0);
        close(saved_);
        close(read_end_);
    }
    void type(const std::string& keys) { EXPECT_EQ(write(write_end_, keys.data(), keys.size()), ssize_t(keys.size())); }
    // The -1 marks the end as closed, so a test can end the input early and the destructor does
    // not close the same number again.
    void close_input() {
        if (write_end_ >= 0) close(write_end_);
        write_end_ = -1;
    }

private:
    int read_end_ = -1, write_end_ = -1, saved_ = -1;
};

// What the console works on; it outlives a console left waiting.
struct ConsoleState {
    VDEC_THREAD_PARAM_S records[2] = {};
    pthread_t threads[VDEC_MAX_THREAD_NUM] = {};
    // Set on the console thread and read by the test thread, so it has to be atomic.
    std::atomic<bool> returned{false};
};

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::reset_platform();
        start_platform({});
        SAMPLE_VDEC_ATTR_S attrs[2] = {h264_channel(320, 240, VIDEO_DEC_MODE_IPB, 4), h264_channel(320, 240, VIDEO_DEC_MODE_IPB, 4)};
        // The pools come before the start of the channels that take their buffers from them.
        ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(2, attrs), HI_SUCCESS);
        ASSERT_EQ(SAMPLE_COMM_VDEC_Start(2, attrs), HI_SUCCESS);
        // On the heap and not a member, because a console that never returns goes on using the
        // records after the fixture is gone.
        state_ = new ConsoleState;
        for (int k = 0; k < 2; ++k) {
            state_->records[k].s32ChnId = k;
            state_->records[k].enType = PT_H264;
            state_->records[k].bCircleSend = HI_TRUE;
        }
    }
    void TearDown() override {
        mpi_test::reset_platform();
        // When a console is left waiting the state is deliberately not freed; its thread still
        // holds the pointer.
        if (!left_waiting_) delete state_;
    }

    std::thread run_console() {
        // The thread captures this copy of the pointer instead of the fixture, which is destroyed
        // at the end of the test while a detached console may live on.
        ConsoleState* s = state_;
        return std::thread([s] {
            SAMPLE_COMM_VDEC_CmdCtrl(2, s->records, s->threads);
            s->returned = true;
        });
    }
    bool all_ctrl(VDEC_THREAD_CTRL_E ctrl) {
        return VDEC_GetThreadCtrl(&state_->records[0]) == ctrl && VDEC_GetThreadCtrl(&state_->records[1]) == ctrl;
    }

    ConsoleState* state_ = nullptr;
    bool left_waiting_ = false;  // a console waits on: it keeps the state
};

// CPU time a thread has used, in milliseconds.
double cpu_ms(pthread_t thread) {
    clockid_t clock;
    timespec ts{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

TEST_F(Console, PauseResumeAndQueryThroughAPipeThenEndOfInput) {
    SAMPLE_VO_CONFIG_S vo;
    ASSERT_EQ(SAMPLE_COMM_VO_GetDefConfig(&vo), HI_SUCCESS);
    vo.enPicSize = PIC_1080P;
    // Channel 9 is enabled in this mode and channel 10 is not. The pause tries every layer and
    // channel, so the checks below expect no error for 9 and one for 10.
    vo.enVoMode = VO_MODE_9_1;
    ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&vo), HI_SUCCESS);

    PipedStdin input;
    testing::internal::CaptureStdout();
    mpi_test::trace_start();
    std::thread console = run_console();
    // The handle is taken before the detach, after which the std::thread object no longer refers
    // to the thread.
    const pthread_t console_id = console.native_handle();
    console.detach();  // at the end of input it waits for good
    left_waiting_ = true;

    input.type("p p ");
    // The pause runs on the console thread, so the test waits until all layers and channels have
    // been tried before it looks at the state.
    ASSERT_TRUE(eventually([&] { return calls_named("HI_MPI_VO_PauseChn") >= VO_MAX_LAYER_NUM * VO_MAX_CHN_NUM; }));
    EXPECT_TRUE(all_ctrl(THREAD_CTRL_PAUSE));
    EXPECT_TRUE(mpi_test::vo_window(0, 9).paused);

    input.type("r r q");
    input.close_input();
    ASSERT_TRUE(eventually([&] { return calls_named("HI_MPI_VDEC_QueryStatus") == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A console that kept reading at the end of input would use close to 200 ms of CPU time in the
    // next interval; one that sleeps uses almost none.
    const double cpu_before = cpu_ms(console_id);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double cpu_after = cpu_ms(console_id);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(state_->returned) << "the end of input is not 'e'";
    EXPECT_LT(cpu_after - cpu_before, 20.0) << "waiting, not reading on";
    // Spaces count as keys: four characters, then five, and the read that meets the end of input
    // make ten.
    EXPECT_EQ(count_of(out, kPrompt), 10) << "one prompt per read, none after the end of input";
    EXPECT_EQ(calls_named("HI_MPI_VO_PauseChn"), VO_MAX_LAYER_NUM * VO_MAX_CHN_NUM) << "'p' twice pauses once";
    EXPECT_EQ(calls_named("HI_MPI_VO_ResumeChn"), VO_MAX_LAYER_NUM * VO_MAX_CHN_NUM);
    EXPECT_EQ(count_of(out, "VO Pause..."), 1);
    EXPECT_EQ(count_of(out, "VO Resume!!!"), 1);
    EXPECT_EQ(count_of(out, "HI_MPI_VO_PauseChn(0, 9) fail"), 0);
    EXPECT_EQ(count_of(out, "HI_MPI_VO_PauseChn(0, 10) fail for 0xa00f8009!\n"), 1) << "windows not enabled";
    EXPECT_EQ(count_of(out, "HI_MPI_VO_PauseChn(6, 64) fail for 0x"), 1);
    EXPECT_EQ(count_of(out, "\33[0;33m chn:"), 2) << "one status block per channel";
    EXPECT_NE(out.find("\33[0;33m chn:1, Type:96, bStart:1, DecodeFrames:0, LeftPics:0, LeftBytes:0, LeftFrames:0, "
                       "RecvFrames:0  \33[0;39m\n"),
              std::string::npos);
    EXPECT_TRUE(all_ctrl(THREAD_CTRL_START));
    EXPECT_FALSE(mpi_test::vo_window(0, 9).paused);
}

TEST_F(Console, ResumeWithoutPauseDoesNothingAndEEnds) {
    PipedStdin input;
    testing::internal::CaptureStdout();
    mpi_test::trace_start();
    std::thread console = run_console();
    // The pipe holds the keys until they are read, so it does not matter whether the console is
    // ready yet. The unknown 'x' costs a prompt and does nothing else, which makes four prompts
    // with 'r', 'q' and 'e'.
    input.type("rxqe");
    console.join();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(state_->returned);
    EXPECT_EQ(calls_named("HI_MPI_VO_ResumeChn"), 0);
    EXPECT_EQ(count_of(out, kPrompt), 4);
    EXPECT_EQ(count_of(out, "\33[0;33m FormatErr:0,    s32PicSizeErrSet:0,  s32StreamUnsprt:0,  s32PackErr:0,  "
                            "u32PrtclNumErrSet:0,  s32RefErrSet:0,  s32PicBufSizeErrSet:0  \33[0;39m\n"),
              2);
}

// Without a console the threads are stopped, which ends their streams, and
// each channel's status is printed once it has decoded everything.
TEST_F(Console, WithoutConsoleTheChannelsAreDrained) {
    class NullSink : public mpi_test::Sink {
        void receive(const MPP_CHN_S&, const mpi_test::PictureRef&) override {}
    } sink;
    // Takes the place of the module that receives the decoded pictures and drops them. Channel k
    // is bound to group k + 1.
    mpi_test::StandIn stand_in(HI_ID_VPSS, sink);
    for (int k = 0; k < 2; ++k) {
        const MPP_CHN_S src = {HI_ID_VDEC, 0, k}, dst = {HI_ID_VPSS, k + 1, 0};
        ASSERT_EQ(HI_MPI_SYS_Bind(&src, &dst), HI_SUCCESS);
    }
    // Both records are built on this one, but the frames reach channel 0 only: the status below
    // expects 6 decoded there and none on channel 1.
    auto msg = new_record();
    for (int k = 0; k < 2; ++k) {
        state_->records[k] = thread_record(k, msg.get(), 320, 240);
        state_->records[k].bCircleSend = HI_FALSE;
    }
    for (const auto& au : access_units(split_nal_units(h264_clip(6)))) write_access_unit(msg.get(), au);
    // This start of a seventh picture stays behind in the ring. Once it is all that is left, the
    // six real pictures have been taken out, and only then may the threads be stopped.
    write_next_picture_start(msg.get());
    SAMPLE_COMM_VDEC_StartSendStream(2, state_->records, state_->threads);
    ASSERT_TRUE(eventually([&] { return ring_holds_only_next_picture_start(msg.get()); }));
    testing::internal::CaptureStdout();
    SAMPLE_COMM_VDEC_CmdCtrl(2, state_->records, state_->threads);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("decoding.............."), 0u);
    EXPECT_NE(out.find("chn:0, Type:96, bStart:1, DecodeFrames:6, LeftPics:0, LeftBytes:0, LeftFrames:0, RecvFrames:6"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("chn:1, Type:96, bStart:1, DecodeFrames:0, LeftPics:0, LeftBytes:0, LeftFrames:0"),
              std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 5), "end!\n");
    // The console has already joined the send threads and cleared their handles, so the
    // StopSendStream that follows has to cope with zero handles.
    EXPECT_EQ(state_->threads[0], 0u);
    EXPECT_EQ(state_->threads[1], 0u);
    SAMPLE_COMM_VDEC_StopSendStream(2, state_->records, state_->threads);
}

}  // namespace
