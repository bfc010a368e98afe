// VENC unit: encoder channels 0-127. Not built yet: every call answers
// "not supported" so that code calling the unit links.
#include "hi_venc.h"

extern "C" {

// The parameters are unnamed and so never read: output structures stay as the caller left them,
// and a null pointer gets the same answer as a valid one.
HI_S32 HI_MPI_VENC_CreateChn(VENC_CHN, const VENC_CHN_ATTR_S*) { return HI_ERR_VENC_NOT_SUPPORT; }
HI_S32 HI_MPI_VENC_DestroyChn(VENC_CHN) { return HI_ERR_VENC_NOT_SUPPORT; }
HI_S32 HI_MPI_VENC_GetChnAttr(VENC_CHN, VENC_CHN_ATTR_S*) { return HI_ERR_VENC_NOT_SUPPORT; }
HI_S32 HI_MPI_VENC_StartRecvFrame(VENC_CHN, const VENC_RECV_PIC_PARAM_S*) { return HI_ERR_VENC_NOT_SUPPORT; }
HI_S32 HI_MPI_VENC_StopRecvFrame(VENC_CHN) { return HI_ERR_VENC_NOT_SUPPORT; }
HI_S32 HI_MPI_VENC_QueryStatus(VENC_CHN, VENC_CHN_STATUS_S*) { return HI_ERR_VENC_NOT_SUPPORT; }
// The result here is a descriptor and not a status, so failure is -1, which no open file can have
// and which poll ignores.
HI_S32 HI_MPI_VENC_GetFd(VENC_CHN) { return -1; }
HI_S32 HI_MPI_VENC_GetStream(VENC_CHN, VENC_STREAM_S*, HI_S32) { return HI_ERR_VENC_NOT_SUPPORT; }
HI_S32 HI_MPI_VENC_ReleaseStream(VENC_CHN, VENC_STREAM_S*) { return HI_ERR_VENC_NOT_SUPPORT; }
HI_S32 HI_MPI_VENC_GetStreamBufInfo(VENC_CHN, VENC_STREAM_BUF_INFO_S*) { return HI_ERR_VENC_NOT_SUPPORT; }
HI_S32 HI_MPI_VENC_SendFrameEx(VENC_CHN, const USER_FRAME_INFO_S*, HI_S32) { return HI_ERR_VENC_NOT_SUPPORT; }

}  // extern "C"
