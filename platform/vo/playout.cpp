#include "vo/unit.h"

#include <algorithm>

namespace mpi::vo {

void Playout::push(const PictureRef& picture, size_t max_waiting) {
    waiting_.push_back(picture);
    while (waiting_.size() > std::max<size_t>(max_waiting, 1)) waiting_.pop_front();
}

const PictureRef& Playout::next_frame() {
    if (waiting_.empty()) {
        behind_ = 0;
        return shown_;
    }
    shown_ = std::move(waiting_.front());
    waiting_.pop_front();
    behind_ = waiting_.empty() ? 0 : behind_ + 1;
    if (behind_ >= kMaxBehind) {
        shown_ = std::move(waiting_.back());
        waiting_.clear();
        behind_ = 0;
    }
    return shown_;
}

void Playout::restart(const PictureRef& picture) {
    shown_ = picture;
    waiting_.clear();
    behind_ = 0;
}

}  // namespace mpi::vo
