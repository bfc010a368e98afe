/*
 * Keeps a table from fake physical addresses to anonymous host mappings, guarded by one lock.
 * Allocations are numbered upwards from the end of the register space and their addresses are
 * never reused, so a stale address cannot reach a newer allocation. Translation to a host pointer
 * holds the lock only for the lookup; the pointer is good until the allocation is freed.
 */
#include "phys_memory.h"

#include <sys/mman.h>

#include <map>
#include <mutex>

#include "core/lasting.h"

namespace mpi::core {
namespace {

constexpr uint64_t kPage = 4096;

struct Region {
    uint8_t* host;
    size_t size;
};

struct Memory {
    std::mutex lock;
    uint64_t next = kRegisterSpaceSize;  // allocations start above the registers
    std::map<uint64_t, Region> regions;   // by physical base
    uint8_t* registers = nullptr;         // lazily committed register space
};

Memory& memory() { return lasting<Memory>(); }

void* reserve(size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

uint64_t phys_alloc(size_t size) {
    if (size == 0) return 0;
    // Whole pages: 5000 bytes become 8192, and with the guard page the next allocation starts
    // 12288 further on.
    const size_t rounded = (size + kPage - 1) / kPage * kPage;
    void* host = reserve(rounded);
    if (!host) return 0;
    Memory& m = memory();
    std::lock_guard<std::mutex> l(m.lock);
    const uint64_t phys = m.next;
    // The gap exists only in physical addresses; no host memory backs it. It keeps a range that
    // runs past one allocation from landing in the next.
    m.next += rounded + kPage;  // a guard page between allocations
    m.regions[phys] = {static_cast<uint8_t*>(host), rounded};
    return phys;
}

void phys_free(uint64_t phys) {
    Memory& m = memory();
    std::lock_guard<std::mutex> l(m.lock);
    auto it = m.regions.find(phys);
    // Only the exact base address frees an allocation; an address inside one, or one already
    // freed, is ignored.
    if (it == m.regions.end()) return;
    munmap(it->second.host, it->second.size);
    m.regions.erase(it);
}

void* phys_to_host(uint64_t phys, size_t size) {
    Memory& m = memory();
    std::lock_guard<std::mutex> l(m.lock);
    if (phys < kRegisterSpaceSize) {
        if (size > kRegisterSpaceSize - phys) return nullptr;
        // Reserved on the first access and kept from then on, so register contents persist between
        // calls.
        if (!m.registers) m.registers = static_cast<uint8_t*>(reserve(kRegisterSpaceSize));
        return m.registers ? m.registers + phys : nullptr;
    }
    // upper_bound() finds the first base above `phys`, so the entry before it is the only one that
    // can contain the address. If there is none before it, `phys` lies below every allocation.
    auto it = m.regions.upper_bound(phys);
    if (it == m.regions.begin()) return nullptr;
    --it;
    const uint64_t offset = phys - it->first;
    // Comparing with the bytes left, instead of adding offset and size, cannot overflow. The limit
    // is the page-rounded size, not the size first asked for.
    if (offset >= it->second.size || size > it->second.size - offset) return nullptr;
    return it->second.host + offset;
}

uint64_t host_to_phys(const void* host) {
    const uint8_t* p = static_cast<const uint8_t*>(host);
    Memory& m = memory();
    std::lock_guard<std::mutex> l(m.lock);
    // The table is ordered by physical address, not host address, so this has to scan it. Register
    // space is not in the table, and pointers into it give 0.
    for (const auto& [phys, r] : m.regions) {
        if (p >= r.host && p < r.host + r.size) return phys + uint64_t(p - r.host);
    }
    return 0;
}

}  // namespace mpi::core
