// Cursor moves at random moments while the machine is busy: every picture the
// output composes after a move shows exactly the titles of that move, red on
// the cursor window, white on the others.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "support/thread_count.h"
#include "switching_fixture.h"

namespace {

constexpr int R = 50, D = 51, L = 52, U = 53;
constexpr HI_U16 kRed = 0xFC00, kWhite = 0xFFFF;
constexpr uint8_t kGrey = 128;
const RECT_S kWindows[10] = {{0, 864, 384, 216},    {384, 864, 384, 216},  {768, 864, 384, 216},
                             {1152, 864, 384, 216}, {1536, 864, 384, 216}, {1536, 648, 384, 216},
                             {1536, 432, 384, 216}, {1536, 216, 384, 216}, {1536, 0, 384, 216},
                             {0, 0, 1536, 864}};

// Moves every thread of the process to the given cores; threads started
// later inherit them from the thread that starts them.
void confine_process(const cpu_set_t& cores) {
    for (const pid_t thread : thread_ids()) sched_setaffinity(thread, sizeof cores, &cores);
}

// A busy machine until destroyed, as small as it can be: the process keeps to
// two of its cores, a thread spins on each, and the windows receive a new grey
// picture about 30 times a second, as from their sources. The output's threads
// compete for their cores as on a machine whose every core is busy.
class Load {
public:
    Load() {
        sched_getaffinity(0, sizeof allowed_, &allowed_);
        cpu_set_t busy;
        CPU_ZERO(&busy);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&busy) < 2; ++cpu)
            if (CPU_ISSET(cpu, &allowed_)) CPU_SET(cpu, &busy);
        confine_process(busy);
        for (int i = 0; i < CPU_COUNT(&busy); ++i)
            threads_.emplace_back([this] {
                volatile uint64_t x = 0;
                while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
            });
        threads_.emplace_back([this] {
            while (!stop_) {
                for (int w = 0; w < 10; ++w)
                    mpi_test::inject_into({HI_ID_VO, 0, w}, mpi_test::solid(kWindows[w].u32Width, kWindows[w].u32Height,
                                                                             kGrey, kGrey, kGrey));
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
        });
    }
    ~Load() {
        stop_ = true;
        for (auto& t : threads_) t.join();
        confine_process(allowed_);
    }

private:
    cpu_set_t allowed_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

class TitlesUnderLoad : public SwitchingTest {
protected:
    void SetUp() override {
        SwitchingTest::SetUp();
        for (int w = 0; w < 10; ++w)
            mpi_test::inject_into({HI_ID_VO, 0, w},
                                  mpi_test::solid(kWindows[w].u32Width, kWindows[w].u32Height, kGrey, kGrey, kGrey));
        grey_ = mpi_test::rgb_to_yuv(kGrey, kGrey, kGrey);
    }

    // What is wrong with window w's title on the frame, or "" when it shows the
    // window's source name in the expected colour and nothing else.
    std::string title_fault(const mpi_test::Picture& frame, int w, bool selected) const {
        const OsdLogo* logo = pGOsdLog[w];
        if (!logo || !logo->pBitmap) return "no title record";
        if (std::string(logo->szTitle) != source_name(w)) return std::string("record names ") + logo->szTitle;
        const HI_U16 text = selected ? kRed : kWhite;
        if (logo->stColor.nTextColor != text) return "record has the wrong colour";
        size_t text_blocks = 0;
        for (int by = 0; by < logo->nHeight; ++by) {
            for (int bx = 0; bx < logo->nWidth; ++bx) {
                const HI_U16 p = logo->pBitmap[by * logo->nWidth + bx];
                const auto shown = frame.at(kWindows[w].s32X + bx, kWindows[w].s32Y + by);
                if (bool(p & 0x8000) != (shown.y != grey_.y))
                    return "title pixel (" + std::to_string(bx) + ", " + std::to_string(by) + ") differs";
                // Blocks of 2x2 text pixels carry the text's colour alone.
                if (bx % 2 || by % 2 || bx + 1 >= logo->nWidth || by + 1 >= logo->nHeight) continue;
                const HI_U16* q = &logo->pBitmap[by * logo->nWidth + bx];
                if (q[0] != text || q[1] != text || q[logo->nWidth] != text || q[logo->nWidth + 1] != text) continue;
                ++text_blocks;
                const bool red = shown.v > 128 + 40 && shown.u < 128;
                const bool white = shown.v >= 125 && shown.v <= 131 && shown.u >= 125 && shown.u <= 131;
                if (selected ? !red : !white) return selected ? "text not red" : "text not white";
            }
        }
        return text_blocks ? "" : "no text";
    }

    mpi_test::Yuv grey_{};
};

TEST_F(TitlesUnderLoad, EveryFrameAfterACursorMoveShowsTheMovesTitles) {
    std::mt19937 random(20261217);
    Load load;
    int selected = -1;  // no title is red before the first move
    const int moves[] = {R, D, L, U};
    for (int n = 0; n < 200; ++n) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        const int from = msg_->pos[0];
        send(moves[random() % 4]);
        if (msg_->pos[0] != from) selected = msg_->pos[0];

        // The first picture finished after the move may have been started
        // before it; every one after it must show the move's titles.
        ASSERT_TRUE(mpi_test::vo_wait_frame(0, 5000)) << "the output composes";
        for (int f = 1 + int(random() % 4 == 0); f > 0; --f) {
            const auto frame = mpi_test::vo_wait_frame(0, 5000);
            ASSERT_TRUE(frame) << "the output composes";
            for (int w = 0; w < 10; ++w)
                ASSERT_EQ(title_fault(*frame, w, w == selected), "")
                    << "move " << n << " from window " << from << " to " << msg_->pos[0] << ": window " << w;
        }
    }
}

}  // namespace
