// The VI unit's state, shared by its device, pipe and channel calls, its
// raw-frame calls and the test side.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "core/picture.h"
#include "hi_sys.h"
#include "hi_vi.h"
#include "vi/test_pattern.h"

namespace mpi::vi {

using core::PictureRef;

constexpr int kPipes = VI_MAX_PIPE_NUM;

// The thread of one enabled channel, which produces its pictures.
// The frame clock of an enabled channel and what it has made.
struct Worker {
    bool stop = false;  // guarded by Vi::lock
    uint32_t pictures = 0;
    PictureRef last;
    uint32_t frame = 0;  // the test pattern's frame number; the clock's own
    TestPatternFrames pattern;  // the clock's own
    core::Ticker clock{core::ClockUnit::vi};
};

struct Channel {
    bool attr_set = false;
    VI_CHN_ATTR_S attr{};
    std::shared_ptr<Worker> worker;  // set while enabled
};

// A raw frame in platform memory.
struct RawFrame {
    VIDEO_FRAME_INFO_S info{};
    uint64_t phys = 0;
};

struct Pipe {
    bool created = false;
    VI_PIPE_ATTR_S attr{};
    bool started = false;
    Channel chn[VI_MAX_CHN_NUM];
    std::deque<RawFrame> queued;
    std::map<uint64_t, RawFrame> taken;  // by physical address
};

struct Device {
    bool attr_set = false;
    VI_DEV_ATTR_S attr{};
    bool enabled = false;
    VI_DEV_BIND_PIPE_S bind{};
};

struct Vi {
    std::mutex lock;
    std::condition_variable wake;  // channel workers and frame waiters
    Device dev[VI_MAX_DEV_NUM];
    Pipe pipe[kPipes];
    uint64_t epoch = 0;  // raised by every SYS exit
};

// Never destroyed: threads may outlive exit().
Vi& unit();

bool valid_pipe(VI_PIPE p);
bool valid_dev(VI_DEV d);
// Gives back the platform memory of the frames still queued on a pipe.
void drop_queued_frames(Pipe& p);
// The compression parameters of a pipe with these attributes.
VI_CMP_PARAM_S cmp_param_of(int pipe, const VI_PIPE_ATTR_S& attr);

}  // namespace mpi::vi
