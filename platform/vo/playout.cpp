/*
 * Plays a window's queued pictures out one per output frame and cuts a backlog that stands too
 * long. next_frame() judges new arrivals against the frame moments, shows the front picture,
 * updates its run counters and applies at most one of three skip rules. There is no lock inside;
 * the compositor calls it under the unit's.
 */
#include "vo/unit.h"

#include <algorithm>

namespace mpi::vo {

void Playout::push(const WindowPicture& picture, int64_t now_ns) {
    waiting_.push_back({picture, now_ns});
    ++fresh_;
    if (waiting_.size() > kMaxWaiting) waiting_.pop_front();
}

const WindowPicture& Playout::next_frame(int64_t now_ns, int64_t period_ns) {
    ++frames_;
    // Must come before last_frame_ns_ is overwritten and before the front picture is taken, as it
    // reads both.
    note_arrivals(now_ns, period_ns);
    last_frame_ns_ = now_ns;
    if (waiting_.empty()) {
        forget_backlog();
        return shown_;
    }
    shown_ = std::move(waiting_.front().picture);
    waiting_.pop_front();
    const size_t backlog = waiting_.size();
    const size_t keep = needs_lag() ? 1 : 0;
    // Evaluated before steady_ and backlog_ change, since it asks about the frames before this
    // one.
    const bool early_lag = keep == 0 && behind_after_steady_run(backlog_, now_ns, period_ns);
    steady_ = backlog == 0 ? steady_ + 1 : 0;
    excess_ = backlog > keep ? excess_ + 1 : 0;
    // A burst draining 3, 2, 1 never reaches two in a row; a backlog staying at 2, 2 does and is
    // cut.
    ahead_ = backlog >= 2 && backlog >= backlog_ ? ahead_ + 1 : 0;
    backlog_ = backlog;
    if (ahead_ >= kAheadFrames) {
        // Running ahead again within kPhaseFrames frames: a source faster
        // than the output, whose newest picture is the one to show.
        const bool again = ran_ahead_ != 0 && frames_ - ran_ahead_ < kPhaseFrames;
        ran_ahead_ = frames_;
        skip_to(again ? 0 : keep);
    } else if (excess_ >= kStandingFrames) {
        skip_to(keep);
    } else if (early_lag) {
        skip_to(0);
    }
    return shown_;
}

void Playout::note_arrivals(int64_t now_ns, int64_t period_ns) {
    const int64_t close = period_ns / 8;
    // push() may have dropped some of the new ones: ten pushed into an empty queue leave eight.
    const size_t fresh = std::min(fresh_, waiting_.size());
    fresh_ = 0;
    for (size_t k = waiting_.size() - fresh; k < waiting_.size(); ++k) {
        const int64_t arrived_ns = waiting_[k].arrived_ns;
        if (now_ns - arrived_ns < close) just_before_ = frames_;
        // The first frame has none before it to miss.
        if (frames_ > 1 && arrived_ns - last_frame_ns_ < close) just_missed_ = frames_;
    }
}

bool Playout::needs_lag() const {
    return just_missed_ != 0 && frames_ - just_missed_ < kKeptLagFrames && just_before_ != 0 &&
           frames_ - just_before_ < kKeptLagFrames;
}

bool Playout::behind_after_steady_run(size_t backlog_before, int64_t now_ns, int64_t period_ns) const {
    return waiting_.size() == 1 && backlog_before == 0 && steady_ >= kSteadyFrames &&
           now_ns - waiting_.front().arrived_ns >= period_ns / 4;
}

void Playout::skip_to(size_t keep) {
    while (waiting_.size() > keep) {
        shown_ = std::move(waiting_.front().picture);
        waiting_.pop_front();
    }
    steady_ = 0;
    forget_backlog();
}

void Playout::restart(const PictureRef& picture) {
    shown_ = WindowPicture{picture, nullptr};
    waiting_.clear();
    steady_ = 0;
    fresh_ = 0;
    just_before_ = 0;
    just_missed_ = 0;
    ran_ahead_ = 0;
    forget_backlog();
}

void Playout::forget_backlog() {
    backlog_ = 0;
    excess_ = 0;
    ahead_ = 0;
}

}  // namespace mpi::vo
