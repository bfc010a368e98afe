// SYS unit: start and stop of the whole platform, the bind graph, memory zones,
// the VI-VPSS modes and the mapping of platform memory.
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <tuple>

#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/mem_zones.h"
#include "core/phys_memory.h"
#include "vb/blocks.h"
#include "hi_sys.h"
#include "mpi_test.h"

using namespace mpi::core;

namespace mpi::sys {
namespace {

struct Sys {
    std::mutex lock;  // serialises init and exit
    std::mutex state_lock;
    VI_VPSS_MODE_S vi_vpss{};
    std::map<std::tuple<int, int, int>, std::string> zones;
    std::multiset<std::pair<void*, HI_U32>> maps;  // mappings made by HI_MPI_SYS_Mmap
};

Sys& unit() {
    static Sys& s = *new Sys;  // never destroyed: threads may outlive exit()
    return s;
}

// Channel ranges accepted by the memory-zone assignment.
bool zone_address_valid(const MPP_CHN_S& c) {
    int dev_max, chn_max;
    switch (c.enModId) {
        case HI_ID_VI: dev_max = 9; chn_max = 8; break;
        case HI_ID_AVS: dev_max = 31; chn_max = 0; break;
        case HI_ID_VPSS: dev_max = 255; chn_max = 0; break;
        case HI_ID_VENC: dev_max = 0; chn_max = 127; break;
        case HI_ID_VO: dev_max = 6; chn_max = 64; break;
        case HI_ID_VDEC: dev_max = 0; chn_max = 127; break;
        case HI_ID_MCF: dev_max = 1; chn_max = 0; break;
        default: return false;
    }
    return c.s32DevId >= 0 && c.s32DevId <= dev_max && c.s32ChnId >= 0 && c.s32ChnId <= chn_max;
}

}  // namespace
}  // namespace mpi::sys

using namespace mpi::sys;

extern "C" {

HI_S32 HI_MPI_SYS_Init(HI_VOID) {
    return gate("HI_MPI_SYS_Init", {}, []() -> HI_S32 {
        std::lock_guard<std::mutex> l(unit().lock);
        if (sys_running()) return HI_ERR_SYS_BUSY;
        if (!mpi::vb::initialised()) return HI_ERR_SYS_NOT_PERM;
        set_sys_running(true);
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_SYS_Exit(HI_VOID) {
    return gate("HI_MPI_SYS_Exit", {}, []() -> HI_S32 {
        std::lock_guard<std::mutex> l(unit().lock);
        if (!sys_running()) return HI_SUCCESS;
        set_sys_running(false);
        run_sys_exit_hooks();
        clear_bindings();
        std::lock_guard<std::mutex> s(unit().state_lock);
        unit().vi_vpss = VI_VPSS_MODE_S{};
        unit().zones.clear();
        return HI_SUCCESS;
    });
}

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
        return source_of(*dst, src) ? HI_SUCCESS : HI_ERR_SYS_UNEXIST;
    });
}

HI_S32 HI_MPI_SYS_SetMemConfig(const MPP_CHN_S* chn, const HI_CHAR* mmz) {
    auto a = chn_args(chn);
    return gate("HI_MPI_SYS_SetMemConfig", {a[0], a[1], a[2], mmz != nullptr}, [&]() -> HI_S32 {
        if (!chn) return HI_ERR_SYS_NULL_PTR;
        if (!sys_running()) return HI_ERR_SYS_NOT_READY;
        if (!zone_address_valid(*chn)) return HI_ERR_SYS_ILLEGAL_PARAM;
        if (mmz && !memchr(mmz, '\0', 16)) return HI_ERR_SYS_ILLEGAL_PARAM;
        if (!mmz_zone_known(mmz)) return HI_ERR_SYS_ILLEGAL_PARAM;
        std::lock_guard<std::mutex> s(unit().state_lock);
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
        unit().maps.emplace(p, size);
    }
    if (tracing()) record_call("HI_MPI_SYS_Mmap", {static_cast<int64_t>(phys), size}, p ? 0 : -1);
    return p;
}

// Undoes one mapping of HI_MPI_SYS_Mmap, given with its address and size.
HI_S32 HI_MPI_SYS_Munmap(HI_VOID* addr, HI_U32 size) {
    return gate("HI_MPI_SYS_Munmap", {size}, [&]() -> HI_S32 {
        if (!addr) return HI_ERR_SYS_NULL_PTR;
        std::lock_guard<std::mutex> s(unit().state_lock);
        auto it = unit().maps.find({addr, size});
        if (it == unit().maps.end()) return HI_ERR_SYS_ILLEGAL_PARAM;
        unit().maps.erase(it);
        return HI_SUCCESS;
    });
}

}  // extern "C"

namespace mpi_test {

bool sys_running() { return mpi::core::sys_running(); }

std::vector<std::pair<MPP_CHN_S, MPP_CHN_S>> bindings() { return mpi::core::bindings(); }

VI_VPSS_MODE_S vi_vpss_modes() {
    std::lock_guard<std::mutex> s(unit().state_lock);
    return unit().vi_vpss;
}

std::string sys_mem_zone(const MPP_CHN_S& c) {
    std::lock_guard<std::mutex> s(unit().state_lock);
    auto it = unit().zones.find({c.enModId, c.s32DevId, c.s32ChnId});
    return it == unit().zones.end() ? "<unset>" : it->second;
}

size_t sys_mappings() {
    std::lock_guard<std::mutex> s(unit().state_lock);
    return unit().maps.size();
}

void inject_from(const MPP_CHN_S& source, const PictureRef& picture) { mpi::core::deliver(source, picture); }
void inject_into(const MPP_CHN_S& sink, const PictureRef& picture) { mpi::core::hand_to(sink, picture); }

PictureRef solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    return mpi::core::make_solid_picture(width, height, mpi::core::rgb_to_yuv(r, g, b));
}

void reset_platform() {
    trace_stop();
    clear_faults();
    HI_MPI_SYS_Exit();
    HI_MPI_VB_Exit();
}

bool start_system() {
    reset_platform();
    VB_CONFIG_S cfg{};
    cfg.u32MaxPoolCnt = 1;
    cfg.astCommPool[0].u64BlkSize = 4096;
    cfg.astCommPool[0].u32BlkCnt = 2;
    return HI_MPI_VB_SetConfig(&cfg) == HI_SUCCESS && HI_MPI_VB_Init() == HI_SUCCESS &&
           HI_MPI_SYS_Init() == HI_SUCCESS;
}

}  // namespace mpi_test
