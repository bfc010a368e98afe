// SYS unit: blocks of platform memory allocated by the user with
// HI_MPI_SYS_MmzAlloc, mapped into the process at once.
#include <map>
#include <mutex>

#include "core/call_gate.h"
#include "core/mem_zones.h"
#include "core/phys_memory.h"
#include "hi_sys.h"
#include "mpi_test.h"

using namespace mpi::core;

namespace mpi::sys {
namespace {

struct Block {
    void* host;
    HI_U32 size;
};

struct Blocks {
    std::mutex lock;
    std::map<HI_U64, Block> live;  // by physical address
};

Blocks& blocks() {
    static Blocks& b = *new Blocks;  // never destroyed: threads may outlive exit()
    return b;
}

}  // namespace
}  // namespace mpi::sys

using namespace mpi::sys;

extern "C" {

HI_S32 HI_MPI_SYS_MmzAlloc(HI_U64* phys, HI_VOID** vir, const HI_CHAR* mmb, const HI_CHAR* zone, HI_U32 len) {
    (void)mmb;  // the block name only labels the block
    return gate("HI_MPI_SYS_MmzAlloc", {len, zone != nullptr}, [&]() -> HI_S32 {
        if (!phys || !vir) return HI_ERR_SYS_NULL_PTR;
        if (len == 0 || !mmz_zone_known(zone)) return HI_ERR_SYS_ILLEGAL_PARAM;
        const uint64_t p = phys_alloc(len);
        if (!p) return HI_ERR_SYS_NOMEM;
        void* host = phys_to_host(p, len);
        Blocks& b = blocks();
        std::lock_guard<std::mutex> l(b.lock);
        b.live[p] = {host, len};
        *phys = p;
        *vir = host;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_SYS_MmzFree(HI_U64 phys, HI_VOID* vir) {
    return gate("HI_MPI_SYS_MmzFree", {static_cast<int64_t>(phys)}, [&]() -> HI_S32 {
        Blocks& b = blocks();
        {
            std::lock_guard<std::mutex> l(b.lock);
            auto it = b.live.find(phys);
            if (it == b.live.end() || it->second.host != vir) return HI_ERR_SYS_ILLEGAL_PARAM;
            b.live.erase(it);
        }
        phys_free(phys);
        return HI_SUCCESS;
    });
}

}  // extern "C"

namespace mpi_test {

std::vector<MmzBlock> mmz_blocks() {
    Blocks& b = blocks();
    std::lock_guard<std::mutex> l(b.lock);
    std::vector<MmzBlock> out;
    for (const auto& [phys, blk] : b.live) out.push_back({phys, blk.host, blk.size});
    return out;
}

}  // namespace mpi_test
