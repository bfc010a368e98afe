// In-process stand-ins for the platform's kernel drivers under /dev.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace mpi::core {

class FakeDevice {
public:
    virtual ~FakeDevice() = default;
    // 0, or -1 with errno set (as the system calls report).
    virtual int open(int flags) { (void)flags; return 0; }
    virtual int ioctl(unsigned long request, void* arg) = 0;
    virtual void close() {}
    virtual void* mmap(size_t length, int prot, int flags, off_t offset);
    virtual int munmap(void* addr, size_t length);
};

// Routes opens of `path` to `device`. A device marked absent makes its open
// fail with ENOENT, as a missing node would.
void register_fake_device(const char* path, FakeDevice* device);
void set_fake_device_present(const char* path, bool present);

// The one instance of a driver, registered at `path` on first use and never
// destroyed (threads may still call it while the process exits).
template <class Driver>
Driver& loaded_driver(const char* path) {
    static Driver* const d = [path] {
        auto* drv = new Driver;
        register_fake_device(path, drv);
        return drv;
    }();
    return *d;
}

// The open descriptors of fake devices (for tests that check for leaks).
int open_fake_descriptors(const char* path);

}  // namespace mpi::core
