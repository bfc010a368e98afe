// End-to-end tests of the real mosaro binary: nine sources from the GStreamer
// RTSP test server and the local input, steered through ./fifo, watched through
// the YUV4MPEG2 output, the console, the event log and the key device. Each
// run happens in a private mount namespace (tests/e2e/sandbox.sh).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "child_process.h"
#include "output_fixture.h"
#include "mpi_test.h"
#include "mpi_test_rgn.h"
#include "qv_osd.h"
#include "support/temp_dir.h"
#include "test_stream_colours.h"
#include "titles_fixture.h"
#include "y4m_tap.h"

namespace {

using namespace std::chrono_literals;

struct Rect {
    int x, y, w, h;
};

// Window rectangles of the three layouts.
Rect nine_window(int w) {
    // The big window takes four fifths of each side, the small ones a fifth. Windows 0 to 4 run
    // along the bottom from the left; 5 to 8 climb the right edge, from y = (8 - 5) * 216 = 648 up
    // to 0.
    if (w == 9) return {0, 0, 1536, 864};
    if (w <= 4) return {w * 384, 864, 384, 216};
    return {1536, (8 - w) * 216, 384, 216};
}
// Windows are numbered down the columns: 0 top left, 1 bottom left, 2 top right, 3 bottom right. A
// cursor step to the right from window 0 therefore lands on 2.
Rect quad_window(int w) { return {w < 2 ? 0 : 960, w % 2 ? 540 : 0, 960, 540}; }
const Rect kFull = {0, 0, 1920, 1080};

// y_spread is the standard deviation of the luma: near 0 for a flat picture, large for a pattern.
struct Mean {
    double y, u, v, y_spread;
};

// Mean colour of a block, and the spread of its luma.
Mean mean_of(const Frame& f, int x0, int y0, int w, int h) {
    double sy = 0, su = 0, sv = 0, syy = 0;
    const int n = w * h;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const double l = f.luma(x, y);
            sy += l;
            syy += l * l;
            su += f.cb(x, y);
            sv += f.cr(x, y);
        }
    }
    // The spread is the root of the mean square less the squared mean. On a flat block rounding
    // can take that difference just below zero, and the maximum keeps the root from becoming NaN.
    // The block must not be empty, as n divides.
    const double my = sy / n;
    return {my, su / n, sv / n, std::sqrt(std::max(0.0, syy / n - my * my))};
}

