// The one instance of a unit's state (or of the core's), made on first use
// and never destroyed: threads may still reach it while the process exits.
#pragma once

namespace mpi::core {

template <class State>
State& lasting() {
    static State& s = *new State;
    return s;
}

}  // namespace mpi::core
