// The host's "/dev/mem": maps physical addresses of the model's memory.
#include <sys/mman.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "core/fake_devices.h"
#include "mpi_test.h"
#include "core/phys_memory.h"

using namespace mpi::core;

namespace mpi::mem {
namespace {

class MemDevice : public FakeDevice {
public:
    int ioctl(unsigned long, void*) override {
        errno = ENOTTY;
        return -1;
    }
    void* mmap(size_t length, int, int, off_t offset) override {
        {
            std::lock_guard<std::mutex> l(lock);
            maps.push_back({static_cast<uint64_t>(offset), length});
        }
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

MemDevice& unit() {
    static MemDevice& d = *new MemDevice;  // never destroyed: threads may outlive exit()
    return d;
}

FakeDevice* mem_device() { return &unit(); }

}  // namespace mpi::mem

std::vector<mpi_test::MemMap> mpi_test::dev_mem_maps() {
    auto& d = mpi::mem::unit();
    std::lock_guard<std::mutex> l(d.lock);
    return d.maps;
}
