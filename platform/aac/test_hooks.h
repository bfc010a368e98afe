// What tests may make the AAC decoder report in place of the real facts of
// its last frame.
#ifndef MPI_AAC_TEST_HOOKS_H
#define MPI_AAC_TEST_HOOKS_H

#include <optional>

#include "aac_decoder.h"

namespace mpi::aac {

std::optional<AACFrameInfo> reported_frame_info();

}  // namespace mpi::aac

#endif
