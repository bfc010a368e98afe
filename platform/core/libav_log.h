// The model's coders report failures through their own results and status,
// not on the console: keeps libavcodec's messages quiet.
#pragma once

namespace mpi::core {

void quiet_libav();

}  // namespace mpi::core
