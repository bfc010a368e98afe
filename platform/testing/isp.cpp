// The test view of the ISP.
#include <chrono>

#include "locked_read.h"
#include "isp/unit.h"
#include "mpi_test_isp.h"

namespace mpi_test {

using mpi::isp::Isp;
using mpi::isp::unit;
using mpi::isp::valid_pipe;

// Shows a test the state of the ISP's pipes and lets it hold a pipe's switch or wait until the
// pipe runs. All of it goes through the unit's one lock, and a pipe out of range gives an empty
// record, false or no action.
IspPipeState isp_pipe(int pipe) {
    return locked_read_if<IspPipeState>(valid_pipe(pipe), unit(), [&](const Isp& s) {
        const mpi::isp::Pipe& p = s.pipe[pipe];
        return IspPipeState{p.sensor, p.bus, p.ae, p.awb, p.stage, p.attr_set, p.attr, p.wdr_done, p.res_done};
    });
}

bool isp_idle() {
    return locked_read(unit(), [](const Isp& s) {
        // One pipe with a sensor, AE or AWB still registered, or in another stage, is enough for
        // false.
        for (const mpi::isp::Pipe& p : s.pipe)
            if (!p.sensor.empty() || p.ae || p.awb || p.stage != IspStage::kIdle) return false;
        return true;
    });
}

void isp_hold_switch(int pipe, bool hold) {
    if (!valid_pipe(pipe)) return;
    std::lock_guard<std::mutex> l(unit().lock);
    unit().pipe[pipe].hold_switch = hold;
}

bool isp_wait_running(int pipe, int ms) {
    if (!valid_pipe(pipe)) return false;
    Isp& s = unit();
    std::unique_lock<std::mutex> l(s.lock);
    // The lock is released while sleeping, so the pipe can change stage meanwhile.
    return s.wake.wait_for(l, std::chrono::milliseconds(ms), [&] { return s.pipe[pipe].stage == IspStage::kRunning; });
}

}  // namespace mpi_test
