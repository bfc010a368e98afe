// Test-side interface of the fake "/dev/hi_mipi" receiver driver: its request
// log with the attribute records decoded, its per-device and per-sensor state,
// fault injection and a missing node.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "../mipi_rx/records.h"

namespace mpi_test {

using MipiRxAttr = mpi::mipi_rx::Attr;  // a 608-byte attribute record as the driver read it
using MipiRxRequest = mpi::mipi_rx::Request;
using MipiRxDevice = mpi::mipi_rx::Device;
using MipiRxSensor = mpi::mipi_rx::Sensor;

std::vector<MipiRxRequest> mipi_rx_log();
MipiRxDevice mipi_rx_device(int dev);  // combo devices 0-7
MipiRxSensor mipi_rx_sensor(int sensor);  // sensors 0-3
int mipi_rx_hs_mode();  // -1 until set

// Request number `nr` fails with `err` on its nth occurrence (1-based, counted
// from now; with `arg`, only requests carrying that argument count).
void mipi_rx_fail(int nr, int nth, int err, std::optional<int32_t> arg = std::nullopt);
// The node disappears (opens fail with ENOENT) or comes back.
void mipi_rx_set_present(bool present);
// Driver state, log and faults as freshly loaded; the node present.
void mipi_rx_reset();
// Descriptors of the node open now.
int mipi_rx_open_descriptors();

}  // namespace mpi_test
