#include "fake_devices.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <map>
#include <mutex>
#include <string>

#include "hi_device.h"

namespace mpi::mem {
core::FakeDevice* mem_device();  // the model's "/dev/mem"
}  // namespace mpi::mem

namespace mpi::core {

namespace {

// Fake descriptors live far above anything the process opens for real.
constexpr int kFirstFakeFd = 1 << 20;

struct Node {
    FakeDevice* device;
    bool present = true;
};

struct Registry {
    Registry();
    std::mutex lock;
    std::map<std::string, Node> nodes;
    std::map<int, std::string> open_fds;   // fake fd -> path
    std::map<void*, std::pair<FakeDevice*, int>> mappings;  // fake mappings: device, map count
    int next_fd = kFirstFakeFd;
};

// The platform's nodes are never opened for real: without a registered
// driver they are missing, and /dev/mem always goes to the model's memory.
Registry::Registry() {
    for (const char* path : {"/dev/hi_mipi", "/dev/hi_mipi_tx", "/dev/acodec"}) nodes[path] = {nullptr, false};
    nodes["/dev/mem"] = {mem::mem_device(), true};
}

Registry& registry() {
    static Registry& r = *new Registry;  // never destroyed: threads may outlive exit()
    return r;
}

FakeDevice* device_of_fd(int fd) {
    Registry& r = registry();
    std::lock_guard<std::mutex> l(r.lock);
    auto it = r.open_fds.find(fd);
    if (it == r.open_fds.end()) return nullptr;
    return r.nodes[it->second].device;
}

}  // namespace

void* FakeDevice::mmap(size_t, int, int, off_t) {
    errno = ENODEV;
    return MAP_FAILED;
}

int FakeDevice::munmap(void*, size_t) { return 0; }

void register_fake_device(const char* path, FakeDevice* device) {
    Registry& r = registry();
    std::lock_guard<std::mutex> l(r.lock);
    r.nodes[path] = {device, device != nullptr};
}

void set_fake_device_present(const char* path, bool present) {
    Registry& r = registry();
    std::lock_guard<std::mutex> l(r.lock);
    auto it = r.nodes.find(path);
    if (it != r.nodes.end()) it->second.present = present && it->second.device != nullptr;
}

int open_fake_descriptors(const char* path) {
    Registry& r = registry();
    std::lock_guard<std::mutex> l(r.lock);
    int n = 0;
    for (const auto& [fd, p] : r.open_fds) n += (p == path);
    return n;
}

}  // namespace mpi::core

using mpi::core::registry;

extern "C" int mpi_dev_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    auto& r = registry();
    mpi::core::FakeDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> l(r.lock);
        auto it = path ? r.nodes.find(path) : r.nodes.end();
        if (it != r.nodes.end()) {
            if (!it->second.present) {
                errno = ENOENT;
                return -1;
            }
            device = it->second.device;
        }
    }
    if (!device) return ::open(path, flags, mode);
    if (device->open(flags) != 0) return -1;
    std::lock_guard<std::mutex> l(r.lock);
    const int fd = r.next_fd++;
    r.open_fds[fd] = path;
    return fd;
}

extern "C" int mpi_dev_ioctl(int fd, unsigned long request, void* arg) {
    if (mpi::core::FakeDevice* d = mpi::core::device_of_fd(fd)) return d->ioctl(request, arg);
    return ::ioctl(fd, request, arg);
}

extern "C" int mpi_dev_close(int fd) {
    auto& r = registry();
    mpi::core::FakeDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> l(r.lock);
        auto it = r.open_fds.find(fd);
        if (it != r.open_fds.end()) {
            device = r.nodes[it->second].device;
            r.open_fds.erase(it);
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
        std::lock_guard<std::mutex> l(registry().lock);
        auto& m = registry().mappings[p];
        m.first = d;
        ++m.second;
    }
    return p;
}

extern "C" int mpi_dev_munmap(void* addr, size_t length) {
    mpi::core::FakeDevice* d = nullptr;
    {
        std::lock_guard<std::mutex> l(registry().lock);
        auto it = registry().mappings.find(addr);
        if (it != registry().mappings.end()) {
            d = it->second.first;
            if (--it->second.second == 0) registry().mappings.erase(it);
        }
    }
    if (!d) return ::munmap(addr, length);
    return d->munmap(addr, length);
}
