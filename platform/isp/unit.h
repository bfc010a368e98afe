// The ISP unit's state: per pipe, the sensor and the AE and AWB libraries
// registered with it and the ISP context; the sensors' registers.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "hi_isp.h"
#include "isp/stage.h"

namespace mpi::isp {

struct Pipe {
    std::string sensor;
    int bus = -1;
    bool ae = false, awb = false;
    Stage stage = Stage::kIdle;
    bool attr_set = false;
    ISP_PUB_ATTR_S attr{};
    bool exit = false;        // asks the running loop to return
    bool wdr_done = true, res_done = true;
    int switch_frames = 0;    // frames until the pending switch finishes
    bool hold_switch = false;
};

struct Isp {
    std::mutex lock;
    std::condition_variable wake;
    Pipe pipe[ISP_MAX_PIPE_NUM];
    // The sensors' registers as their write and read operations see them,
    // by sensor object, pipe and address.
    std::map<std::tuple<int, VI_PIPE, HI_S32>, HI_S32> sensor_registers;
};

// Never destroyed: threads may outlive exit().
Isp& unit();

bool valid_pipe(VI_PIPE pipe);

}  // namespace mpi::isp
