// The host model's platform memory: lazily committed host memory behind fake
// physical addresses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpi::core {

// Physical addresses below this belong to the register space; pools and
// other platform memory lie above it.
constexpr uint64_t kRegisterSpaceSize = 1ull << 32;

// Reserves `size` bytes of platform memory (pages are committed on first
// touch) and returns its physical address; 0 when the host has no room.
uint64_t phys_alloc(size_t size);
void phys_free(uint64_t phys);

// The host address of [phys, phys + size), or null unless that range lies
// wholly inside one allocation or in the register space.
void* phys_to_host(uint64_t phys, size_t size);
// The physical address of a host pointer inside an allocation, or 0.
uint64_t host_to_phys(const void* host);

}  // namespace mpi::core
