// VPSS groups, and the family of bind and unbind operations that wire one
// unit's channel to another's through the SYS unit.
#pragma once

#include "hi_vpss.h"
#include "sample_comm.h"

// Channel enable flags: an array indexed by channel; entries 0-3 are looked
// at, and only the value 1 enables a channel.
HI_S32 SAMPLE_COMM_VPSS_Start(VPSS_GRP VpssGrp, const HI_S32* pas32ChnEnable, const VPSS_GRP_ATTR_S* pstVpssGrpAttr,
                              const VPSS_CHN_ATTR_S* pastVpssChnAttr);
HI_S32 SAMPLE_COMM_VPSS_Stop(VPSS_GRP VpssGrp, const HI_S32* pas32ChnEnable);

// Each returns 0 or the platform's code unchanged (after a red line).
HI_S32 SAMPLE_COMM_VI_Bind_VO(VI_PIPE ViPipe, VI_CHN ViChn, VO_LAYER VoLayer, VO_CHN VoChn);
HI_S32 SAMPLE_COMM_VI_UnBind_VO(VI_PIPE ViPipe, VI_CHN ViChn, VO_LAYER VoLayer, VO_CHN VoChn);
HI_S32 SAMPLE_COMM_VI_Bind_VPSS(VI_PIPE ViPipe, VI_CHN ViChn, VPSS_GRP VpssGrp);
HI_S32 SAMPLE_COMM_VI_UnBind_VPSS(VI_PIPE ViPipe, VI_CHN ViChn, VPSS_GRP VpssGrp);
HI_S32 SAMPLE_COMM_VI_Bind_VENC(VI_PIPE ViPipe, VI_CHN ViChn, VENC_CHN VencChn);
HI_S32 SAMPLE_COMM_VI_UnBind_VENC(VI_PIPE ViPipe, VI_CHN ViChn, VENC_CHN VencChn);
HI_S32 SAMPLE_COMM_VPSS_Bind_AVS(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, HI_S32 AvsGrp, HI_S32 AvsPipe);
HI_S32 SAMPLE_COMM_VPSS_UnBind_AVS(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, HI_S32 AvsGrp, HI_S32 AvsPipe);
HI_S32 SAMPLE_COMM_VPSS_Bind_MCF(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, HI_S32 McfGrp, HI_S32 McfPipe);
HI_S32 SAMPLE_COMM_VPSS_UnBind_MCF(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, HI_S32 McfGrp, HI_S32 McfPipe);
HI_S32 SAMPLE_COMM_VPSS_Bind_VO(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, VO_LAYER VoLayer, VO_CHN VoChn);
HI_S32 SAMPLE_COMM_VPSS_UnBind_VO(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, VO_LAYER VoLayer, VO_CHN VoChn);
HI_S32 SAMPLE_COMM_VPSS_Bind_VENC(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, VENC_CHN VencChn);
HI_S32 SAMPLE_COMM_VPSS_UnBind_VENC(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, VENC_CHN VencChn);
HI_S32 SAMPLE_COMM_AVS_Bind_AVS(HI_S32 AvsSrcGrp, HI_S32 AvsSrcChn, HI_S32 AvsDestGrp, HI_S32 AvsDestPipe);
HI_S32 SAMPLE_COMM_AVS_UnBind_AVS(HI_S32 AvsSrcGrp, HI_S32 AvsSrcChn, HI_S32 AvsDestGrp, HI_S32 AvsDestPipe);
HI_S32 SAMPLE_COMM_AVS_Bind_VPSS(HI_S32 AvsGrp, HI_S32 AvsChn, VPSS_GRP VpssGrp);
HI_S32 SAMPLE_COMM_AVS_UnBind_VPSS(HI_S32 AvsGrp, HI_S32 AvsChn, VPSS_GRP VpssGrp);
HI_S32 SAMPLE_COMM_AVS_Bind_VENC(HI_S32 AvsGrp, HI_S32 AvsChn, VENC_CHN VencChn);
HI_S32 SAMPLE_COMM_AVS_UnBind_VENC(HI_S32 AvsGrp, HI_S32 AvsChn, VENC_CHN VencChn);
HI_S32 SAMPLE_COMM_AVS_Bind_VO(HI_S32 AvsGrp, HI_S32 AvsChn, VO_LAYER VoLayer, VO_CHN VoChn);
HI_S32 SAMPLE_COMM_AVS_UnBind_VO(HI_S32 AvsGrp, HI_S32 AvsChn, VO_LAYER VoLayer, VO_CHN VoChn);
HI_S32 SAMPLE_COMM_VDEC_Bind_VPSS(VDEC_CHN VdecChn, VPSS_GRP VpssGrp);
HI_S32 SAMPLE_COMM_VDEC_UnBind_VPSS(VDEC_CHN VdecChn, VPSS_GRP VpssGrp);
HI_S32 SAMPLE_COMM_MCF_Bind_VI(HI_S32 McfGrp, HI_S32 McfChn, VI_PIPE ViPipe, VI_CHN ViChn);
HI_S32 SAMPLE_COMM_MCF_UnBind_VI(HI_S32 McfGrp, HI_S32 McfChn, VI_PIPE ViPipe, VI_CHN ViChn);
HI_S32 SAMPLE_COMM_VI_Bind_MCF(VI_PIPE ViPipe, VI_CHN ViChn, HI_S32 McfGrp, HI_S32 McfPipe);
HI_S32 SAMPLE_COMM_VI_UnBind_MCF(VI_PIPE ViPipe, VI_CHN ViChn, HI_S32 McfGrp, HI_S32 McfPipe);
HI_S32 SAMPLE_COMM_MCF_Bind_VO(HI_S32 McfGrp, HI_S32 McfChn, VO_LAYER VoLayer, VO_CHN VoChn);
HI_S32 SAMPLE_COMM_MCF_UnBind_VO(HI_S32 McfGrp, HI_S32 McfChn, VO_LAYER VoLayer, VO_CHN VoChn);
// Output window to output window; returns the platform's result, silently.
HI_S32 SAMPLE_COMM_VO_Bind_VO(VO_LAYER SrcVoLayer, VO_CHN SrcVoChn, VO_LAYER DstVoLayer, VO_CHN DstVoChn);
// Removes whatever output window feeds (layer, window): the source is looked
// up first, since the unbind needs both ends.
HI_S32 SAMPLE_COMM_VO_UnBind_VO(VO_LAYER DstVoLayer, VO_CHN DstVoChn);
