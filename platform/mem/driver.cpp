/*
 * Serves mmap by translating the physical offset to a host pointer, and refuses ioctl requests
 * with ENOTTY; both report failure through errno, as system calls do.
 */
#include "mem/driver.h"

#include <sys/mman.h>

#include <cerrno>

#include "core/phys_memory.h"
#include "units.h"

namespace mpi::mem {

int Driver::ioctl(unsigned long, void*) {
    errno = ENOTTY;
    return -1;
}

void* Driver::mmap(size_t length, int, int, off_t offset) {
    {
        // Recorded before the translation, so `maps` also holds requests that fail.
        std::lock_guard<std::mutex> l(lock);
        maps.push_back({static_cast<uint64_t>(offset), length});
    }
    void* p = core::phys_to_host(static_cast<uint64_t>(offset), length);
    if (!p) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return p;
}

void Driver::reset() {
    std::lock_guard<std::mutex> l(lock);
    maps.clear();
}

Driver& unit() { return core::lasting<Driver>(); }

const core::UnitDescriptor descriptor = core::driver_descriptor<unit>("MEM", "/dev/mem");

}  // namespace mpi::mem
