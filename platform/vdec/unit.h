// The VDEC unit's state: decoder channels 0-127 (vdec/channel.h) and the
// module parameters.
#pragma once

#include <mutex>

#include "core/channel_unit.h"
#include "hi_vdec.h"
#include "vdec/channel.h"

namespace mpi::vdec {

VDEC_MOD_PARAM_S default_mod_param();

struct Vdec {
    using Channels = core::ChannelUnit<Channel, VDEC_MAX_CHN_NUM>;
    Channels channels{{HI_ERR_VDEC_INVALID_CHNID, HI_ERR_VDEC_NULL_PTR, HI_ERR_VDEC_NOT_READY}};
    std::mutex lock;  // the module parameters and the channel count
    VDEC_MOD_PARAM_S mod = default_mod_param();
    int live_channels = 0;
};

// Never destroyed: a thread still calling after SYS exit finds it intact.
Vdec& unit();

}  // namespace mpi::vdec
