// The command records, the cursor and the visibility flags.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "command_framer.h"
#include "switching_fixture.h"

namespace {

// Checks how remote-style command codes move a window cursor, switch layouts and hide sources,
// from the single call up to a running command loop. The cursor tests hand one record straight to
// set_cmd and compare the resulting position, cmd_confirm and title texts with tables; the flag
// tests go through the fixture's send. The last group feeds raw bytes to CommandFramer, or through
// a pipe to commandLoop on its own thread. The tests share globals such as cmd_confirm and
// previous_mode_all, so while that thread runs they are read under the mutex, and without it after
// the join.
constexpr int R = 50, D = 51, L = 52, U = 53;
constexpr int kKeep = -1;   // the move leaves cmd_confirm as it was
constexpr int kBig = -100;  // cmd_confirm becomes the big window's source + 100

// 9+1 layout: from each window, each move: the target window and cmd_confirm.
struct NineMove {
    int from, move, target, confirm;
};
// For windows 0 to 8 the confirm code is 190 plus the target, so {3, R, 4, 194} is 190 + 4. A move
// that stays put can still set a target: down from window 0 stores 190, while left from window 0
// leaves cmd_confirm alone.
const NineMove kNineMoves[] = {
    {0, R, 1, 191}, {0, D, 0, 190}, {0, L, 0, kKeep}, {0, U, 9, kBig},
    {1, R, 2, 192}, {1, D, 1, 191}, {1, L, 0, 190},   {1, U, 9, kBig},
    {2, R, 3, 193}, {2, D, 2, 192}, {2, L, 1, 191},   {2, U, 9, kBig},
    {3, R, 4, 194}, {3, D, 3, 193}, {3, L, 2, 192},   {3, U, 9, kBig},
    {4, R, 4, 194}, {4, D, 4, 194}, {4, L, 3, 193},   {4, U, 5, 195},
    {5, R, 5, 195}, {5, D, 4, 194}, {5, L, 9, kBig},  {5, U, 6, 196},
    {6, R, 6, 196}, {6, D, 5, 195}, {6, L, 9, kBig},  {6, U, 7, 197},
    {7, R, 7, 197}, {7, D, 6, 196}, {7, L, 9, kBig},  {7, U, 8, 198},
    {8, R, 8, 198}, {8, D, 7, 197}, {8, L, 9, kBig},  {8, U, 8, kKeep},
    {9, R, 8, 198}, {9, D, 0, 190}, {9, L, 9, kKeep}, {9, U, 9, kKeep},
};

// Four-window layout, windows 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
struct QuadMove {
    int from, move, target;
};
// A move into an outer edge keeps its window. There is no confirm column because that code also
// depends on the page, and the test computes it.
const QuadMove kQuadMoves[] = {
    {0, R, 2}, {0, D, 1}, {0, L, 0}, {0, U, 0}, {1, R, 3}, {1, D, 1}, {1, L, 1}, {1, U, 0},
    {2, R, 2}, {2, D, 3}, {2, L, 0}, {2, U, 2}, {3, R, 3}, {3, D, 3}, {3, L, 1}, {3, U, 2},
};

constexpr HI_U16 kRed = 0xFC00, kWhite = 0xFFFF;

class CursorTest : public SwitchingTest {
protected:
    // Runs one move from `from`; returns the number of titles redrawn.
    int move_from(int from, int move) {
        // Both positions start equal, as they are after a completed move; the out-of-range test
        // sets them apart by hand and so does not use this helper.
        msg_->pos[0] = msg_->pos[1] = from;
        // No table row or page yields 777, so finding it afterwards proves that the move did not
        // write cmd_confirm.
        cmd_confirm = 777;
        auto r = record(move);
        mpi_test::trace_start();
        ::testing::internal::CaptureStdout();
        set_cmd(reinterpret_cast<char*>(r.data()), msg_.get(), log_);
        last_output_ = ::testing::internal::GetCapturedStdout();
        int redraws = 0;
        // Each redrawn title shows up in the trace as one region creation, which is why counting
        // that call gives the number of titles.
        for (const auto& c : mpi_test::trace_stop()) redraws += c.name == "HI_MPI_RGN_Create";
        return redraws;
    }
};

TEST_F(CursorTest, NinePlusOneMovesWithAndWithoutAnExchange) {
    for (int big : {9, 3}) {
        // Source 9 is in the big window at the start. Code 193 exchanges it with source 3, so the
        // second pass runs the same moves with two windows showing swapped sources.
        if (big != 9) switch_to(190 + big);
        for (const NineMove& m : kNineMoves) {
            SCOPED_TRACE(testing::Message() << "big window shows " << big << ", from " << m.from << " move " << m.move);
            const int redraws = move_from(m.from, m.move);
            EXPECT_EQ(msg_->pos[0], m.target);
            EXPECT_EQ(msg_->pos[1], m.target);
            // With source 3 in the big window, a kBig row expects 3 + 100 = 103, the one-window
            // mode of the source shown there and not of window 9 itself.
            const int expected_confirm = m.confirm == kKeep ? 777 : m.confirm == kBig ? big + 100 : m.confirm;
            EXPECT_EQ(cmd_confirm, expected_confirm);
            if (m.target == m.from) {
                EXPECT_EQ(redraws, 0) << "a cursor that does not move redraws nothing";
                // With no redraw, the titles still hold whatever an earlier row left, so the
                // colour and text checks below would not apply.
                continue;
            }
            EXPECT_EQ(redraws, 2);
            EXPECT_EQ(pGOsdLog[m.target]->stColor.nTextColor, kRed);
            EXPECT_EQ(pGOsdLog[m.from]->stColor.nTextColor, kWhite);
            // Each title names the source its window shows.
            for (int w : {m.from, m.target}) {
                // After the exchange with big = 3, window 9 shows source 3, window 3 shows source
                // 9 and the others show their own number. With big = 9 the mapping is the
                // identity.
                const int source = w == 9 ? big : (w == big ? 9 : w);
                EXPECT_STREQ(pGOsdLog[w]->szTitle, source_name(source)) << "window " << w;
                EXPECT_EQ(pGOsdLog[w]->nWidth, 16 * std::strlen(source_name(source)) + 16)
                    << "window " << w << ": 9+1 windows step 16 pixels a character";
            }
        }
    }
}

TEST_F(CursorTest, FourWindowMovesOnEveryPage) {
    for (int page : {140, 141, 142}) {
        switch_to(page);
        witch_mode_4 = page;
        // First source on the page: 140 shows 1 to 4, 141 shows 5 to 8 and 142 shows 6 to 9, so
        // the last two pages overlap.
        const int first = page == 140 ? 1 : page == 141 ? 5 : 6;
        for (const QuadMove& m : kQuadMoves) {
            SCOPED_TRACE(testing::Message() << "page " << page << ", from " << m.from << " move " << m.move);
            EXPECT_EQ(move_from(m.from, m.move), 2) << "both titles are redrawn, moved or not";
            EXPECT_EQ(msg_->pos[0], m.target);
            // Window numbers count from 0, so window 2 on page 141 shows source 2 + 5 = 7 and its
            // confirm code is 107.
            EXPECT_EQ(cmd_confirm, 100 + m.target + first);
            EXPECT_EQ(pGOsdLog[m.target]->stColor.nTextColor, kRed);
            EXPECT_STREQ(pGOsdLog[m.target]->szTitle, source_name(m.target + first));
            // When the cursor stays, both names mean the same title, which has just been checked
            // to be red.
            if (m.target != m.from) {
                EXPECT_EQ(pGOsdLog[m.from]->stColor.nTextColor, kWhite);
            }
        }
    }
}

TEST_F(CursorTest, OneWindowLayoutHasNoCursor) {
    switch_to(104);
    EXPECT_EQ(move_from(0, R), 0);
    EXPECT_EQ(log_text().find("begin"), std::string::npos) << "nothing logged";
    EXPECT_EQ(cmd_confirm, 777);
}

TEST_F(CursorTest, EachMoveLogsTwoLinesWithOneTimeStamp) {
    move_from(8, D);
    const std::string log = log_text();
    const size_t second = log.find('\n') + 1;
    // If there is no newline, find returns npos and adding 1 wraps to 0. Comparing with npos + 1
    // catches that before substr is used on a second line that does not exist.
    ASSERT_NE(second, std::string::npos + 1);
    EXPECT_EQ(log.substr(0, 21), log.substr(second, 21)) << "same time stamp";
    EXPECT_NE(log.find("  begin msg->pos[0] = 8      msg->pos[1] = 8   \n"), std::string::npos) << log;
    // The second line shows pos[1] already at the target while pos[0] still holds the old window.
    // Both end up equal, but pos[0] follows after this line is logged, so the order of those steps
    // is part of the expected output.
    EXPECT_NE(log.find("  begin msg->pos[0] = 8      msg->pos[1] = 7   \n"), std::string::npos) << log;
    EXPECT_NE(last_output_.find("[set_cmd]-459: in_cmd = 51"), std::string::npos);
}

TEST_F(CursorTest, OutOfRangeCursorStartsFromWindowZero) {
    msg_->pos[0] = 42;
    msg_->pos[1] = -7;
    auto r = record(R);
    ::testing::internal::CaptureStdout();
    set_cmd(reinterpret_cast<char*>(r.data()), msg_.get(), log_);
    ::testing::internal::GetCapturedStdout();
    // Right from window 0 leads to window 1, so this result shows that the bad position was
    // replaced by 0 before the move was looked up.
    EXPECT_EQ(msg_->pos[0], 1);
}

// ---- records through the command handling -------------------------------

std::vector<int> flags(const message_info* msg) { return std::vector<int>(msg->not_show, msg->not_show + 9); }

TEST_F(SwitchingTest, LayoutCommandsHideTheSourcesOffScreen) {
    struct Case {
        std::vector<int> commands;
        std::vector<int> hidden;  // sources
    };
    const Case cases[] = {
        {{140}, {5, 6, 7, 8, 9}},
        {{141}, {1, 2, 3, 4, 9}},
        {{142}, {1, 2, 3, 4, 5}},
        {{141, R, 60}, {1, 2, 3, 4, 5, 6, 8, 9}},  // page 141, cursor to window 2 (source 7), confirm: 107
        {{200}, {}},
        {{142, D, 60}, {1, 2, 3, 4, 5, 6, 8, 9}},  // window 1 shows source 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first command " << c.commands[0]);
        for (int cmd : c.commands) send(cmd);
        // A flag of -1 means the source is fed and 1 means it is hidden. Source s sits at index s
        // - 1, so page 140 expects -1 in the first four places and 1 in the other five.
        std::vector<int> expected(9, -1);
        for (int s : c.hidden) expected[s - 1] = 1;
        EXPECT_EQ(flags(msg_.get()), expected);
        // Going home puts all nine sources back on screen, so the next case does not inherit this
        // one's page or flags.
        send(200);
    }
}

TEST_F(SwitchingTest, CursorMoveFeedsEverySourceAndConfirmExecutesItsTarget) {
    send(141);
    EXPECT_EQ(flags(msg_.get())[0], 1);
    send(R);  // window 0 -> 2 on page 141: source 7
    EXPECT_EQ(flags(msg_.get()), std::vector<int>(9, -1)) << "after a cursor move every source is fed";
    // Page 141 starts at source 5, so window 2 gives 100 + 2 + 5 = 107. The move reports it with
    // cmd_response = 0, and the layout changes when the confirm arrives.
    EXPECT_NE(last_output_.find("cmd_response = 0   cmd = 107\n"), std::string::npos);
    send(60);
    EXPECT_EQ(previous_mode_all, 107);
    EXPECT_EQ(window_bindings(), (BindingSet{{7, 0}}));
    EXPECT_NE(last_output_.find("[Media_Common_Receive_thread]-799: bck_not_show cmd = 107\n"), std::string::npos);
    EXPECT_EQ(count_of(last_output_, "[Media_Common_Receive_thread]-836:  not show "), 9u);
    EXPECT_EQ(msg_->pos[0], 0);
}

TEST_F(SwitchingTest, ConfirmWithoutTargetAndCursorInOneWindowLayout) {
    send(60);
    EXPECT_EQ(previous_mode_all, 199) << "the first confirm finds no target";
    EXPECT_EQ(last_output_, "");
    send(200);
    send(R);
    send(60);  // confirm of window 1: exchange source 1 with the big window
    EXPECT_EQ(previous_mode_all, 191);
    send(60);  // the same target again undoes it
    EXPECT_EQ(previous_mode_all, 199);
    // The exchange was undone, so the big window shows source 9 again and the target is 9 + 100 =
    // 109. Had source 1 stayed there, it would be 101.
    send(U);   // window 0 -> big window: its source's one-window mode
    send(60);
    EXPECT_EQ(previous_mode_all, 109);
    send(L);
    // The one-window layout has no cursor, so the key reports -2 in place of a target, and the
    // confirm that follows leaves mode 109 in force.
    EXPECT_NE(last_output_.find("cmd_response = 0   cmd = -2\n"), std::string::npos);
    send(60);
    EXPECT_EQ(previous_mode_all, 109) << "a confirm after a one-window cursor key does nothing";
}

// The command thread's loop over a pipe standing in for the FIFO. What the
// loop changes is read under the switching lock while it runs, and freely
// once it is stopped and joined (at the latest when it goes out of scope).
class CommandReader {
public:
    CommandReader(message_info* msg, FILE* log) {
        if (pipe(fds_) != 0) std::abort();
        msg->fifofd[0] = fds_[0];
        // The thread works on the caller's msg and log and on this object's stop_, so it has to be
        // joined before any of them goes away.
        thread_ = std::thread([this, msg, log] { commandLoop(msg, log, &stop_); });
    }
    // Destroying a std::thread that is still joinable ends the program, so the join must happen
    // here even when a failed assertion leaves the test early.
    ~CommandReader() { stop(); }
    int writer() const { return fds_[1]; }

