// Buffer blocks taken from the VB unit's pools by the other units.
#pragma once

#include <cstdint>
#include <vector>

#include "hi_types.h"

namespace mpi::vb {

struct Blocks {
    int pool = -1;
    uint64_t blk_size = 0;
    std::vector<uint32_t> index;  // the blocks held, within the pool
};

bool initialised();

// Takes `count` blocks of at least `size` bytes from one module pool of user
// `uid` (the pool with the smallest such blocks that has enough free).
// 0, or an error number (HI_ERRNO_NOMEM, HI_ERRNO_NOT_READY).
int take_module_blocks(int uid, uint64_t size, uint32_t count, Blocks* out);
// The same from one given pool (a user pool).
int take_pool_blocks(int pool, uint64_t size, uint32_t count, Blocks* out);
void give_back(Blocks* blocks);

uint64_t block_phys(const Blocks& blocks, uint32_t i);

}  // namespace mpi::vb
