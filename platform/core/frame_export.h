// Pictures handed to the program as platform frames: copied into platform
// memory in the platform's YVU semi-planar 4:2:0 layout and described by a
// VIDEO_FRAME_INFO_S, until the program releases them.
#pragma once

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
    // False when `frame` is not one this unit handed out.
    bool take_back(const VIDEO_FRAME_INFO_S& frame);
    size_t count();
    void clear();

private:
    std::mutex lock_;
    std::set<uint64_t> held_;  // physical address of each frame's luma plane
};

}  // namespace mpi::core
