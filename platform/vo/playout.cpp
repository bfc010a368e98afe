#include "vo/unit.h"

namespace mpi::vo {

void Playout::push(const PictureRef& picture, int64_t now_ns) {
    waiting_.push_back({picture, now_ns});
    if (waiting_.size() > kMaxWaiting) waiting_.pop_front();
}

const PictureRef& Playout::next_frame(int64_t now_ns, int64_t period_ns) {
    if (waiting_.empty()) {
        forget_backlog();
        return shown_;
    }
    shown_ = std::move(waiting_.front().picture);
    const int64_t shown_arrived_ns = waiting_.front().arrived_ns;
    waiting_.pop_front();
    const size_t backlog = waiting_.size();
    const bool grew = backlog >= backlog_;
    lasted_ = backlog > 0 ? lasted_ + 1 : 0;
    ahead_ = backlog >= 2 && grew ? ahead_ + 1 : 0;
    backlog_ = backlog;
    const bool early_lag = backlog == 1 && grew && behind_early_arrival(shown_arrived_ns, now_ns, period_ns);
    if (lasted_ >= kStandingFrames || ahead_ >= kAheadFrames || early_lag) {
        PictureRef newest = std::move(waiting_.back().picture);
        restart(newest);
    }
    return shown_;
}

bool Playout::behind_early_arrival(int64_t shown_arrived_ns, int64_t now_ns, int64_t period_ns) const {
    const int64_t quarter = period_ns / 4;
    const int64_t next_arrived_ns = waiting_.front().arrived_ns;
    return now_ns - next_arrived_ns >= quarter && next_arrived_ns - shown_arrived_ns >= quarter;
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
