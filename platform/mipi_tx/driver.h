// The fake "/dev/hi_mipi_tx" driver.
#pragma once

namespace mpi::mipi_tx {

// Registers the driver behind "/dev/hi_mipi_tx" (once; later calls do nothing).
void install_mipi_tx_driver();

}  // namespace mpi::mipi_tx
