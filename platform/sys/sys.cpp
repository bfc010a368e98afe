// SYS unit: start and stop of the whole platform, the bind graph, memory zones,
// the VI-VPSS modes and the mapping of platform memory.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/mem_zones.h"
#include "core/phys_memory.h"
#include "core/unit.h"
#include "sys/unit.h"
#include "units.h"
#include "vb/blocks.h"

using namespace mpi::core;

namespace mpi::sys {

// Starts and stops the platform and answers the calls made on it while it runs: binding channels,
// assigning memory zones, setting the VI-VPSS modes. Apart from Mmap, the entry points run their
// body inside gate(), test arguments and state there, and only then change something. Init and
// exit are serialised by `lock`, while the stored fields are guarded by `state_lock`; exit takes
// `lock` first and `state_lock` second, and that order must be kept. Mappings and blocks are held
// apart from the running state and outlast an exit.
Sys& unit() { return core::lasting<Sys>(); }

namespace {

// Channel addresses accepted by the memory-zone assignment.
bool zone_address_valid(const MPP_CHN_S& c) {
    // The pointer is tested before its zone is read, so a module without a descriptor is refused.
    const UnitDescriptor* u = unit_of(c.enModId);
    return u && u->zone.contains(c.s32DevId, c.s32ChnId);
}

// The test side's fresh start: mappings forgotten, blocks given back.
void reset() {
    std::lock_guard<std::mutex> s(unit().state_lock);
    unit().maps.clear();
    // The map's keys are the addresses to free, so the blocks go back before the map is cleared.
    // Mappings own no block and are merely forgotten.
    for (const auto& [phys, block] : unit().mmz) phys_free(phys);
    unit().mmz.clear();
}

}  // namespace

const UnitDescriptor descriptor{.name = "SYS", .module = HI_ID_SYS, .reset = reset};

}  // namespace mpi::sys

using namespace mpi::sys;