    // Waits up to 3 s until `done` holds, with the lock held while it is
    // asked, so never while a command is being handled.
    template <class Done>
    void wait_until(Done done) {
        // 300 rounds of 10 ms make the 3 s. A timeout is not reported, so callers repeat the
        // condition as an expectation afterwards. `done` runs with the mutex held and must not
        // lock it again.
        for (int i = 0; i < 300; ++i) {
            pthread_mutex_lock(&mutex);
            const bool holds = done();
            pthread_mutex_unlock(&mutex);
            if (holds) return;
            usleep(10 * 1000);
        }
    }

    void stop() {
        // Makes a second call harmless: the destructor runs this again after an explicit stop, and
        // the descriptors must not be closed twice.
        if (!thread_.joinable()) return;
        // Set before the pipe is closed, so that the loop finds the flag raised when the close
        // wakes it. The read end is closed after the join because the loop may still be reading
        // from it.
        stop_ = true;
        close(fds_[1]);  // the loop's next read finds the pipe closed
        thread_.join();
        close(fds_[0]);
    }

private:
    int fds_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(SwitchingTest, NoCommandRunsOnceHandlingHasStopped) {
    commandGateStop();  // the teardown begins
    CommandReader reader(msg_.get(), log_);
    auto r = record(141);
    ASSERT_EQ(write(reader.writer(), r.data(), 8), 8);
    // Gives the loop time to read the record and, if the gate failed, to run it; without the pause
    // the test could pass before anything was read.
    usleep(100 * 1000);
    reader.stop();
    EXPECT_EQ(previous_mode_all, 199) << "no command runs once handling has stopped";
}

TEST_F(SwitchingTest, ARecordSplitOverTwoWritesIsOneRecord) {
    CommandReader reader(msg_.get(), log_);
    auto r = record(140);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(write(reader.writer(), r.data(), 5), 5);
    usleep(50 * 1000);
    int mode = 0;
    // The condition returns true at once: this call serves to copy the mode a single time under
    // the lock, not to wait.
    reader.wait_until([&] {
        mode = previous_mode_all;
        return true;
    });
    EXPECT_EQ(mode, 199) << "five bytes are not a record";
    ASSERT_EQ(write(reader.writer(), r.data() + 5, 3), 3);
    reader.wait_until([] { return previous_mode_all == 140; });
    reader.stop();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(previous_mode_all, 140);
}

// Stray bytes in front of valid records: the records that follow all come out.
struct StrayCase {
    const char* what;
    std::vector<unsigned char> stray;
};
// Some strays contain valid command codes, such as 0x32, 0xC8 and 0x3C, yet none may come out as a
// record. The seven-byte header without a command puts fourteen 0x01 bytes before the first code,
// so the framer has to take the last seven as the header.
const StrayCase kStrays[] = {
    {"one garbage byte", {0xAA}},
    {"one header byte", {0x01}},
    {"a command byte", {0x33}},
    {"five header bytes", {0x01, 0x01, 0x01, 0x01, 0x01}},
    {"a header without its command", {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}},
    {"garbage then header bytes", {0xFF, 0x01, 0x01}},
    {"header bytes then garbage", {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x8C}},
    {"seven garbage bytes", {0xFF, 0x00, 0x7F, 0x80, 0x32, 0xC8, 0x3C}},
    {"a record's tail", {0x01, 0x01, 0x01, 0x35}},
    {"two garbage bytes", {0x00, 0x00}},
};

TEST(CommandFramer, StrayBytesCostNoFollowingRecord) {
    const int commands[] = {50, 141, 60, 200};
    for (const StrayCase& c : kStrays) {
        std::vector<unsigned char> stream = c.stray;
        for (int cmd : commands) {
            stream.insert(stream.end(), 7, 0x01);
            stream.push_back(static_cast<unsigned char>(cmd));
        }
        // Delivered in one piece and byte by byte.
        for (size_t piece : {stream.size(), size_t(1)}) {
            CommandFramer framer;
            std::vector<int> got;
            for (size_t at = 0; at < stream.size(); at += piece)
                framer.push(stream.data() + at, std::min(piece, stream.size() - at), [&](const unsigned char* rec) {
                    EXPECT_EQ(std::vector<unsigned char>(rec, rec + 7), std::vector<unsigned char>(7, 0x01));
                    got.push_back(rec[7]);
                });
            EXPECT_EQ(got, std::vector<int>(std::begin(commands), std::end(commands))) << c.what << ", pieces of " << piece;
            // The stream ends on a record boundary, so any bytes still held would mean that the
            // framer lost its alignment.
            EXPECT_FALSE(framer.partial()) << c.what;
        }
    }
}

class CommandLoopTest : public SwitchingTest {
protected:
    void SetUp() override {
        SwitchingTest::SetUp();
        // Started after the base set-up because the loop needs msg_ and log_, and reset before the
        // base teardown for the same reason; the optional member allows both.
        reader_.emplace(msg_.get(), log_);
    }
    void TearDown() override {
        reader_.reset();
        SwitchingTest::TearDown();
    }
    void write_bytes(const std::vector<unsigned char>& bytes) {
        // One write per call keeps a record together in the pipe. A failed assertion here leaves
        // just this helper, and the test body carries on.
        ASSERT_EQ(write(reader_->writer(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void write_record(int cmd) {
        auto r = record(cmd);
        write_bytes({r.begin(), r.end()});
    }
    // Waits until `done` holds, then stops the loop.
    template <class Done>
    void wait_then_stop(Done done) {
        reader_->wait_until(done);
        // After the join the test can read the shared state without the lock, but the pipe is
        // closed, so nothing more can be written.
        reader_->stop();
    }
    std::optional<CommandReader> reader_;
};

TEST_F(CommandLoopTest, FiveStrayBytesThenFourRecordsAllRun) {
    ::testing::internal::CaptureStdout();
    write_bytes({0x01, 0x01, 0xAA, 0x01, 0x01});
    for (int i = 0; i < 4; ++i) write_record(R);
    wait_then_stop([&] { return msg_->pos[0] == 4; });
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(msg_->pos[0], 4) << "four moves right from window 0";
    EXPECT_EQ(cmd_confirm, 194);
}

TEST_F(CommandLoopTest, APartialRecordLeftWaitingIsDropped) {
    ::testing::internal::CaptureStdout();
    write_bytes(std::vector<unsigned char>(7, 0x01));  // a controller died after the header
    // Must outlast the time the loop keeps an unfinished record. The split-record test pauses for
    // 50 ms and needs the opposite, that its five bytes are kept.
    usleep(600 * 1000);
    write_bytes({CMD_PAGE_5_8});  // would complete it into a page command
    write_record(R);
    wait_then_stop([&] { return msg_->pos[0] == 1; });
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(previous_mode_all, 199) << "the late byte completed the old header";
    EXPECT_EQ(msg_->pos[0], 1) << "the next record runs";
}

// Records as a controller may write them, each written whole and followed by
// a cursor move right: layout commands count whatever their header, cursor
// commands only with theirs, and other codes not at all.
struct RecordRow {
    const char* name;
    std::vector<unsigned char> bytes;
    int executed;  // the mode code the record runs, 0 for none
};
void PrintTo(const RecordRow& r, std::ostream* os) { *os << r.name; }

// The last byte is the code: 0x8E is 142, and 0xC8 is 200, which runs as mode 199. That is also
// the starting mode, so for the home row the logged response is what proves that it ran.
const RecordRow kRecordRows[] = {
    {"PageWithAStrayFirstByte", {0x7F, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x8E}, 142},
    {"HomeWithAHeaderOfZeros", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8}, 199},
    {"PageWithItsHeader", {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x8D}, 141},
    {"CursorDownWithAWrongHeaderByte", {0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01, 0x33}, 0},
    {"CursorLeftWithAHeaderOfZeros", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34}, 0},
    {"UnknownCode", {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x63}, 0},
    {"ConfirmBeforeAnyTarget", {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x3C}, 0},
};

// The base is already a test fixture, so the parameter comes in through the interface class;
// TestWithParam would add a second Test base.
class RecordThroughTheLoop : public CommandLoopTest, public ::testing::WithParamInterface<RecordRow> {};

TEST_P(RecordThroughTheLoop, RunsWhatItsCodeAndHeaderAllow) {
    const RecordRow& row = GetParam();
    ::testing::internal::CaptureStdout();
    write_bytes(row.bytes);
    write_record(R);  // moves the cursor off window 0 in the 9+1 and the 2x2 layouts alike
    wait_then_stop([&] { return msg_->pos[0] != 0; });
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(msg_->pos[0], 0) << "the record after it ran";
    if (row.executed == 0) {
        // The cursor move that follows logs cmd_response = 0, so it does not disturb this count.
        EXPECT_EQ(count_of(out, "cmd_response = 1"), 0u) << out;
        EXPECT_EQ(previous_mode_all, 199);
    } else {
        EXPECT_EQ(count_of(out, "cmd_response = 1   cmd = " + std::to_string(row.executed) + "\n"), 1u) << out;
        EXPECT_EQ(previous_mode_all, row.executed);
    }
}

// The row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, RecordThroughTheLoop, ::testing::ValuesIn(kRecordRows),
                         [](const ::testing::TestParamInfo<RecordRow>& info) { return info.param.name; });

}  // namespace
