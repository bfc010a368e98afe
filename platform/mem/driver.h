// The model's "/dev/mem": maps physical addresses of the model's memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/fake_devices.h"

namespace mpi::mem {

class Driver : public core::FakeDevice {
public:
    int ioctl(unsigned long request, void* arg) override;
    void* mmap(size_t length, int prot, int flags, off_t offset) override;
    // As loaded: no mapping made.
    void reset();

    struct Map {
        uint64_t offset;  // physical
        size_t length;
    };
    std::mutex lock;
    std::vector<Map> maps;  // every mapping made, in order
};

// Loaded with the platform; never destroyed.
Driver& unit();

}  // namespace mpi::mem
