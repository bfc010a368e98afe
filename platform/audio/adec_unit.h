// The ADEC unit's state: decoder channels 0-31 (audio/adec_channel.h).
#pragma once

#include "audio/adec_channel.h"
#include "core/channel_unit.h"

namespace mpi::adec {

struct Adec {
    using Channels = core::ChannelUnit<Channel, ADEC_MAX_CHN_NUM>;
    Channels channels{{HI_ERR_ADEC_INVALID_CHNID, HI_ERR_ADEC_NULL_PTR, HI_ERR_ADEC_NOT_READY}};
};

// Never destroyed: threads may outlive exit().
Adec& unit();

}  // namespace mpi::adec
