// Test-side inspection of the VPSS unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hi_vpss.h"

namespace mpi_test {

struct VpssGroupState {
    bool created = false;
    bool started = false;
    VPSS_GRP_ATTR_S attr{};
    uint64_t received = 0;  // pictures that reached the started group
    uint64_t dropped = 0;   // of those, larger than the group accepts
};

struct VpssChannelState {
    bool configured = false;
    bool enabled = false;
    VPSS_CHN_ATTR_S attr{};
    size_t kept = 0;  // pictures waiting for HI_MPI_VPSS_GetChnFrame
};

VpssGroupState vpss_group(int group);
VpssChannelState vpss_channel(int group, int channel);
// Frames fetched by the program and not yet released.
size_t vpss_frames_held();

}  // namespace mpi_test
