// Start and stop of the host model's units, driven by the SYS unit.
#pragma once

#include <vector>

#include "core/unit.h"

namespace mpi::core {

// True between a successful HI_MPI_SYS_Init and the next HI_MPI_SYS_Exit.
bool sys_running();
void set_sys_running(bool running);

// The units SYS exit stops, in the order it stops them.
std::vector<const UnitDescriptor*> exit_sequence();
// SYS exit: every unit's shut_down in that order.
void shut_down_units();

}  // namespace mpi::core
