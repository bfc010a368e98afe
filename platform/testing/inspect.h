// How the test view reads a unit's state: a copy of what `read` takes from
// it, under the unit's lock.
#pragma once

#include <mutex>

namespace mpi_test {

template <class State, class Read>
auto inspect(State& state, Read&& read) {
    std::lock_guard<std::mutex> l(state.lock);
    return read(state);
}

// The same for an address that may be out of range: `valid` false gives the
// empty record.
template <class Record, class State, class Read>
Record inspect_if(bool valid, State& state, Read&& read) {
    if (!valid) return Record{};
    return inspect(state, std::forward<Read>(read));
}

}  // namespace mpi_test
