// The device seam: in-process stand-ins for the platform's kernel drivers
// under /dev, one per driver unit of the table. A node the test side marks
// absent fails to open with ENOENT, as a missing node would.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

// What a request answers: 0, or -1 with errno set to `error`.
int request_result(int error);

// Driver requests go through the call gate's fault list, under the names
// below: request number `nr` at `node`, and the same carrying the integer
// argument `value`; every one of them begins with requests_of(node). The
// errno an armed fault answers the request with.
std::string requests_of(const char* node);
std::string request_name(const char* node, int nr);
std::string request_name(const char* node, int nr, int32_t value);
std::optional<int> request_fault(const char* node, int nr);
std::optional<int> request_fault(const char* node, int nr, int32_t value);

}  // namespace mpi::core
