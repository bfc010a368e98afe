#include "vo/unit.h"

namespace mpi::vo {

void Playout::push(const PictureRef& picture, int64_t now_ns) {
    const int64_t gap_ns = any_arrived_ ? now_ns - last_arrival_ns_ : 0;
    any_arrived_ = true;
    last_arrival_ns_ = now_ns;
    waiting_.push_back({picture, now_ns, gap_ns});
    if (waiting_.size() > kMaxWaiting) waiting_.pop_front();
}

const PictureRef& Playout::next_frame(int64_t now_ns, int64_t period_ns) {
    if (waiting_.empty()) {
        forget_backlog();
        return shown_;
    }
    count_steady(waiting_.front(), period_ns);
    shown_ = std::move(waiting_.front().picture);
    waiting_.pop_front();
    const size_t backlog = waiting_.size();
    const bool grew = backlog >= backlog_;
    lasted_ = backlog > 0 ? lasted_ + 1 : 0;
    ahead_ = backlog >= 2 && grew ? ahead_ + 1 : 0;
    backlog_ = backlog;
    const bool early_lag = backlog == 1 && grew && steadily_early(now_ns, period_ns);
    if (lasted_ >= kStandingFrames || ahead_ >= kAheadFrames || early_lag) {
        for (const Waiting& w : waiting_) count_steady(w, period_ns);
        PictureRef newest = std::move(waiting_.back().picture);
        restart(newest);
    }
    return shown_;
}

void Playout::count_steady(const Waiting& taken, int64_t period_ns) {
    steady_ = taken.gap_ns >= period_ns / 2 ? steady_ + 1 : 0;
}

bool Playout::steadily_early(int64_t now_ns, int64_t period_ns) const {
    const Waiting& next = waiting_.front();
    return steady_ >= kSteadyPictures && next.gap_ns >= period_ns / 2 && now_ns - next.arrived_ns >= period_ns / 4;
}

void Playout::restart(const PictureRef& picture) {
    shown_ = picture;
    waiting_.clear();
    forget_backlog();
}

void Playout::forget_backlog() {
    backlog_ = 0;
    lasted_ = 0;
    ahead_ = 0;
}

}  // namespace mpi::vo
