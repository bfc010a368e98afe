// Test-side interface of the fake "/dev/acodec" inner codec driver: its
// request log, its state, fault injection and a missing node.
#pragma once

#include <vector>

#include "../acodec/records.h"

namespace mpi_test {

using AcodecRequest = mpi::acodec::Request;  // the request as sent, and the errno it failed with
using AcodecState = mpi::acodec::State;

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
