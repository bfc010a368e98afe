#include "vo/unit.h"

namespace mpi::vo {

void Playout::push(const PictureRef& picture) {
    waiting_.push_back(picture);
    if (waiting_.size() > kMaxWaiting) waiting_.pop_front();
}

const PictureRef& Playout::next_frame() {
    if (waiting_.empty()) {
        forget_backlog();
        return shown_;
    }
    shown_ = std::move(waiting_.front());
    waiting_.pop_front();
    const size_t backlog = waiting_.size();
    lasted_ = backlog > 0 ? lasted_ + 1 : 0;
    ahead_ = backlog >= 2 && backlog >= backlog_ ? ahead_ + 1 : 0;
    backlog_ = backlog;
    if (lasted_ >= kStandingFrames || ahead_ >= kAheadFrames) {
        PictureRef newest = std::move(waiting_.back());
        restart(newest);
    }
    return shown_;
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
