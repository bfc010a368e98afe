// Test-side interface of the ISP: per-pipe state, registrations and the
// switches that a new public attribute record starts.
#pragma once

#include <string>

#include "../isp/stage.h"
#include "hi_isp.h"
#include "mpi_test.h"

namespace mpi_test {

using IspStage = mpi::isp::Stage;

struct IspPipeState {
    std::string sensor;    // name of the registered sensor object, "" for none
    int bus = -1;          // the sensor's bus byte, -1 before it was set
    bool ae = false;       // AE library registered
    bool awb = false;      // AWB library registered
    IspStage stage = IspStage::kIdle;
    bool attr_set = false;
    ISP_PUB_ATTR_S attr{};
    bool wdr_switch_finished = true;
    bool res_switch_finished = true;
};

IspPipeState isp_pipe(int pipe);
// True when no pipe has a sensor, a library or an ISP context.
bool isp_idle();
// Keeps the pipe's pending WDR or resolution switch from finishing.
void isp_hold_switch(int pipe, bool hold);
// Waits until the pipe's ISP runs; false after `ms`.
bool isp_wait_running(int pipe, int ms);

}  // namespace mpi_test
