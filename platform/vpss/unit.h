// The VPSS unit's state: groups take the pictures of one source; each enabled
// channel of a started group hands them on to its bound sinks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/bind_graph.h"
#include "core/frame_export.h"
#include "core/frame_rate.h"
#include "hi_vpss.h"

namespace mpi::vpss {

struct Channel {
    bool configured = false;
    bool enabled = false;
    VPSS_CHN_ATTR_S attr{};
    core::RateGate rate;
    std::deque<core::PictureRef> kept;  // for the program, up to attr.u32Depth
};

struct Group {
    bool created = false;
    bool started = false;
    VPSS_GRP_ATTR_S attr{};
    core::RateGate rate;
    Channel chn[VPSS_MAX_CHN_NUM];
    uint64_t received = 0;
    uint64_t dropped = 0;  // larger than the group accepts
};

class Vpss : public core::Receiver {
public:
    std::mutex lock;
    std::condition_variable kept_changed;
    Group grp[VPSS_MAX_GRP_NUM];
    core::HeldFrames handed_out;

    void receive(const MPP_CHN_S& sink, const core::PictureRef& picture) override;
    void reset();
};

// Never destroyed: threads may outlive exit().
Vpss& unit();

}  // namespace mpi::vpss
