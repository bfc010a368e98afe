// The encoder's rate-control settings: bit rates by picture size and the
// record of each rate-control mode, per codec.
#pragma once

#include "sample_comm_venc.h"

// The rate-control part of a channel of `enType` (H.264, H.265 or MJPEG) for
// the caller's mode, with GOP length `u32Gop`, statistics time `u32StatTime`
// and source frame rate `u32FrameRate`. 0, or -1 (after its message) for a
// mode the codec does not support. Messages carry `caller`'s name.
HI_S32 SAMPLE_VENC_FillRcAttr(const char* caller, PAYLOAD_TYPE_E enType, PIC_SIZE_E enSize, SAMPLE_RC_E enRcMode,
                              HI_U32 u32Gop, HI_U32 u32StatTime, HI_U32 u32FrameRate, VENC_RC_ATTR_S* pstRc);

// The ProRes frame-rate code of a source frame rate.
HI_U32 SAMPLE_VENC_ProresFrameRateCode(HI_U32 u32FrameRate);
