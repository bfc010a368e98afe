// Pictures handed to the program as platform frames: copied into platform
// memory in the platform's YVU semi-planar 4:2:0 layout and described by a
// VIDEO_FRAME_INFO_S, until the program releases them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "hi_errors.h"
#include "hi_video.h"
#include "picture.h"

namespace mpi::core {

// The frames one unit has handed out and not yet taken back.
class HeldFrames {
public:
    HeldFrames() = default;
    HeldFrames(const HeldFrames&) = delete;
    HeldFrames& operator=(const HeldFrames&) = delete;
    ~HeldFrames() { clear(); }

    // Copies `picture` into platform memory and fills `frame`; false when the
    // platform memory is exhausted.
    bool hand_out(const Picture& picture, MOD_ID_E module, VIDEO_FRAME_INFO_S* frame);
    // The same for `picture` scaled to width x height.
    bool hand_out(const PictureRef& picture, uint32_t width, uint32_t height, MOD_ID_E module,
                  VIDEO_FRAME_INFO_S* frame);
    // False when `frame` is not one this unit handed out.
    bool take_back(const VIDEO_FRAME_INFO_S& frame);
    size_t count();
    void clear();

private:
    std::mutex lock_;
    std::set<uint64_t> held_;  // physical address of each frame's luma plane
};

// Waits on `changed` until `ready()`, for at most `ms` milliseconds; -1
// waits without limit (as the platform's frame fetches take it).
template <class Ready>
void wait_up_to(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, HI_S32 ms, Ready ready) {
    if (ms < 0) {
        changed.wait(lock, ready);
    } else {
        changed.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }
}

}  // namespace mpi::core
