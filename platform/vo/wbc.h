// VO write-back: unit 0 takes the composed pictures of its source device (or
// of the device that shows its source layer) at its own frame rate and keeps
// the latest `depth` of them for the program, at its target size.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/frame_export.h"
#include "core/frame_rate.h"
#include "core/picture.h"
#include "hi_vo.h"

namespace mpi::vo {

struct WbcState {
    bool source_set = false;
    bool attr_set = false;
    bool enabled = false;
    VO_WBC_SOURCE_S source{};
    VO_WBC_ATTR_S attr{};
    HI_U32 depth = 0;
    core::RateGate rate;
    std::deque<core::PictureRef> kept;
    uint64_t written = 0;
};

class Wbc {
public:
    std::mutex lock;
    std::condition_variable kept_changed;
    WbcState state;
    core::HeldFrames handed_out;

    // Every picture the compositor of output device `dev` finishes.
    void composed(int dev, const core::PictureRef& picture);
    void reset();
};

}  // namespace mpi::vo
