// The HDMI unit's state: transmitter 0.
#pragma once

#include <mutex>

#include "hi_hdmi.h"

namespace mpi::hdmi {

struct Hdmi {
    std::mutex lock;
    bool initialised = false;
    bool open = false;
    bool started = false;
    HI_HDMI_ATTR_S attr{};

    // As at start: not initialised.
    void reset() {
        initialised = open = started = false;
        attr = HI_HDMI_ATTR_S{};
    }
};

// Never destroyed: threads may outlive exit().
Hdmi& unit();

}  // namespace mpi::hdmi
