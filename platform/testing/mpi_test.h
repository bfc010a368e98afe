// The host model's test-side interface: call trace, fault injection and state
// inspection. Only tests include this header; the system's code never does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../core/call_gate.h"
#include "../core/clock.h"
#include "../core/picture.h"
#include "../core/picture_pool.h"
#include "../vb/blocks.h"
#include "hi_sys.h"
#include "hi_vb.h"

namespace mpi_test {

// Pictures as the model passes them.
using mpi::core::Image;
using mpi::core::ImageView;
using mpi::core::make_picture;
using mpi::core::make_solid_picture;
using mpi::core::Picture;
using mpi::core::PictureRef;
using mpi::core::rgb_to_yuv;
using mpi::core::Yuv;

// ---- call trace --------------------------------------------------------
// A call: its name (e.g. "HI_MPI_SYS_Bind"), its scalar arguments (records
// flattened) and its result.
using Call = mpi::core::TracedCall;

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
// Blocks taken from the pools the way the units take them.
using VbBlocks = mpi::vb::Blocks;
using mpi::vb::block_phys;
using mpi::vb::give_back;
using mpi::vb::take_module_blocks;
using mpi::vb::take_pool_blocks;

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
// A platform node disappears (opens fail with ENOENT) or comes back.
void set_device_present(const char* path, bool present);
// Descriptors of a platform node open now.
int open_descriptors(const char* path);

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

// Takes the pictures that bound sources hand a unit's sink channels, in the
// unit's place (see StandIn). Runs on the producing unit's thread.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void receive(const MPP_CHN_S& sink, const PictureRef& picture) = 0;
};

// While alive, `sink` stands in for the sink channels of `module`.
class StandIn {
public:
    StandIn(MOD_ID_E module, Sink& sink);
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

private:
    class Receiver;
    MOD_ID_E module_;
    std::unique_ptr<Receiver> receiver_;
};

// Whether two addresses name the same channel.
bool same_chn(const MPP_CHN_S& a, const MPP_CHN_S& b);

// ---- units --------------------------------------------------------------
// The names of the units that SYS exit stops, in the order it stops them.
std::vector<std::string> exit_order();

// Brings the model back to its start state between tests: SYS and VB exit,
// every unit as at program start (configurations, registrations, drivers'
// logs and missing nodes), faults cleared, trace stopped.
void reset_platform();
// Resets the model and starts SYS over one small common pool, as tests and
// benchmarks that need a running system do; false when a step fails.
bool start_system();

// ---- device clocks ------------------------------------------------------
// The one clock of the devices (core/clock.h): each unit ticks on a Ticker.
using mpi::core::ClockUnit;
using mpi::core::Ticker;
// A virtual time for the clocks of one unit (the output's frames, the input's
// frames, the audio inputs' or outputs' periods), starting at 0 and moved
// only by advance_clock. Set it before the devices start; off again, the
// unit's clocks run in real time.
void virtual_clock(ClockUnit unit, bool on);
void advance_clock(ClockUnit unit, int64_t microseconds);

}  // namespace mpi_test
