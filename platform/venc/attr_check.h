// The checks a channel's attributes pass before the channel is created.
#pragma once

#include "hi_venc.h"

namespace mpi::venc {

// 0 when the encoder can take the attributes, else the error code.
HI_S32 check_attr(const VENC_CHN_ATTR_S& attr);

// The frame-rate control of the attributes: source and destination rate
// (0/0 for the payloads without rate control).
struct RateCtrl {
    HI_U32 src = 0;
    HI_U32 dst = 0;
};
RateCtrl rate_ctrl(const VENC_RC_ATTR_S& rc);

}  // namespace mpi::venc
