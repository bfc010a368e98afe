// How the test view reads a unit's state: a copy of what `read` takes from
// it, under the unit's lock.
#pragma once

#include <mutex>

namespace mpi_test {

template <class State, class Read>
auto locked_read(State& state, Read&& read) {
    std::lock_guard<std::mutex> l(state.lock);
    return read(state);
}

// The same for an address that may be out of range: `valid` false gives the
// empty record.
template <class Record, class State, class Read>
Record locked_read_if(bool valid, State& state, Read&& read) {
    if (!valid) return Record{};
    return locked_read(state, std::forward<Read>(read));
}

}  // namespace mpi_test