extern "C" {

HI_S32 HI_MPI_SYS_Init(HI_VOID) {
    return gate("HI_MPI_SYS_Init", {}, []() -> HI_S32 {
        // Held over both the test and the set, so of two calls at once one starts the system and
        // the other gets BUSY.
        std::lock_guard<std::mutex> l(unit().lock);
        if (sys_running()) return HI_ERR_SYS_BUSY;
        // VB has to be initialised first; without it the flag stays off and init can be tried
        // again.
        if (!mpi::vb::initialised()) return HI_ERR_SYS_NOT_PERM;
        set_sys_running(true);
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_SYS_Exit(HI_VOID) {
    return gate("HI_MPI_SYS_Exit", {}, []() -> HI_S32 {
        std::lock_guard<std::mutex> l(unit().lock);
        // Exit on a stopped system succeeds and touches nothing, so it may be repeated.
        if (!sys_running()) return HI_SUCCESS;
        // The flag falls before the units stop, so calls that test it during the shutdown already
        // answer NOT_READY.
        set_sys_running(false);
        shut_down_units();
        clear_bindings();
        // Taken only after the units have stopped, so shut_down_units() does not run with
        // `state_lock` held.
        std::lock_guard<std::mutex> s(unit().state_lock);
        unit().vi_vpss = VI_VPSS_MODE_S{};
        unit().zones.clear();
        return HI_SUCCESS;
    });
}

// The first failing test decides the answer: null pointers, then the running flag, then the source
// address, then the sink address. A null pointer on a stopped system therefore gives NULL_PTR, not
// NOT_READY.
static HI_S32 bind_args_check(const MPP_CHN_S* src, const MPP_CHN_S* dst) {
    if (!src || !dst) {
        std::fprintf(stderr, "[SYS] HI_MPI_SYS_Bind/UnBind: null address\n");
        return HI_ERR_SYS_NULL_PTR;
    }
    if (!sys_running()) return HI_ERR_SYS_NOT_READY;
    if (HI_S32 r = check_address(src, false)) return r;
    return check_address(dst, true);
}

HI_S32 HI_MPI_SYS_Bind(const MPP_CHN_S* src, const MPP_CHN_S* dst) {
    auto a = chn_args(src), b = chn_args(dst);
    return gate("HI_MPI_SYS_Bind", {a[0], a[1], a[2], b[0], b[1], b[2]}, [&]() -> HI_S32 {
        if (HI_S32 r = bind_args_check(src, dst)) return r;
        return bind(*src, *dst);
    });
}

HI_S32 HI_MPI_SYS_UnBind(const MPP_CHN_S* src, const MPP_CHN_S* dst) {
    auto a = chn_args(src), b = chn_args(dst);
    return gate("HI_MPI_SYS_UnBind", {a[0], a[1], a[2], b[0], b[1], b[2]}, [&]() -> HI_S32 {
        if (HI_S32 r = bind_args_check(src, dst)) return r;
        return unbind(*src, *dst);
    });
}

HI_S32 HI_MPI_SYS_GetBindbyDest(const MPP_CHN_S* dst, MPP_CHN_S* src) {
    auto b = chn_args(dst);
    return gate("HI_MPI_SYS_GetBindbyDest", {b[0], b[1], b[2]}, [&]() -> HI_S32 {
        if (!dst || !src) return HI_ERR_SYS_NULL_PTR;
        if (!sys_running()) return HI_ERR_SYS_NOT_READY;
        // The sink does not go through check_address here, so an address no unit has is answered
        // by the lookup alone.
        return source_of(*dst, src) ? HI_SUCCESS : HI_ERR_SYS_UNEXIST;
    });
}

HI_S32 HI_MPI_SYS_SetMemConfig(const MPP_CHN_S* chn, const HI_CHAR* mmz) {
    auto a = chn_args(chn);
    return gate("HI_MPI_SYS_SetMemConfig", {a[0], a[1], a[2], mmz != nullptr}, [&]() -> HI_S32 {
        if (!chn) return HI_ERR_SYS_NULL_PTR;
        if (!sys_running()) return HI_ERR_SYS_NOT_READY;
        if (!zone_address_valid(*chn)) return HI_ERR_SYS_ILLEGAL_PARAM;
        // The name must end within 16 bytes: 15 characters pass with the terminator at index 15,
        // while 16 characters fail. This runs before the name is looked up as a string.
        if (mmz && !memchr(mmz, '\0', 16)) return HI_ERR_SYS_ILLEGAL_PARAM;
        if (!mmz_zone_known(mmz)) return HI_ERR_SYS_ILLEGAL_PARAM;
        std::lock_guard<std::mutex> s(unit().state_lock);
        // A std::string cannot be built from a null pointer, hence the choice. A second call for
        // the same channel replaces the earlier name.
        unit().zones[{chn->enModId, chn->s32DevId, chn->s32ChnId}] = mmz ? mmz : "";
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_SYS_GetVIVPSSMode(VI_VPSS_MODE_S* mode) {
    return gate("HI_MPI_SYS_GetVIVPSSMode", {}, [&]() -> HI_S32 {
        if (!mode) return HI_ERR_SYS_NULL_PTR;
        if (!sys_running()) return HI_ERR_SYS_NOT_READY;
        std::lock_guard<std::mutex> s(unit().state_lock);
        *mode = unit().vi_vpss;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_SYS_SetVIVPSSMode(const VI_VPSS_MODE_S* mode) {
    return gate("HI_MPI_SYS_SetVIVPSSMode",
                {mode ? mode->aenMode[0] : -1, mode ? mode->aenMode[1] : -1, mode ? mode->aenMode[2] : -1,
                 mode ? mode->aenMode[3] : -1},
                [&]() -> HI_S32 {
                    if (!mode) return HI_ERR_SYS_NULL_PTR;
                    if (!sys_running()) return HI_ERR_SYS_NOT_READY;
                    // All modes are checked before any is stored, so one bad value leaves the
                    // former set whole.
                    for (VI_VPSS_MODE_E m : mode->aenMode)
                        if (m < 0 || m >= VI_VPSS_MODE_BUTT) return HI_ERR_SYS_ILLEGAL_PARAM;
                    std::lock_guard<std::mutex> s(unit().state_lock);
                    unit().vi_vpss = *mode;
                    return HI_SUCCESS;
                });
}

HI_VOID* HI_MPI_SYS_Mmap(HI_U64 phys, HI_U32 size) {
    void* p = size ? phys_to_host(phys, size) : nullptr;
    if (p) {
        std::lock_guard<std::mutex> s(unit().state_lock);
        // The multiset keeps equal entries: the same address and size mapped twice need two Munmap
        // calls.
        unit().maps.emplace(p, size);
    }
    // The trace gets 0 or -1 in place of the pointer, and is written after `state_lock` has been
    // released.
    if (tracing()) record_call("HI_MPI_SYS_Mmap", {static_cast<int64_t>(phys), size}, p ? 0 : -1);
    return p;
}

// Undoes one mapping of HI_MPI_SYS_Mmap, given with its address and size.
HI_S32 HI_MPI_SYS_Munmap(HI_VOID* addr, HI_U32 size) {
    return gate("HI_MPI_SYS_Munmap", {size}, [&]() -> HI_S32 {
        if (!addr) return HI_ERR_SYS_NULL_PTR;
        std::lock_guard<std::mutex> s(unit().state_lock);
        // Both address and size must match: a mapping of 4096 bytes is not found with size 2048.
        auto it = unit().maps.find({addr, size});
        if (it == unit().maps.end()) return HI_ERR_SYS_ILLEGAL_PARAM;
        // Erasing by iterator removes one entry; erasing by value would drop every equal mapping.
        unit().maps.erase(it);
        return HI_SUCCESS;
    });
}

}  // extern "C"
