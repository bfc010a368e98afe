// VB unit: the common pools, the module pools of each user and user pools.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/mem_zones.h"
#include "core/phys_memory.h"
#include "core/unit.h"
#include "units.h"
#include "vb/blocks.h"
#include "vb/unit.h"

using namespace mpi::core;

namespace mpi::vb {

// Carves physical memory into pools of equal-sized blocks and lends those blocks to other units.
// One table, keyed by pool id, holds common, module and user pools alike, told apart by their
// owner value, and one lock guards it with the configurations. Control runs from SetConfig to
// Init, then per module user from SetModPoolConfig to InitModCommPool; only then does
// take_module_blocks find anything. A borrower keeps a Blocks record of pool id and block indexes,
// asks block_phys for addresses and returns the record through give_back. Helpers taking a Vb or
// Pool expect the lock to be held already.
Vb& unit() { return core::lasting<Vb>(); }

namespace {

bool valid_uid(int uid) { return uid >= 0 && uid < VB_MAX_USER; }

// Checks a pool configuration the way the platform does.
HI_S32 check_config(const VB_CONFIG_S* cfg) {
    if (!cfg) return HI_ERR_VB_NULL_PTR;
    if (cfg->u32MaxPoolCnt > VB_MAX_COMM_POOLS) return HI_ERR_VB_ILLEGAL_PARAM;
    for (HI_U32 i = 0; i < cfg->u32MaxPoolCnt; ++i) {
        const VB_POOL_CONFIG_S& p = cfg->astCommPool[i];
        // An entry with zero size or zero count is an unused slot. create_pools skips it by the
        // same test, so its zone name is never looked at.
        if (p.u64BlkSize == 0 || p.u32BlkCnt == 0) continue;
        // The name must end inside its array before mmz_zone_known may read it as a C string.
        if (memchr(p.acMmzName, '\0', sizeof p.acMmzName) == nullptr) {
            std::printf("mmz name len it's too long\n");
            return HI_ERR_VB_ILLEGAL_PARAM;
        }
        if (!mmz_zone_known(p.acMmzName)) return HI_ERR_VB_ILLEGAL_PARAM;
    }
    return HI_SUCCESS;
}

// Caller holds the lock. The new pool's id, or -1.
int create_pool(Vb& v, int owner, uint64_t blk_size, uint32_t blk_cnt, const char* mmz) {
    // The zero tests come first because blk_cnt is the divisor. Dividing bounds the total to 2^40
    // bytes without a product that could overflow: with 4 blocks, each may be at most 2^38 bytes.
    if (blk_size == 0 || blk_cnt == 0 || blk_size > (1ull << 40) / blk_cnt) return -1;
    const uint64_t phys = phys_alloc(static_cast<size_t>(blk_size * blk_cnt));
    if (!phys) return -1;
    // Ids keep counting up, even across VB exit, until reset. A Blocks record that outlives its
    // pool therefore finds no entry instead of somebody else's pool.
    const int id = v.next_id++;
    v.pools[id] = Pool{owner, blk_size, blk_cnt, mmz ? mmz : "", phys, std::vector<bool>(blk_cnt, false)};
    return id;
}

void destroy_owned(Vb& v, int owner) {
    for (auto it = v.pools.begin(); it != v.pools.end();) {
        if (it->second.owner == owner) {
            phys_free(it->second.phys);
            // erase returns the following entry, so the iterator moves on only in the other
            // branch.
            it = v.pools.erase(it);
        } else {
            ++it;
        }
    }
}

bool owner_busy(const Vb& v, int owner) {
    for (const auto& [id, p] : v.pools)
        if (p.owner == owner && p.used) return true;
    return false;
}

// One pool per used entry of the configuration; all or nothing.
bool create_pools(Vb& v, int owner, const VB_CONFIG_S& cfg) {
    for (HI_U32 i = 0; i < cfg.u32MaxPoolCnt; ++i) {
        const VB_POOL_CONFIG_S& p = cfg.astCommPool[i];
        if (p.u64BlkSize == 0 || p.u32BlkCnt == 0) continue;
        if (create_pool(v, owner, p.u64BlkSize, p.u32BlkCnt, p.acMmzName) < 0) {
            // Removing everything of this owner undoes just this call, since both callers refuse
            // to run again while the owner's pools are set up.
            destroy_owned(v, owner);
            return false;
        }
    }
    return true;
}

int take(Pool& p, int id, uint64_t size, uint32_t count, Blocks* out) {
    // used never exceeds blk_cnt, so the subtraction can't wrap. With 8 blocks and 6 used, a
    // request for 3 fails before anything is marked.
    if (p.blk_size < size || p.blk_cnt - p.used < count) return HI_ERRNO_NOMEM;
    // The record is overwritten, so blocks it still listed would stay marked in use; pass an empty
    // or returned one.
    out->pool = id;
    out->blk_size = p.blk_size;
    out->index.clear();
    // Takes the lowest free blocks, which need not be adjacent: with blocks 0 and 2 in use, a
    // request for two yields indexes 1 and 3.
    for (uint32_t i = 0; i < p.blk_cnt && out->index.size() < count; ++i) {
        if (!p.in_use[i]) {
            p.in_use[i] = true;
            out->index.push_back(i);
        }
    }
    p.used += count;
    return 0;
}

}  // namespace

bool initialised() {
    std::lock_guard<std::mutex> l(unit().lock);
    return unit().initialised;
}

int take_module_blocks(int uid, uint64_t size, uint32_t count, Blocks* out) {
    Vb& v = unit();
    std::lock_guard<std::mutex> l(v.lock);
    // Both levels must be up: VB itself and the module pools of this user.
    if (!v.initialised || !valid_uid(uid) || !v.users[uid].initialised) return HI_ERRNO_NOT_READY;
    int best = -1;
    for (auto& [id, p] : v.pools) {
        if (p.owner != uid || p.blk_size < size || p.blk_cnt - p.used < count) continue;
        // Picks the tightest fit. For 1500 bytes among pools of 4096, 1024 and 2048, the 1024 pool
        // is skipped and 2048 replaces 4096. Equal sizes keep the lower id, as the map is walked
        // in id order. A request is never split over two pools.
        if (best < 0 || p.blk_size < v.pools[best].blk_size) best = id;
    }
    if (best < 0) return HI_ERRNO_NOMEM;
    return take(v.pools[best], best, size, count, out);
}

int take_pool_blocks(int pool, uint64_t size, uint32_t count, Blocks* out) {
    Vb& v = unit();
    std::lock_guard<std::mutex> l(v.lock);
    auto it = v.pools.find(pool);
    if (it == v.pools.end()) return HI_ERRNO_UNEXIST;
    return take(it->second, pool, size, count, out);
}

void give_back(Blocks* b) {
    // A record that holds nothing is accepted, so cleanup code can call this without asking first.
    if (b->pool < 0) return;
    Vb& v = unit();
    std::lock_guard<std::mutex> l(v.lock);
    auto it = v.pools.find(b->pool);
    // The pool may be gone already, because VB exit drops pools with blocks still lent out. The
    // record is then simply emptied.
    if (it != v.pools.end()) {
        for (uint32_t i : b->index) {
            // Counting down only for blocks still marked keeps used in step with in_use if an
            // index turns up twice.
            if (it->second.in_use[i]) {
                it->second.in_use[i] = false;
                --it->second.used;
            }
        }
    }
    *b = Blocks{};
}

uint64_t block_phys(const Blocks& b, uint32_t i) {
    Vb& v = unit();
    std::lock_guard<std::mutex> l(v.lock);
    auto it = v.pools.find(b.pool);
    if (it == v.pools.end() || i >= b.index.size()) return 0;
    // i counts within the record, not within the pool. With 4096-byte blocks and indexes {1, 3}, i
    // = 1 gives the pool's start plus 12288.
    return it->second.phys + it->second.blk_size * b.index[i];
}

// The test side's fresh start, after VB exit: no configuration.
void reset() {
    // Relies on VB exit having emptied the pool table: restarting ids at 0 with pools still
    // present would let create_pool overwrite their entries.
    Vb& v = unit();
    std::lock_guard<std::mutex> l(v.lock);
    v.configured = false;
    v.config = VB_CONFIG_S{};
    v.supplement = 0;
    for (ModUser& u : v.users) u = ModUser{};
    v.next_id = 0;
}

const UnitDescriptor descriptor{.name = "VB", .module = HI_ID_VB, .reset = reset};

}  // namespace mpi::vb

