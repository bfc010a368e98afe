// What the "/dev/acodec" driver keeps: its request log and the inner codec's
// state.
#pragma once

#include <cstdint>

namespace mpi::acodec {

struct Request {
    uint32_t code = 0;   // the ioctl request as sent
    int nr = 0;          // its number (bits 7-0)
    int32_t value = 0;   // the 32-bit argument of the rate and input requests
    int error = 0;       // 0 when accepted, else the errno it failed with
};

struct State {
    int resets = 0;
    int32_t rate_code = -1;   // -1 until set; a code 0 request leaves it
    int32_t input = -1;       // -1 until selected
};

}  // namespace mpi::acodec
