// The host's "/dev/mem": maps physical addresses of the model's memory.
#include <sys/mman.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "fake_devices.h"
#include "mpi_test.h"
#include "phys_memory.h"

namespace mpi::core {
namespace {

// Shared by its openers, so the lock guards the list of mappings. Both members are public because
// dev_mem_maps() reads them from outside the class.
class MemDevice : public FakeDevice {
public:
    int ioctl(unsigned long, void*) override {
        errno = ENOTTY;
        return -1;
    }
    void* mmap(size_t length, int, int, off_t offset) override {
        {
            std::lock_guard<std::mutex> l(lock);
            // Recorded before the address is looked up, so requests that then fail are listed too.
            maps.push_back({static_cast<uint64_t>(offset), length});
        }
        // No new mapping is made: the caller gets the model's own memory, and two maps of one
        // offset see the same bytes.
        void* p = phys_to_host(static_cast<uint64_t>(offset), length);
        if (!p) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        return p;
    }

    std::mutex lock;
    std::vector<mpi_test::MemMap> maps;
};

}  // namespace

MemDevice& the_mem_device() {
    static MemDevice& d = *new MemDevice;  // never destroyed: threads may outlive exit()
    return d;
}

FakeDevice* mem_device() { return &the_mem_device(); }

}  // namespace mpi::core

std::vector<mpi_test::MemMap> mpi_test::dev_mem_maps() {
    auto& d = mpi::core::the_mem_device();
    std::lock_guard<std::mutex> l(d.lock);
    // The copy is made while the lock is still held, so the caller can walk it while other threads
    // go on mapping.
    return d.maps;
}
