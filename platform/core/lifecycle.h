// Start and stop of the host model's units, driven by the SYS unit.
#pragma once

#include <functional>

namespace mpi::core {

// True between a successful HI_MPI_SYS_Init and the next HI_MPI_SYS_Exit.
bool sys_running();

// Registers what SYS exit does to a unit: destroy its objects and join its
// workers. Units stop in ascending `order` (sources first, then sinks), then
// the bindings are removed. A hook must not hold its unit's lock while it
// joins a worker.
void on_sys_exit(int order, std::function<void()> shutdown);

// Called by the SYS unit.
void set_sys_running(bool running);
void run_sys_exit_hooks();

// Stop orders: producers before consumers.
enum ExitOrder { kExitVi = 10, kExitVdec = 20, kExitVpss = 30, kExitVenc = 35, kExitVo = 40, kExitRgn = 50, kExitHdmi = 60, kExitIsp = 70 };

}  // namespace mpi::core
