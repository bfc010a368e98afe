// SYS unit: blocks of platform memory allocated by the user with
// HI_MPI_SYS_MmzAlloc, mapped into the process at once.
#include <mutex>

#include "core/call_gate.h"
#include "core/mem_zones.h"
#include "core/phys_memory.h"
#include "sys/unit.h"

using namespace mpi::core;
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
        std::lock_guard<std::mutex> l(unit().state_lock);
        unit().mmz[p] = {host, len};
        *phys = p;
        *vir = host;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_SYS_MmzFree(HI_U64 phys, HI_VOID* vir) {
    return gate("HI_MPI_SYS_MmzFree", {static_cast<int64_t>(phys)}, [&]() -> HI_S32 {
        {
            std::lock_guard<std::mutex> l(unit().state_lock);
            auto& mmz = unit().mmz;
            auto it = mmz.find(phys);
            if (it == mmz.end() || it->second.host != vir) return HI_ERR_SYS_ILLEGAL_PARAM;
            mmz.erase(it);
        }
        phys_free(phys);
        return HI_SUCCESS;
    });
}

}  // extern "C"
