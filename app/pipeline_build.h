// Build and teardown of the whole media chain in the 9+1 layout.
#pragma once

#include "hi_types.h"
#include "hi_vo.h"
#include "hi_vpss.h"
#include "message_info.h"

// The output timing of the build: 4 (1920x1080 at 30) or 31 (3840x2160 at 30).
extern VO_INTF_SYNC_E g_enIntfSync;

// Builds the chain, runs the console until 'e', tears the chain down.
// 0, or the code of the first step that failed.
HI_S32 SAMPLE_H264_VDEC_VPSS_VO(message_info* msg);
// Starts the local BT.1120 input (the argument is not used).
HI_S32 SAMPLE_VIO_8K30_PARALLEL(HI_U32 intfType);

// The records every VPSS group is started with: one group record, and channel
// 0 at the display size.
void fillVpssRecords(VPSS_GRP_ATTR_S* grp, VPSS_CHN_ATTR_S* chn, const SIZE_S& display);