using namespace mpi::vb;

extern "C" {

HI_S32 HI_MPI_VB_SetConfig(const VB_CONFIG_S* cfg) {
    return gate("HI_MPI_VB_SetConfig", {cfg ? int64_t(cfg->u32MaxPoolCnt) : -1}, [&]() -> HI_S32 {
        auto& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        // The configuration is frozen while the pools built from it exist.
        if (v.initialised) return HI_ERR_VB_BUSY;
        if (HI_S32 r = check_config(cfg)) return r;
        v.config = *cfg;
        v.configured = true;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VB_GetConfig(VB_CONFIG_S* cfg) {
    return gate("HI_MPI_VB_GetConfig", {}, [&]() -> HI_S32 {
        auto& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        if (!cfg) return HI_ERR_VB_NULL_PTR;
        if (!v.configured) return HI_ERR_VB_NOT_CONFIG;
        *cfg = v.config;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VB_SetSupplementConfig(const VB_SUPPLEMENT_CONFIG_S* sup) {
    return gate("HI_MPI_VB_SetSupplementConfig", {sup ? int64_t(sup->u32SupplementConfig) : -1}, [&]() -> HI_S32 {
        auto& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        if (!sup) return HI_ERR_VB_NULL_PTR;
        if (v.initialised) return HI_ERR_VB_BUSY;
        v.supplement = sup->u32SupplementConfig;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VB_Init(HI_VOID) {
    return gate("HI_MPI_VB_Init", {}, [&]() -> HI_S32 {
        auto& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        if (v.initialised) return HI_ERR_VB_BUSY;
        if (!v.configured) return HI_ERR_VB_NOT_CONFIG;
        // On failure create_pools has already removed its partial work, so Init can be tried
        // again.
        if (!create_pools(v, kCommonOwner, v.config)) return HI_ERR_VB_NOMEM;
        v.initialised = true;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VB_Exit(HI_VOID) {
    return gate("HI_MPI_VB_Exit", {}, [&]() -> HI_S32 {
        // SYS has to be stopped before the pools under it may go.
        if (sys_running()) return HI_ERR_VB_BUSY;
        auto& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        if (!v.initialised) return HI_SUCCESS;
        // Frees pools of every owner, with no check of used. Borrowers may still call give_back
        // later, which copes with a missing pool.
        for (auto it = v.pools.begin(); it != v.pools.end(); it = v.pools.erase(it)) phys_free(it->second.phys);
        // Only the initialised marks are dropped. The configurations stay, so Init and
        // InitModCommPool work again without being configured anew.
        for (auto& u : v.users) u.initialised = false;
        v.initialised = false;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VB_SetModPoolConfig(VB_UID_E uid, const VB_CONFIG_S* cfg) {
    return gate("HI_MPI_VB_SetModPoolConfig", {uid, cfg ? int64_t(cfg->u32MaxPoolCnt) : -1}, [&]() -> HI_S32 {
        auto& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        if (!valid_uid(uid)) return HI_ERR_VB_ILLEGAL_PARAM;
        if (!v.initialised) return HI_ERR_VB_NOT_READY;
        if (v.users[uid].initialised) return HI_ERR_VB_BUSY;
        if (HI_S32 r = check_config(cfg)) return r;
        v.users[uid].config = *cfg;
        v.users[uid].configured = true;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VB_GetModPoolConfig(VB_UID_E uid, VB_CONFIG_S* cfg) {
    return gate("HI_MPI_VB_GetModPoolConfig", {uid}, [&]() -> HI_S32 {
        auto& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        if (!valid_uid(uid)) return HI_ERR_VB_ILLEGAL_PARAM;
        if (!cfg) return HI_ERR_VB_NULL_PTR;
        if (!v.users[uid].configured) return HI_ERR_VB_NOT_CONFIG;
        *cfg = v.users[uid].config;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VB_InitModCommPool(VB_UID_E uid) {
    return gate("HI_MPI_VB_InitModCommPool", {uid}, [&]() -> HI_S32 {
        auto& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        if (!valid_uid(uid)) return HI_ERR_VB_ILLEGAL_PARAM;
        if (!v.initialised) return HI_ERR_VB_NOT_READY;
        ModUser& u = v.users[uid];
        if (u.initialised) return HI_ERR_VB_BUSY;
        if (!u.configured) return HI_ERR_VB_NOT_CONFIG;
        // The user id doubles as the owner value; it is never negative here, so it can't collide
        // with kCommonOwner or kUserOwner.
        if (!create_pools(v, uid, u.config)) return HI_ERR_VB_NOMEM;
        u.initialised = true;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VB_ExitModCommPool(VB_UID_E uid) {
    return gate("HI_MPI_VB_ExitModCommPool", {uid}, [&]() -> HI_S32 {
        auto& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        if (!valid_uid(uid)) return HI_ERR_VB_ILLEGAL_PARAM;
        if (!v.users[uid].initialised) return HI_SUCCESS;
        // Unlike VB exit, this refuses while a single block of the user's pools is lent out.
        if (owner_busy(v, uid)) return HI_ERR_VB_BUSY;
        destroy_owned(v, uid);
        v.users[uid].initialised = false;
        return HI_SUCCESS;
    });
}

VB_POOL HI_MPI_VB_CreatePool(VB_POOL_CONFIG_S* cfg) {
    return gate("HI_MPI_VB_CreatePool",
                {cfg ? static_cast<int64_t>(cfg->u64BlkSize) : -1, cfg ? int64_t(cfg->u32BlkCnt) : -1},
                [&]() -> HI_S32 {
                    auto& v = unit();
                    std::lock_guard<std::mutex> l(v.lock);
                    // The result is a pool id, not an error code, so each kind of failure comes
                    // back as an invalid id.
                    if (!cfg || !v.initialised) return VB_INVALID_POOLID;
                    if (memchr(cfg->acMmzName, '\0', sizeof cfg->acMmzName) == nullptr ||
                        !mmz_zone_known(cfg->acMmzName))
                        return VB_INVALID_POOLID;
                    return create_pool(v, kUserOwner, cfg->u64BlkSize, cfg->u32BlkCnt, cfg->acMmzName);
                });
}

HI_S32 HI_MPI_VB_DestroyPool(VB_POOL pool) {
    return gate("HI_MPI_VB_DestroyPool", {pool}, [&]() -> HI_S32 {
        auto& v = unit();
        std::lock_guard<std::mutex> l(v.lock);
        auto it = v.pools.find(pool);
        // Common and module pools share the id space, but are reported as nonexistent here; they
        // go only through their own exit calls.
        if (it == v.pools.end() || it->second.owner != kUserOwner) return HI_ERR_VB_UNEXIST;
        if (it->second.used) return HI_ERR_VB_BUSY;
        phys_free(it->second.phys);
        v.pools.erase(it);
        return HI_SUCCESS;
    });
}

}  // extern "C"
