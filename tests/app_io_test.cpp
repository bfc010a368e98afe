// The key device and the command FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "event_log.h"
#include "fifo.h"
#include "key_device.h"
#include "support/temp_dir.h"

namespace {

// Tests the program's key input, event log and command FIFO with real pipes, files and a child
// process. The key tests put a pipe's read end into the global fd, call the signal handler as a
// plain function and compare what it prints. The log test kills a child right after it writes a
// line and looks for that line in the file. The FIFO tests work with relative paths in a temporary
// directory, so nothing is shared between them.
TEST(KeyDevice, SlotKeyMapTable) {
    struct Case {
        uint8_t code;
        int expected;
    };
    const Case cases[] = {{0x00, 0}, {0x03, 3}, {0x07, 7}, {0x80, 8}, {0x85, 13}, {0x87, 15},
                          {0x08, 16}, {0x88, 16}, {0x7F, 16}, {0xFF, 16}};
    for (const Case& c : cases) EXPECT_EQ(Slot_Key_Map(c.code), c.expected) << int(c.code);
}

// The handler reads every waiting byte and reports each.
TEST(KeyDevice, HandlerReportsEveryWaitingEvent) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // The handler reads until nothing is left. With the write end still open, a blocking read on
    // the empty pipe would never return.
    fcntl(p[0], F_SETFL, O_NONBLOCK);
    const uint8_t events[] = {0x03, 0x85, 0x08};
    ASSERT_EQ(write(p[1], events, sizeof events), 3);
    fd = p[0];
    testing::internal::CaptureStdout();
    signalio_handler(SIGIO);
    const std::string out = testing::internal::GetCapturedStdout();
    // Three bytes give four lines, since the release of key 5 prints two. The whole text is
    // compared, so order and line ends count as well.
    EXPECT_EQ(out,
              "key3 ----> 按下: 0x3\r\n"
              "iddkey5 ----> 弹起: 0x85\r\n"
              "key5 ----> 弹起: 0x85\r\n"
              "unknown key code: 0x8\r\n");
    testing::internal::CaptureStdout();
    signalio_handler(SIGIO);  // nothing waiting: returns at once
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The global is reset before the pipe closes, so it never names a closed descriptor whose
    // number may be reused.
    fd = -1;
    close(p[0]);
    close(p[1]);
}

// SIGIO handled on several threads at once, as a busy process gets it: the
// events of a burst are reported in the order they arrived.
TEST(KeyDevice, EventsOfABurstComeOutInArrivalOrder) {
    std::vector<uint8_t> events;  // bursts like 03 85 08: a press, a release, an unknown byte
    for (int i = 0; i < 600; ++i) {
        const int key = i % 8;
        // For i = 3, 4, 5 this gives 03 84 08: press of key 3, release of key 4, and a byte that
        // is no key.
        events.push_back(static_cast<uint8_t>(i % 3 == 0 ? key : i % 3 == 1 ? 0x80 + key : 0x08));
    }
    // With 0 threads all 600 bytes wait in the pipe and the single call at the end reports them in
    // order, which gives the reference text. With threads the same bytes are picked up while they
    // are still being written.
    auto reported = [](const std::vector<uint8_t>& bytes, int threads) {
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        fcntl(p[0], F_SETFL, O_NONBLOCK);
        fd = p[0];
        std::atomic<bool> stop{false};
        std::vector<std::thread> handlers;
        testing::internal::CaptureStdout();
        for (int t = 0; t < threads; ++t)
            handlers.emplace_back([&] {
                while (!stop) signalio_handler(SIGIO);
            });
        size_t written = 0;
        for (size_t at = 0; at < bytes.size(); at += 3) {  // bursts of three, as a key press brings
            // A failed write counts as 0 rather than -1, so the total falls short and the check at
            // the end reports it.
            written += size_t(std::max<ssize_t>(write(p[1], bytes.data() + at, 3), 0));
            if (threads) usleep(200);
        }
        stop = true;
        // The threads must be gone before the last call, which drains what they left, and before
        // fd is reset and the pipe closed under them.
        for (auto& h : handlers) h.join();
        signalio_handler(SIGIO);
        fd = -1;
        close(p[0]);
        close(p[1]);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(written, bytes.size());
        return out;
    };
    const std::string one_at_a_time = reported(events, 0);
    // Index 13 yields 0x85 (13 % 3 is 1, 13 % 8 is 5), so this line proves the reference is not
    // empty; two empty outputs would compare equal.
    ASSERT_NE(one_at_a_time.find("iddkey5 ----> 弹起: 0x85\r\n"), std::string::npos);
    EXPECT_EQ(reported(events, 6), one_at_a_time);
}

// A process killed right after a switch keeps the switch's line in the log.
TEST(EventLog, ALineSurvivesTheProcessBeingKilled) {
    const TempDir dir("mosaro-log-");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("mosaro.log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FILE* log = INIT_Log(path.c_str());
        logLine(log, eventTime(), "previous_mode_all = %3d    cmd         =%3d \n", 199, 141);
        // SIGKILL lets no exit handler run and flushes no stdio buffer, so the line survives only
        // if it left the process before logLine() returned.
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The search starts behind the time stamp, which changes with each run. Both numbers have
    // three digits, so %3d adds no padding.
    EXPECT_NE(text.find("  previous_mode_all = 199    cmd         =141 \n"), std::string::npos) << text;
}

class FifoTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // directory.
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }
    TempWorkDir dir_{"mosaro-fifo-"};
};

TEST_F(FifoTest, CreatedOwnerOnlyAndReused) {
    ASSERT_EQ(create_fifo("./fifo"), 0);
    struct stat st;
    ASSERT_EQ(stat("fifo", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u) << "no access for group or others";
    EXPECT_EQ(create_fifo("./fifo"), 0) << "a FIFO left by an earlier run is reused";
    // Neither a valid descriptor nor the -1 of a failed open, so the checks show that the call
    // stored a result.
    int fd_out = -7;
    ASSERT_EQ(open_fifo(&fd_out), 0);
    ASSERT_GE(fd_out, 0);
    const char record[8] = {1, 1, 1, 1, 1, 1, 1, 50};
    testing::internal::CaptureStdout();
    // The record is written and read back through one descriptor, so it must be open for both.
    // write_fifo() returns 0 on success, while read_fifo() returns the byte count.
    EXPECT_EQ(write_fifo(record, fd_out, 8), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "write fifo before\nwrite fifo end  = 8\n");
    char back[8];
    EXPECT_EQ(read_fifo(back, fd_out, 8), 8);
    EXPECT_EQ(back[7], 50);
    close(fd_out);
}

TEST_F(FifoTest, SomethingElseAtThePathIsReportedAndNotUsed) {
    FILE* f = fopen("fifo", "w");
    ASSERT_NE(f, nullptr);
    fputs("not commands", f);
    fclose(f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(create_fifo("./fifo"), -1);
    // 0 is a valid descriptor number, so finding -1 afterwards shows that the failed open set it.
    int fd_out = 0;
    EXPECT_EQ(open_fifo(&fd_out), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fd_out, -1);
    EXPECT_NE(out.find("not a fifo"), std::string::npos);
    EXPECT_NE(out.find("failed open fifo!! "), std::string::npos);
}

TEST_F(FifoTest, MissingFifoCannotBeOpened) {
    int fd_out = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_fifo(&fd_out), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fd_out, -1);
    // rfind with position 0 matches only at the start, so whatever follows the fixed text is left
    // open.
    EXPECT_EQ(out.rfind("fd = -1\nfailed open fifo!! ", 0), 0u) << out;
}

}  // namespace
