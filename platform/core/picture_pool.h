// The memory of pictures, reused: when the last reference to a picture's planes
// goes, the bytes return to a free list of their size, and the next picture of
// that size takes them instead of fresh memory (which would be page-faulted in
// again, a few megabytes a picture). Only a few buffers of each size are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mpi::core {

// `bytes` bytes, uninitialised, from the free list of that size when it has one.
std::shared_ptr<uint8_t[]> take_picture_bytes(size_t bytes);

struct PicturePoolStats {
    uint64_t allocated = 0;  // buffers made fresh
    uint64_t reused = 0;     // buffers taken from a free list
    size_t free_buffers = 0;
    size_t free_bytes = 0;
};
PicturePoolStats picture_pool_stats();

}  // namespace mpi::core
