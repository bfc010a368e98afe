// Memory zones of the platform's memory.
#pragma once

namespace mpi::core {

// The zones the model knows: the default zone, named by a null or empty name
// or by "anonymous".
bool mmz_zone_known(const char* name);

}  // namespace mpi::core
