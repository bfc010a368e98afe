/*
 * Stands between the program and the device system calls, so that platform nodes are served by
 * FakeDevice objects while other paths and descriptors go to the real calls. mpi_dev_open picks
 * the driver by path and hands out a fake descriptor; ioctl, close and mmap find the device again
 * by that descriptor, and munmap by the mapped address. The tables are shared under the seam's
 * lock, which is released while a device's own open, ioctl, close or mapping method runs.
 */
#include "fake_devices.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/call_gate.h"
#include "core/device_seam.h"
#include "core/lasting.h"
#include "core/unit.h"
#include "hi_device.h"

namespace mpi::core {

Seam& seam() { return lasting<Seam>(); }

namespace {

// The driver behind a platform node; null for any other path.
const UnitDescriptor* driver_at(const char* path) {
    if (!path) return nullptr;
    for (const UnitDescriptor* u : units())
        if (u->device_node && std::strcmp(u->device_node, path) == 0) return u;
    return nullptr;
}

FakeDevice* device_of_fd(int fd) {
    Seam& s = seam();
    std::lock_guard<std::mutex> l(s.lock);
    auto it = s.open_fds.find(fd);
    return it == s.open_fds.end() ? nullptr : it->second->device();
}

}  // namespace

void* FakeDevice::mmap(size_t, int, int, off_t) {
    errno = ENODEV;
    return MAP_FAILED;
}

int FakeDevice::munmap(void*, size_t) { return 0; }

int request_result(int error) {
    if (error == 0) return 0;
    errno = error;
    return -1;
}

std::string requests_of(const char* node) { return "ioctl " + std::string(node) + " "; }

std::string request_name(const char* node, int nr) { return requests_of(node) + std::to_string(nr); }

std::string request_name(const char* node, int nr, int32_t value) {
    return request_name(node, nr) + " " + std::to_string(value);
}

std::optional<int> request_fault(const char* node, int nr) { return injected_fault(request_name(node, nr).c_str()); }

// Both names are asked before choosing, so where both are armed both counts advance even when the
// general fault answers. Node /dev/x, number 5, value 2 asks "ioctl /dev/x 5" and then "ioctl
// /dev/x 5 2".
std::optional<int> request_fault(const char* node, int nr, int32_t value) {
    const auto any = request_fault(node, nr);
    const auto this_value = injected_fault(request_name(node, nr, value).c_str());
    return any ? any : this_value;
}

}  // namespace mpi::core

using mpi::core::seam;

extern "C" int mpi_dev_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // Only a call with O_CREAT passes a mode, so reading it otherwise would be undefined; it is
    // read as int because variadic arguments are promoted.
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    const mpi::core::UnitDescriptor* driver = mpi::core::driver_at(path);
    if (!driver) return ::open(path, flags, mode);
    auto& s = seam();
    {
        std::lock_guard<std::mutex> l(s.lock);
        if (s.absent.count(path)) {
            errno = ENOENT;
            return -1;
        }
    }
    // Opened before a number is taken, so a refusal leaves nothing in the table.
    if (driver->device()->open(flags) != 0) return -1;
    std::lock_guard<std::mutex> l(s.lock);
    // Numbers run up from 1048576 and closing gives none back, so a stale descriptor does not come
    // to mean another open node.
    const int fd = s.next_fd++;
    s.open_fds[fd] = driver;
    return fd;
}

extern "C" int mpi_dev_ioctl(int fd, unsigned long request, void* arg) {
    if (mpi::core::FakeDevice* d = mpi::core::device_of_fd(fd)) return d->ioctl(request, arg);
    return ::ioctl(fd, request, arg);
}

extern "C" int mpi_dev_close(int fd) {
    auto& s = seam();
    mpi::core::FakeDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> l(s.lock);
        auto it = s.open_fds.find(fd);
        if (it != s.open_fds.end()) {
            device = it->second->device();
            // Removed under the lock, so of two closes of one descriptor only the first reaches
            // the device.
            s.open_fds.erase(it);
        }
    }
    if (!device) return ::close(fd);
    device->close();
    return 0;
}

extern "C" void* mpi_dev_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    mpi::core::FakeDevice* d = mpi::core::device_of_fd(fd);
    if (!d) return ::mmap(addr, length, prot, flags, fd, offset);
    void* p = d->mmap(length, prot, flags, offset);
    if (p != MAP_FAILED) {
        std::lock_guard<std::mutex> l(seam().lock);
        // One address may be mapped more than once: two mmaps give count 2, the first munmap
        // leaves 1 and the second drops the entry.
        auto& m = seam().mappings[p];
        m.first = d;
        ++m.second;
    }
    return p;
}

extern "C" int mpi_dev_munmap(void* addr, size_t length) {
    mpi::core::FakeDevice* d = nullptr;
    {
        std::lock_guard<std::mutex> l(seam().lock);
        auto it = seam().mappings.find(addr);
        if (it != seam().mappings.end()) {
            d = it->second.first;
            if (--it->second.second == 0) seam().mappings.erase(it);
        }
    }
    if (!d) return ::munmap(addr, length);
    return d->munmap(addr, length);
}
