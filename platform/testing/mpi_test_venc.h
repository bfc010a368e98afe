// Test-side view of the VENC unit. Only tests and benchmarks include this
// header.
#pragma once

#include <cstdint>

#include "hi_venc.h"
#include "mpi_test.h"

namespace mpi_test {

struct VencChannelInfo {
    bool exists = false;
    bool receiving = false;
    VENC_CHN_ATTR_S attr{};          // as created
    uint32_t pictures_received = 0;  // taken in, bound or sent
    uint32_t pictures_dropped = 0;   // left out by the frame-rate control, a full queue or a full stream buffer
    uint32_t pictures_encoded = 0;
    uint32_t streams_waiting = 0;    // encoded, not yet got
    uint32_t streams_held = 0;       // got and not yet released
    bool rc_info_seen = false;       // a picture came with rate-control information
    USER_RC_INFO_S last_rc_info{};   // the latest such information
};

VencChannelInfo venc_channel(int chn);

// How the unit drives its libavcodec encoders, the same for every channel.
struct VencEncoderSettings {
    const char* preset;  // libx264 / libx265 preset
    const char* tune;    // their tune when a channel has no B pictures
    int threads;         // encoder threads per channel
};
VencEncoderSettings venc_encoder_settings();

}  // namespace mpi_test
