// The VB unit's state: the common pools, the module pools of each user and
// the user pools.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hi_vb.h"

namespace mpi::vb {

constexpr int kCommonOwner = -1;
constexpr int kUserOwner = -2;

struct Pool {
    int owner;  // kCommonOwner, kUserOwner, else the module user id
    uint64_t blk_size;
    uint32_t blk_cnt;
    std::string mmz;
    uint64_t phys;
    std::vector<bool> in_use;
    uint32_t used = 0;
};

struct ModUser {
    bool configured = false;
    VB_CONFIG_S config{};
    bool initialised = false;
};

struct Vb {
    std::mutex lock;
    bool configured = false;
    VB_CONFIG_S config{};
    HI_U32 supplement = 0;
    bool initialised = false;
    ModUser users[VB_MAX_USER];
    std::map<int, Pool> pools;  // by pool id
    int next_id = 0;
};

// Never destroyed: threads may outlive exit().
Vb& unit();

}  // namespace mpi::vb
