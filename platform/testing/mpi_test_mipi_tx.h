// Test-side interface of the fake "/dev/hi_mipi_tx" driver: what it was
// sent, in order, with the waits between, and fault injection.
#pragma once

#include <cstdint>
#include <vector>

#include "../mipi_tx/records.h"

namespace mpi_test {

using MipiTxEvent = mpi::mipi_tx::Event;

// The driver as freshly loaded: no log, faults or state.
void mipi_tx_reset();
std::vector<MipiTxEvent> mipi_tx_log();
// Puts a wait into the log: a sleep replacement for tests calls this.
void mipi_tx_record_wait(uint32_t microseconds);
// The nth request (1-based, counted from now) with number `request_nr`
// (1 configuration, 2 command, 3 enable) fails with `error` (an errno).
void mipi_tx_fail(unsigned request_nr, int nth, int error);
bool mipi_tx_enabled();
int mipi_tx_open_descriptors();

}  // namespace mpi_test
