// The host model's test-side interface: call trace, fault injection and state
// inspection. Only tests include this header; the system's code never does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hi_sys.h"
#include "hi_vb.h"
#include "../core/clock.h"
#include "../core/picture.h"
#include "../core/picture_pool.h"

namespace mpi_test {

using mpi::core::PictureRef;
using mpi::core::Yuv;

// ---- call trace --------------------------------------------------------
struct Call {
    std::string name;            // e.g. "HI_MPI_SYS_Bind"
    std::vector<int64_t> args;   // the scalar arguments, records flattened
    int32_t result;
};

void trace_start();                 // clears the trace and starts recording
std::vector<Call> trace_stop();     // stops and returns what was recorded
std::vector<Call> trace_snapshot();
std::vector<std::string> call_names(const std::vector<Call>& calls);

// ---- fault injection ---------------------------------------------------
// The call `name` answers `code` on its nth call (1-based, counted from now)
// without doing anything.
void fail_call(const std::string& name, int nth, int32_t code);
// ... and on every call from the nth on.
void fail_call_from(const std::string& name, int nth, int32_t code);
void clear_faults();

// ---- SYS and VB state --------------------------------------------------
bool sys_running();
bool vb_initialised();

struct PoolInfo {
    int id;
    int owner;           // -1 common pool, -2 user pool, else the module user id
    uint64_t blk_size;
    uint32_t blk_cnt;
    uint32_t blocks_in_use;
    std::string mmz_name;
};
std::vector<PoolInfo> vb_pools();

std::vector<std::pair<MPP_CHN_S, MPP_CHN_S>> bindings();  // (source, sink)
VI_VPSS_MODE_S vi_vpss_modes();
std::string sys_mem_zone(const MPP_CHN_S& chn);  // zone set by HI_MPI_SYS_SetMemConfig
size_t sys_mappings();  // HI_MPI_SYS_Mmap mappings not yet undone by HI_MPI_SYS_Munmap

// Blocks of HI_MPI_SYS_MmzAlloc not yet freed, by physical address.
struct MmzBlock {
    uint64_t phys;
    void* host;
    uint32_t size;
};
std::vector<MmzBlock> mmz_blocks();

// ---- devices ----------------------------------------------------------
// Every mapping made through the model's "/dev/mem": physical offset, length.
struct MemMap {
    uint64_t offset;
    size_t length;
};
std::vector<MemMap> dev_mem_maps();

// ---- pictures ----------------------------------------------------------
// A picture produced at a source channel (a decoder channel, a VPSS channel,
// an input channel): it goes to every sink bound to that source.
void inject_from(const MPP_CHN_S& source, const PictureRef& picture);
// A picture handed straight to a sink (a VPSS group, an output window), as
// if a bound source had produced it.
void inject_into(const MPP_CHN_S& sink, const PictureRef& picture);

// A picture of one colour.
PictureRef solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);

// How often picture memory was made fresh and how often reused.
using mpi::core::picture_pool_stats;

// Brings the model back to its start state between tests: SYS and VB exit,
// faults cleared, trace stopped.
void reset_platform();

// ---- device clocks ----
using mpi::core::ClockUnit;
// A virtual time for the clocks of one unit (the output's frames, the input's
// frames, the audio inputs' or outputs' periods), starting at 0 and moved
// only by advance_clock. Set it before the devices start; off again, the
// unit's clocks run in real time.
void virtual_clock(ClockUnit unit, bool on);
void advance_clock(ClockUnit unit, int64_t microseconds);
// Resets the model and starts SYS over one small common pool, as tests and
// benchmarks that need a running system do; false when a step fails.
bool start_system();

}  // namespace mpi_test