// What a window should show: an RTSP source's colour, or the local input's
// moving pattern (source 0).
::testing::AssertionResult shows_source(const Frame& f, const Rect& r, int source) {
    // A block right of centre and below the title.
    const Mean m = mean_of(f, r.x + r.w / 2, r.y + r.h / 2, 16, 16);
    // The pattern moves, so no single colour can be expected. A wide strip from a third of the way
    // down must vary in luma instead; in a small window it is 368 by 108 pixels, starting 72 below
    // the top.
    if (source == 0) {
        const Mean whole = mean_of(f, r.x + 8, r.y + r.h / 3, r.w - 16, r.h / 2);
        if (whole.y_spread > 20) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "window at " << r.x << "," << r.y
                                             << " is flat (luma spread " << whole.y_spread
                                             << "), not the local input's pattern";
    }
    const TestStreamColour& c = testStreamColour(source);
    const auto want = mpi_test::rgb_to_yuv(c.r, c.g, c.b);
    // The tolerance holds for each component by itself, and all three must meet it. Source colours
    // closer than this in all three would pass for one another.
    const double tol = 18;
    if (std::fabs(m.y - want.y) <= tol && std::fabs(m.u - want.u) <= tol && std::fabs(m.v - want.v) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "window at " << r.x << "," << r.y << " shows YUV " << m.y << "/"
                                         << m.u << "/" << m.v << ", source " << source << " (" << c.name
                                         << ") is " << int(want.y) << "/" << int(want.u) << "/" << int(want.v);
}

// The title bitmap the switcher draws for a source in a window class,
// rendered by the title code itself in this process.
struct TitleBitmap {
    // Pixels are ARGB1555, row by row without padding; the top bit marks the pixels of the text. A
    // width of 0 means that no title was drawn.
    int width = 0, height = 0;
    std::vector<HI_U16> pixels;
};

const TitleBitmap& expected_title(int winclass, int source, bool selected) {
    // Rendering resets the whole platform model of this process, so each combination is drawn once
    // and kept. The returned references stay valid, because a std::map does not move its entries
    // when others are added.
    static std::map<std::tuple<int, int, bool>, TitleBitmap> cache;
    auto key = std::make_tuple(winclass, source, selected);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // The platform starts empty so that the title drawn below is the region with handle 0, the one
    // read back.
    mpi_test::reset_platform();
    output_test::start_system();
    forget_titles();
    ::testing::internal::CaptureStdout();
    QV_OSD_Init(0, winclass, source, selected ? 1 : 0);
    ::testing::internal::GetCapturedStdout();
    TitleBitmap t;
    // Without a region the bitmap stays empty; it is cached like that, and shows_title() reports
    // it.
    if (auto r = mpi_test::rgn_region(0)) {
        t.width = int(r->attr.unAttr.stOverlayEx.stSize.u32Width);
        t.height = int(r->attr.unAttr.stOverlayEx.stSize.u32Height);
        t.pixels = r->pixels;
    }
    // The title state is forgotten after the drawing as well as before it, since the reset takes
    // away the regions it was made with.
    forget_titles();
    mpi_test::reset_platform();
    return cache[key] = t;
}

uint8_t blend_luma(HI_U16 argb1555, uint8_t under) {
    // Widens five bits to eight by repeating the top bits below, so 31 becomes 255 and 16 becomes
    // 132; a plain shift would stop at 248.
    auto expand = [](unsigned v5) { return static_cast<uint8_t>((v5 << 3) | (v5 >> 2)); };
    const auto over = mpi_test::rgb_to_yuv(expand((argb1555 >> 10) & 31), expand((argb1555 >> 5) & 31),
                                            expand(argb1555 & 31));
    // The weights 127 and 128 add up to 255, and the added 127 rounds to the nearest value. Luma
    // 235 over 81 gives (29845 + 10368 + 127) / 255 = 158.
    return static_cast<uint8_t>((127 * over.y + 128 * under + 127) / 255);
}

// The window's top-left holds exactly the title of `source`, blended at
// half opacity over the window's picture.
::testing::AssertionResult shows_title(const Frame& f, const Rect& r, int winclass, int source, bool selected) {
    const TitleBitmap& t = expected_title(winclass, source, selected);
    if (t.width == 0) return ::testing::AssertionFailure() << "no title rendered for source " << source;
    // The picture's own luma is taken in the title's rows, 16 pixels past its right edge. One
    // value stands for the whole area, so this works only over a flat picture.
    const double base = mean_of(f, r.x + t.width + 16, r.y + 4, 16, 16).y;
    int wrong = 0, text = 0;
    for (int j = 0; j < t.height; ++j) {
        // The 16 columns right of the title are compared too and must show the plain picture, so
        // the remains of a longer title count as wrong.
        for (int i = 0; i < t.width + 16; ++i) {
            const bool inside = i < t.width;
            const HI_U16 p = inside ? t.pixels[size_t(j) * size_t(t.width) + size_t(i)] : 0;
            // Pixels with the top bit clear are transparent and leave the picture as it is.
            const int expected = (p & 0x8000) ? blend_luma(p, static_cast<uint8_t>(base)) : int(base);
            text += (p & 0x8000) != 0;
            wrong += std::abs(int(f.luma(r.x + i, r.y + j)) - expected) > 16;
        }
    }
    // Up to one pixel in fifty may be off. A title of 112 by 20 pixels is compared over 128 * 20 =
    // 2560, so 51 wrong ones pass and 52 fail. Requiring some text keeps an all-transparent title
    // from matching a bare window.
    if (text > 0 && wrong * 50 <= t.height * (t.width + 16)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " of " << t.height * (t.width + 16)
                                         << " pixels differ from the " << (selected ? "red" : "white")
                                         << " title of source " << source << " at " << r.x << "," << r.y;
}

// What the screen should show: (window, source, selected) with the layout's rectangles.
struct Expected {
    std::vector<std::tuple<int, int, bool>> windows;
    // The function also tells the layouts apart: screen_shows() uses big_class only for window 9
    // of nine_window.
    Rect (*rect)(int);
    int small_class, big_class;
};

Rect full_rect(int) { return kFull; }

// `big` is the source in the big window, `cursor` the window whose title is drawn as selected,
// with -1 for none. nine_plus_one(1) puts source 9 in window 1 and source 1 in window 9.
Expected nine_plus_one(int big = 9, int cursor = -1) {
    Expected e{{}, nine_window, 9, 10};
    for (int w = 0; w < 9; ++w) e.windows.emplace_back(w, w == big ? 9 : w, w == cursor);
    e.windows.emplace_back(9, big, cursor == 9);
    return e;
}

// Window w shows source first + w, so page(5) expects sources 5 to 8.
Expected page(int first, int cursor = -1) {
    Expected e{{}, quad_window, 4, 4};
    for (int w = 0; w < 4; ++w) e.windows.emplace_back(w, first + w, w == cursor);
    return e;
}

Expected one_window(int source) { return {{{0, source, false}}, full_rect, 1, 1}; }

class MosaroRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(geteuid(), 0u) << "the end-to-end tests need root for unshare"; }

    // `streams` is what the server offers, `urls` how many of its addresses reach the
    // configuration. With 0 the configuration is an empty file.
    void start(int streams, int urls, const std::map<std::string, std::string>& extra_env = {},
               const std::vector<std::string>& server_args = {}) {
        dir_ = std::make_unique<TempDir>("mosaro-e2e-");
        ASSERT_TRUE(dir_->ok());
        work_ = dir_->path();
        std::vector<std::string> server_argv = {RTSP_TEST_SERVER, "--streams", std::to_string(streams), "--width",
                                                "160", "--height", "96", "--url-file", work_ + "/urls"};
        server_argv.insert(server_argv.end(), server_args.begin(), server_args.end());
        server_ = std::make_unique<ChildProcess>(server_argv, std::map<std::string, std::string>{}, work_);
        // The server must report ready before its address file is read below.
        ASSERT_NE(server_->wait_for_out("ready", 0, 20s), std::string::npos) << server_->err();
        std::ifstream in(work_ + "/urls");
        std::ofstream ini(work_ + "/vedio_source_configure.ini");
        std::string url;
        for (int i = 0; i < urls && std::getline(in, url); ++i) ini << url << "\n";
        // Closed by hand, since the stream would otherwise write its buffer out only at the end of
        // this function, after the program under test has been started.
        ini.close();
        ASSERT_EQ(mkfifo((work_ + "/out.y4m").c_str(), 0600), 0);
        // The tap gets the pipe before the program that writes into it is started.
        tap_ = std::make_unique<Y4mTap>(work_ + "/out.y4m");
        std::map<std::string, std::string> env = {{"MOSARO_HDMI_Y4M", work_ + "/out.y4m"}};
        // insert() keeps entries that are already there, so extra_env can add variables but cannot
        // redirect the video output.
        env.insert(extra_env.begin(), extra_env.end());
        mosaro_ = std::make_unique<ChildProcess>(std::vector<std::string>{SANDBOX_SCRIPT, work_, MOSARO_BINARY},
                                                 env, work_);
    }

    void TearDown() override {
        // The program goes first, while its sources and the reader of its output still exist. The
        // directory goes last, because the others use files in it.
        mosaro_.reset();
        tap_.reset();
        server_.reset();
        dir_.reset();
    }

    void command(const std::string& name) {
        const std::string cmd = std::string(COMMAND_SENDER) + " -f " + work_ + "/fifo " + name;
        // A zero status says that the command was sent. Whether it took effect is for
        // screen_shows() to find out, so a test waits for the picture before it sends the next
        // command.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // Waits until a composed frame shows what is expected.
    ::testing::AssertionResult screen_shows(const Expected& e, std::chrono::seconds timeout = 10s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        ::testing::AssertionResult last = ::testing::AssertionFailure() << "no frame";
        do {
            const Frame f = tap_->next_frame(2s);
            // A frame of another size is passed over. In a do loop, continue still goes to the
            // deadline test, so such frames cannot keep the wait going for ever.
            if (f.width != 1920 || f.height != 1080) continue;
            // All windows must be right in one and the same frame. The first mismatch replaces
            // this success and is what the failure message shows if time runs out.
            last = ::testing::AssertionSuccess();
            for (auto [window, source, selected] : e.windows) {
                const Rect r = e.rect(window);
                if (auto ok = shows_source(f, r, source); !ok) {
                    last = ok;
                    break;
                }
                if (source == 0) continue;  // titles are checked on flat pictures
                // In the nine-plus-one layout the big window has a class of its own, and its
                // titles are sized by it; elsewhere all windows share one class.
                const int winclass = (e.rect == nine_window && window == 9) ? e.big_class : e.small_class;
                if (auto ok = shows_title(f, r, winclass, source, selected); !ok) {
                    last = ok;
                    break;
                }
            }
            if (last) return last;
        } while (std::chrono::steady_clock::now() < until);
        return last << " (frames read from the output: " << tap_->frames() << ")\nconsole:\n" << tail(mosaro_->out())
                    << "\nstandard error:\n" << tail(mosaro_->err());
    }

    // Per decoder channel, the packets it has received, from the console's 'q'.
    std::map<int, long> received() {
        // The length is taken before the request, so that an earlier status in the output is not
        // parsed again.
        const size_t from = mosaro_->out().size();
        mosaro_->write_stdin("q\n");
        mosaro_->wait_for_out("chn:8,", from, 5s);
        // Channel 8 is awaited as the last one, then the end of its line, so that its numbers are
        // not cut short. If it never comes, the position is npos, the outer wait finds nothing
        // either, and the map stays incomplete.
        mosaro_->wait_for_out("\n", mosaro_->wait_for_out("chn:8,", from, 1s), 2s);
        std::map<int, long> out;
        std::istringstream lines(mosaro_->out().substr(from));
        for (std::string line; std::getline(lines, line);) {
            // Only lines with both fields count. The offsets 4 and 11 in the parsing are the
            // lengths of the two labels, so "chn:8," with "RecvFrames:60" sets out[8] to 60.
            const size_t chn = line.find("chn:"), recv = line.find("RecvFrames:");
            if (chn != std::string::npos && recv != std::string::npos)
                out[std::atoi(line.c_str() + chn + 4)] = std::atol(line.c_str() + recv + 11);
        }
        return out;
    }

    // Sources that are fed keep growing; hidden ones stand still. Looks at the
    // decoders until every fed source has taken ten more pictures while no
    // hidden one took any (pictures in flight at the switch may still arrive:
    // a hidden source that moves starts the count again).
    void expect_fed(const std::vector<int>& fed_sources) {
        constexpr long kPictures = 10;
        auto from = received();
        std::string why;
        const auto until = std::chrono::steady_clock::now() + 60s;
        do {
            std::this_thread::sleep_for(50ms);  // between looks
            const auto now = received();
            // An incomplete status cannot be compared, and at() would throw on a missing channel.
            // The new one becomes the baseline, so two complete looks are needed before a verdict.
            if (from.size() != 9 || now.size() != 9) {
                why = "the console's status lists " + std::to_string(now.size()) + " decoders, not 9";
                from = now;
                continue;
            }
            why.clear();
            bool moved = false;
            for (int source = 1; source <= 9; ++source) {
                // Source n is decoded on channel n - 1. Source 0, the local input, has no decoder
                // and is not looked at.
                const int chn = source - 1;
                const long got = now.at(chn) - from.at(chn);
                if (std::find(fed_sources.begin(), fed_sources.end(), source) == fed_sources.end()) {
                    if (got != 0) why += "source " + std::to_string(source) + " should be hidden; ";
                    moved = moved || got != 0;
                } else if (got < kPictures) {
                    why += "source " + std::to_string(source) + " should be fed (" + std::to_string(got) + "); ";
                }
            }
            if (why.empty()) return;
            // If a hidden source took two late pictures, counting starts again from here: the fed
            // ones need ten new pictures while the hidden one stays at zero.
            if (moved) from = now;
        } while (std::chrono::steady_clock::now() < until);
        // Reports the reasons of the last look and lets the test go on.
        ADD_FAILURE() << why;
    }

    std::string log_text() {
        // The program has its own mount namespace, so its /home is reached through its root under
        // /proc. This works only while the process exists; a file that cannot be opened gives an
        // empty text.
        std::ifstream in("/proc/" + std::to_string(mosaro_->pid()) + "/root/home/mosaro.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static std::string tail(const std::string& s) { return s.size() > 3000 ? s.substr(s.size() - 3000) : s; }

    std::unique_ptr<TempDir> dir_;
    std::string work_;
    std::unique_ptr<ChildProcess> server_, mosaro_;
    std::unique_ptr<Y4mTap> tap_;
};

// The sources that have a decoder; source 0 is left out.
const std::vector<int> kAllSources = {1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST_F(MosaroRun, CommandScriptThroughEveryLayoutThenExit) {
    start(9, 9);
    // The first picture gets 30 s instead of 10, as the program has to start and connect to its
    // sources first.
    ASSERT_TRUE(screen_shows(nine_plus_one(), 30s)) << "start-up: nine sources and the local input, titled";

    command("right");  // cursor 0 -> 1
    EXPECT_TRUE(screen_shows(nine_plus_one(9, 1)));
    command("confirm");  // source 1 into the big window
    // After a switch no title is expected as selected, although the cursor was on window 1 just
    // before.
    EXPECT_TRUE(screen_shows(nine_plus_one(1)));
    expect_fed(kAllSources);
    command("confirm");  // the same exchange again: undone
    EXPECT_TRUE(screen_shows(nine_plus_one()));
    command("up");  // cursor 0 -> the big window
    EXPECT_TRUE(screen_shows(nine_plus_one(9, 9)));
    command("confirm");  // the big window's source full screen
    EXPECT_TRUE(screen_shows(one_window(9)));
    expect_fed({9});

    command("page1");
    EXPECT_TRUE(screen_shows(page(1)));
    expect_fed({1, 2, 3, 4});
    command("right");  // window 0 -> 2, source 3
    EXPECT_TRUE(screen_shows(page(1, 2)));
    // After a cursor move on a page all nine sources are expected to be fed, also the five that
    // page 1 does not show. The confirm below narrows this to the single source on screen.
    expect_fed(kAllSources);
    command("confirm");
    EXPECT_TRUE(screen_shows(one_window(3)));
    expect_fed({3});
    command("page2");
    EXPECT_TRUE(screen_shows(page(5)));
    expect_fed({5, 6, 7, 8});
    // Pages 2 and 3 share sources 6 to 8, so only 5 and 9 change places here.
    command("page3");
    EXPECT_TRUE(screen_shows(page(6)));
    expect_fed({6, 7, 8, 9});
    command("home");
    EXPECT_TRUE(screen_shows(nine_plus_one()));
    expect_fed(kAllSources);

    // Switch lines are flushed with the next cursor move's lines.
    command("right");
    EXPECT_TRUE(screen_shows(nine_plus_one(9, 1)));
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "begin msg->pos"), 8u) << log;  // four cursor moves, two lines each
    // Eight switches: four confirms, three pages and home.
    EXPECT_EQ(count_of(log, "previous_mode_all = "), 8u) << log;
    EXPECT_NE(log.find("previous_mode_all = 199    cmd         =191 \n"), std::string::npos) << log;
    // The second 191 finds 191 as the previous mode, which makes it an undo. The next line then
    // starts from 199, showing that the undo was recorded as the plain layout.
    EXPECT_NE(log.find("previous_mode_all = 191    cmd         =191 \n"), std::string::npos) << log;
    EXPECT_NE(log.find("previous_mode_all = 199    cmd         =109 \n"), std::string::npos) << log;
    EXPECT_NE(log.find("previous_mode_all = 142    cmd         =199 \n"), std::string::npos) << log;

    // 'e' tears everything down; the process then waits for a signal.
    const size_t from = mosaro_->out().size();
    mosaro_->write_stdin("e\n");
    ASSERT_NE(mosaro_->wait_for_out("program exit normally!", from, 20s), std::string::npos)
        << tail(mosaro_->out());
    // The farewell text does not end the process, so the SIGTERM that follows still finds it.
    EXPECT_TRUE(mosaro_->running());
    mosaro_->signal(SIGTERM);
    const int status = mosaro_->wait_exit(10s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // After 'e', SIGTERM leads to an ordinary exit with status 0, even though the text expected on
    // the console says "abnormally".
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(mosaro_->out().find("\33[0;31mprogram exit abnormally!\33[0;39m\n"), std::string::npos);
}

TEST_F(MosaroRun, KeyEventsAreReported) {
    start(9, 9);
    ASSERT_TRUE(screen_shows(nine_plus_one(), 30s));
    const int keys = open((work_ + "/keys").c_str(), O_WRONLY);
    ASSERT_GE(keys, 0);
    // Three events in one write: 0x03 is reported as key 3 pressed, 0x85, which is 0x80 + 5, as
    // key 5 released, and 0x42 as unknown.
    const unsigned char events[] = {0x03, 0x85, 0x42};
    ASSERT_EQ(write(keys, events, sizeof events), 3);
    close(keys);
    // Each wait searches the output from its beginning, so the order of the reports is not
    // checked.
    EXPECT_NE(mosaro_->wait_for_out("key3 ----> 按下: 0x3\r\n", 0, 5s), std::string::npos);
    EXPECT_NE(mosaro_->wait_for_out("iddkey5 ----> 弹起: 0x85\r\nkey5 ----> 弹起: 0x85\r\n", 0, 5s),
              std::string::npos);
    EXPECT_NE(mosaro_->wait_for_out("unknown key code: 0x42\r\n", 0, 5s), std::string::npos);
}

TEST_F(MosaroRun, WithoutAWritableLogCommandsStillWork) {
    start(9, 9, {{"SANDBOX_HOME_READ_ONLY", "1"}});
    // This text shows that the log could not be opened, without which the rest would prove nothing
    // about running with no log.
    ASSERT_NE(mosaro_->wait_for_out("fp null\n", 0, 20s), std::string::npos) << tail(mosaro_->out());
    ASSERT_TRUE(screen_shows(nine_plus_one(), 30s));
    command("page2");
    EXPECT_TRUE(screen_shows(page(5)));
}

TEST_F(MosaroRun, EmptyFirstSlotEndsTheRunAtStart) {
    // The server offers a stream, but no address is written to the configuration, so the first
    // slot is empty.
    start(1, 0);
    const int status = mosaro_->wait_exit(30s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(MosaroRun, LastSourceClosingEndsTheRun) {
    // The one source ends with an RTCP BYE after 4 s of pictures. The run ends
    // whether or not the pipeline build is done by then (a loaded machine).
    start(1, 1, {}, {"--bye-after", "4"});
    const int status = mosaro_->wait_exit(60s);
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << tail(mosaro_->out()) << "\n" << tail(mosaro_->err());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The exit status alone does not tell the cause; this text ties the end of the run to the
    // source's farewell.
    EXPECT_NE(mosaro_->err().find("Received RTCP \"BYE\""), std::string::npos);
}

// Nine moving streams of eight slices a picture, as cameras send them (the
// parameter sets repeated before every slice of a key picture): every decoder
// decodes its stream without an error, and every unit the switcher hands a
// decoder begins with a picture.
TEST_F(MosaroRun, MovingMultiSliceStreamsDecodeCleanly) {
    TempDir clip_dir("mosaro-e2e-clip-");
    ASSERT_TRUE(clip_dir.ok());
    const std::string clip = clip_dir.file("clip.h264");
    // Sixty pictures at 30 a second make two seconds. With scene cuts off and a group length of
    // 30, key pictures come at a fixed pace, and there are no B pictures.
    const std::string encode = "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30 "
                               "-frames:v 60 -c:v libx264 -preset ultrafast -bf 0 -g 30 "
                               "-x264-params scenecut=0:slices=8 -f h264 -y " + clip;
    ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
    start(9, 9, {}, {"--file", clip, "--parameter-sets", "every-slice"});

    // Two seconds of stream on every channel.
    const auto until = std::chrono::steady_clock::now() + 30s;
    std::map<int, long> packets;
    // Ends early once nine channels are listed and each has taken 60 packets; a short list counts
    // as not yet done.
    for (bool all = false; !all && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(500ms);
        packets = received();
        all = packets.size() == 9;
        for (const auto& [chn, n] : packets) all = all && n >= 60;
    }
    ASSERT_EQ(packets.size(), 9u) << tail(mosaro_->out());
    // Checks the counts once more, so that a time-out names the channel that fell behind.
    for (const auto& [chn, n] : packets) ASSERT_GE(n, 60) << "channel " << chn << "\n" << tail(mosaro_->out());

    const size_t from = mosaro_->out().size();
    mosaro_->write_stdin("q\n");
    // Each wait starts where the one before ended. The text cut out below therefore reaches to the
    // end of the last channel's error counters.
    const size_t last = mosaro_->wait_for_out("chn:8,", from, 5s);
    ASSERT_NE(last, std::string::npos);
    const size_t counters = mosaro_->wait_for_out("s32PicBufSizeErrSet", last, 5s);
    ASSERT_NE(counters, std::string::npos);
    ASSERT_NE(mosaro_->wait_for_out("\n", counters, 2s), std::string::npos);
    const std::string status = mosaro_->out().substr(from);
    // One match for each of the nine decoders, with every counter at zero. The text is compared
    // with its exact spacing.
    EXPECT_EQ(count_of(status, "FormatErr:0,    s32PicSizeErrSet:0,  s32StreamUnsprt:0,  s32PackErr:0,  "
                               "u32PrtclNumErrSet:0,  s32RefErrSet:0,  s32PicBufSizeErrSet:0  "),
              9u)
        << status;
    // A decoder that decoded nothing would have no errors either, so a zero picture count is ruled
    // out separately.
    EXPECT_EQ(count_of(status, "DecodeFrames:0,"), 0u) << status;
    EXPECT_EQ(mosaro_->out().find("can not find H264 start code"), std::string::npos) << tail(mosaro_->out());
}

TEST_F(MosaroRun, SignalBeforeTheConsoleEndsTakesTheDefaultAction) {
    start(9, 9);
    ASSERT_TRUE(screen_shows(nine_plus_one(), 30s));
    mosaro_->signal(SIGTERM);
    const int status = mosaro_->wait_exit(10s);
    // The status must say killed by the signal, not exited. Only after the console's 'e' does the
    // same signal end in an exit with status 0.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
