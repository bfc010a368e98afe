// Where a pipe's ISP context stands: from memory-initialised through
// attributes set and initialised to running.
#pragma once

namespace mpi::isp {

enum class Stage { kIdle, kMemInit, kAttrSet, kInitialised, kRunning };

}  // namespace mpi::isp
