// The SYS unit's state: the running system's memory zones, VI-VPSS modes and
// the mappings and blocks of platform memory the program holds.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "hi_sys.h"

namespace mpi::sys {

// A block of HI_MPI_SYS_MmzAlloc, mapped into the process at once.
struct MmzBlock {
    void* host;
    HI_U32 size;
};

struct Sys {
    std::mutex lock;        // serialises init and exit
    std::mutex state_lock;  // the fields below
    VI_VPSS_MODE_S vi_vpss{};
    std::map<std::tuple<int, int, int>, std::string> zones;  // by module, device, channel
    std::multiset<std::pair<void*, HI_U32>> maps;            // mappings made by HI_MPI_SYS_Mmap
    std::map<HI_U64, MmzBlock> mmz;                          // by physical address
};

// Never destroyed: threads may outlive exit().
Sys& unit();

}  // namespace mpi::sys
