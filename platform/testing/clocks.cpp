// The test view of the devices' clocks: virtual time per unit.
#include "core/clock.h"
#include "mpi_test.h"

namespace mpi_test {

void virtual_clock(ClockUnit unit, bool on) {
    mpi::core::VirtualTime& v = mpi::core::virtual_time(unit);
    v.ns = 0;
    v.on = on;
    mpi::core::Ticker::time_moved(unit);
}

void advance_clock(ClockUnit unit, int64_t microseconds) {
    mpi::core::virtual_time(unit).ns += microseconds * 1000;
    mpi::core::Ticker::time_moved(unit);
}

}  // namespace mpi_test
