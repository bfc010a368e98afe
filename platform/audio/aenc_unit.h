// The AENC unit's state: encoder channels 0-31 (audio/aenc_channel.h), which
// take the sound bound inputs hand them.
#pragma once

#include "audio/aenc_channel.h"
#include "core/bind_graph.h"
#include "core/channel_unit.h"

namespace mpi::aenc {

struct Aenc : core::AudioReceiver {
    using Channels = core::ChannelUnit<Channel, AENC_MAX_CHN_NUM>;
    Channels channels{{HI_ERR_AENC_INVALID_CHNID, HI_ERR_AENC_NULL_PTR, HI_ERR_AENC_NOT_READY}};

    void receive_audio(const MPP_CHN_S& sink, const core::AudioRef& frame, bool wait) override;
};

// Never destroyed: threads may outlive exit().
Aenc& unit();

}  // namespace mpi::aenc
