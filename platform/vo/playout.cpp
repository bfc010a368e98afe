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
    waiting_.pop_front();
    const size_t backlog = waiting_.size();
    const bool early_lag = behind_after_steady_run(backlog_, now_ns, period_ns);
    steady_ = backlog == 0 ? steady_ + 1 : 0;
    lasted_ = backlog > 0 ? lasted_ + 1 : 0;
    ahead_ = backlog >= 2 && backlog >= backlog_ ? ahead_ + 1 : 0;
    backlog_ = backlog;
    if (lasted_ >= kStandingFrames || ahead_ >= kAheadFrames || early_lag) {
        PictureRef newest = std::move(waiting_.back().picture);
        restart(newest);
    }
    return shown_;
}

bool Playout::behind_after_steady_run(size_t backlog_before, int64_t now_ns, int64_t period_ns) const {
    return waiting_.size() == 1 && backlog_before == 0 && steady_ >= kSteadyFrames &&
           now_ns - waiting_.front().arrived_ns >= period_ns / 4;
}

void Playout::restart(const PictureRef& picture) {
    shown_ = picture;
    waiting_.clear();
    steady_ = 0;
    forget_backlog();
}

void Playout::forget_backlog() {
    backlog_ = 0;
    lasted_ = 0;
    ahead_ = 0;
}

}  // namespace mpi::vo
