// The VENC unit's state: encoder channels 0-127 (venc/channel.h), which take
// the pictures bound sources hand them.
#pragma once

#include "core/bind_graph.h"
#include "core/channel_unit.h"
#include "hi_venc.h"
#include "venc/channel.h"

namespace mpi::venc {

struct Venc : core::Receiver {
    using Channels = core::ChannelUnit<Channel, VENC_MAX_CHN_NUM>;
    Channels channels{{HI_ERR_VENC_INVALID_CHNID, HI_ERR_VENC_NULL_PTR, HI_ERR_VENC_NOT_READY}};

    void receive(const MPP_CHN_S& sink, const core::PictureRef& picture) override {
        if (Channels::valid(sink.s32ChnId)) channels[sink.s32ChnId].offer(picture);
    }
};

// Never destroyed: a thread still calling after SYS exit finds it intact.
Venc& unit();

}  // namespace mpi::venc
