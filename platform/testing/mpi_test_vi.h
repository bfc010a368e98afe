// Test-side interface of the VI unit: state inspection, raw frames queued on
// pipes, and the pictures the channels produce.
#pragma once

#include <cstdint>
#include <vector>

#include "../vi/test_pattern.h"
#include "hi_vi.h"
#include "mpi_test.h"

namespace mpi_test {

struct ViDevState {
    bool attr_set = false;
    VI_DEV_ATTR_S attr{};
    bool enabled = false;
    std::vector<int> pipes;  // bound pipes, in binding order
};
struct ViPipeState {
    bool created = false;
    VI_PIPE_ATTR_S attr{};
    bool started = false;
    size_t frames_queued = 0;  // raw frames waiting to be taken
    size_t frames_taken = 0;   // raw frames taken and not yet given back
};
struct ViChnState {
    bool attr_set = false;
    VI_CHN_ATTR_S attr{};
    bool enabled = false;
    uint32_t pictures = 0;  // pictures produced since the channel was enabled
};

ViDevState vi_dev(int dev);
ViPipeState vi_pipe(int pipe);
ViChnState vi_chn(int pipe, int chn);
// True when no device is enabled, no pipe exists and no raw frame is taken.
bool vi_idle();

// The last picture channel `chn` of `pipe` produced, or null.
PictureRef vi_last_picture(int pipe, int chn);
// Waits until the channel has produced `count` pictures; false after `ms`.
bool vi_wait_pictures(int pipe, int chn, uint32_t count, int ms);

// The pictures the channels produce: the local input's test pattern, afresh
// or as a channel makes them, in reused memory.
using mpi::vi::make_vi_test_pattern;
using mpi::vi::TestPatternFrames;
using mpi::vi::vi_test_pattern_bar_rgb;
using mpi::vi::vi_test_pattern_block;

// One raw frame for a pipe: `data` holds `stride` x `height` bytes (line l at
// l x stride), in platform memory once queued.
struct RawFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    PIXEL_FORMAT_E format = PIXEL_FORMAT_RGB_BAYER_10BPP;
    COMPRESS_MODE_E compress = COMPRESS_MODE_NONE;
    uint32_t time_ref = 0;
    std::vector<uint8_t> data;
};
// Queues a frame on a created pipe for HI_MPI_VI_GetPipeFrame; 0 or the VI code.
int32_t vi_queue_pipe_frame(int pipe, const RawFrame& frame);
// The record HI_MPI_VI_GetPipeCmpParam gives for a created pipe.
VI_CMP_PARAM_S vi_pipe_cmp_param(int pipe);

}  // namespace mpi_test
