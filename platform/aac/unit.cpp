/*
 * Supplies the AAC library's single state object and a reset that empties its reported value under
 * the lock.
 */
#include "aac/unit.h"

#include "units.h"

namespace mpi::aac {

Aac& unit() { return core::lasting<Aac>(); }

const core::UnitDescriptor descriptor{
    .name = "AAC",
    .reset = [] {
        std::lock_guard<std::mutex> l(unit().lock);
        unit().reported.reset();
    },
};

}  // namespace mpi::aac
