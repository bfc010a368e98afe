// Test-side interface of the fake "/dev/acodec" inner codec driver: its
// request log, its state, fault injection and a missing node.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mpi_test {

struct AcodecRequest {
    uint32_t code = 0;   // the ioctl request as sent
    int nr = 0;          // its number (bits 7-0)
    int32_t value = 0;   // the 32-bit argument of the rate and input requests
    int error = 0;       // 0 when accepted, else the errno it failed with
};

struct AcodecState {
    int resets = 0;
    int32_t rate_code = -1;   // -1 until set; a code 0 request leaves it
    int32_t input = -1;       // -1 until selected
};

std::vector<AcodecRequest> acodec_log();
AcodecState acodec_state();
// Request number `nr` fails with `err` on its nth occurrence (1-based,
// counted from now).
void acodec_fail(int nr, int nth, int err);
// The node disappears (opens fail with ENOENT) or comes back.
void acodec_set_present(bool present);
// State, log and faults as freshly loaded; the node present.
void acodec_reset();
int acodec_open_descriptors();

}  // namespace mpi_test
