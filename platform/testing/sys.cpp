// The test view of SYS, VB and the model's "/dev/mem".
#include "core/bind_graph.h"
#include "core/lifecycle.h"
#include "locked_read.h"
#include "mem/driver.h"
#include "mpi_test.h"
#include "sys/unit.h"
#include "vb/blocks.h"
#include "vb/unit.h"

namespace mpi_test {

// Gives tests copies of what SYS, VB and the memory driver hold. The running state and the
// bindings come from core calls; the SYS tables are read under its state_lock, and VB and the
// driver through locked_read. Results are returned by value, so they show the moment of the call
// and do not follow later changes.
bool sys_running() { return mpi::core::sys_running(); }

std::vector<std::pair<MPP_CHN_S, MPP_CHN_S>> bindings() { return mpi::core::bindings(); }

VI_VPSS_MODE_S vi_vpss_modes() {
    mpi::sys::Sys& s = mpi::sys::unit();
    std::lock_guard<std::mutex> l(s.state_lock);
    return s.vi_vpss;
}

std::string sys_mem_zone(const MPP_CHN_S& c) {
    mpi::sys::Sys& s = mpi::sys::unit();
    std::lock_guard<std::mutex> l(s.state_lock);
    // find() rather than operator[], which would add an entry for a channel that was merely asked
    // about.
    auto it = s.zones.find({c.enModId, c.s32DevId, c.s32ChnId});
    // The marker tells a channel without an entry from one whose zone was set to an empty name.
    return it == s.zones.end() ? "<unset>" : it->second;
}

size_t sys_mappings() {
    mpi::sys::Sys& s = mpi::sys::unit();
    std::lock_guard<std::mutex> l(s.state_lock);
    return s.maps.size();
}

std::vector<MmzBlock> mmz_blocks() {
    mpi::sys::Sys& s = mpi::sys::unit();
    std::lock_guard<std::mutex> l(s.state_lock);
    std::vector<MmzBlock> out;
    for (const auto& [phys, block] : s.mmz) out.push_back({phys, block.host, block.size});
    return out;
}

bool vb_initialised() { return mpi::vb::initialised(); }

std::vector<PoolInfo> vb_pools() {
    return locked_read(mpi::vb::unit(), [](const mpi::vb::Vb& v) {
        std::vector<PoolInfo> out;
        for (const auto& [id, p] : v.pools) out.push_back({id, p.owner, p.blk_size, p.blk_cnt, p.used, p.mmz});
        return out;
    });
}

std::vector<MemMap> dev_mem_maps() {
    return locked_read(mpi::mem::unit(), [](const mpi::mem::Driver& d) {
        std::vector<MemMap> out;
        for (const auto& m : d.maps) out.push_back({m.offset, m.length});
        return out;
    });
}

}  // namespace mpi_test
