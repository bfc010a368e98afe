// The AAC library's state: what the test side makes the decoder report in
// place of the real facts of its last frame.
#pragma once

#include <mutex>
#include <optional>

#include "aac_decoder.h"

namespace mpi::aac {

struct Aac {
    std::mutex lock;
    std::optional<AACFrameInfo> reported;
};

// Never destroyed: threads may outlive exit().
Aac& unit();

}  // namespace mpi::aac
