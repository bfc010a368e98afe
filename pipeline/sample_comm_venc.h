// Encoder channels, saving their streams and snapshots, and feeding them
// pictures from the program's side.
#pragma once

#include <stdio.h>

#include "hi_venc.h"
#include "hi_vpss.h"
#include "sample_comm.h"
#include "sample_comm_sys.h"

// Encoder channels a stream thread or the frame sender can serve.
#define VENC_STREAM_MAX_CHN 128

// Rate control chosen by the caller; turned into the platform's mode per codec.
typedef enum {
    SAMPLE_RC_CBR = 0,
    SAMPLE_RC_VBR = 1,
    SAMPLE_RC_AVBR = 2,
    SAMPLE_RC_QPMAP = 3,
    SAMPLE_RC_FIXQP = 4,
} SAMPLE_RC_E;

// The record of the stream-getting thread.
typedef struct {
    HI_S32 bThreadRun;  // 1 while the thread is to run; access through the functions below
    VENC_CHN aVencChn[VENC_STREAM_MAX_CHN];
    HI_S32 s32ChnCnt;
} VENC_STREAM_THREAD_PARA_S;

// The record of the frame sender with QP maps.
typedef struct {
    HI_S32 bThreadRun;  // 1 while the thread is to run
    VPSS_GRP VpssGrp;
    VPSS_CHN VpssChn;
    VENC_CHN aVencChn[VENC_STREAM_MAX_CHN];
    HI_S32 s32ChnCnt;
    SIZE_S stSize;
} VENC_QPMAP_THREAD_PARA_S;

// The longest file suffix with its terminating zero (".prores").
#define VENC_POSTFIX_MAX_LEN 8

// Channels.
HI_S32 SAMPLE_COMM_VENC_MemConfig(HI_VOID);
// Writes the file suffix of a payload type with its terminating zero into a
// buffer of at least VENC_POSTFIX_MAX_LEN bytes.
HI_S32 SAMPLE_COMM_VENC_GetFilePostfix(PAYLOAD_TYPE_E enPayload, HI_CHAR* szFilePostfix);
HI_S32 SAMPLE_COMM_VENC_GetGopAttr(VENC_GOP_MODE_E enGopMode, VENC_GOP_ATTR_S* pstGopAttr);
// The GOP record is read for H.264, H.265 and MJPEG only; JPEG and ProRes take
// no GOP settings and accept a null record.
HI_S32 SAMPLE_COMM_VENC_Creat(VENC_CHN VencChn, PAYLOAD_TYPE_E enType, PIC_SIZE_E enSize, SAMPLE_RC_E enRcMode,
                              HI_U32 u32Profile, const VENC_GOP_ATTR_S* pstGopAttr);
// Creates the channel and starts it receiving without a limit. A channel
// whose start fails stays created.
HI_S32 SAMPLE_COMM_VENC_Start(VENC_CHN VencChn, PAYLOAD_TYPE_E enType, PIC_SIZE_E enSize, SAMPLE_RC_E enRcMode,
                              HI_U32 u32Profile, const VENC_GOP_ATTR_S* pstGopAttr);
HI_S32 SAMPLE_COMM_VENC_Stop(VENC_CHN VencChn);
HI_S32 SAMPLE_COMM_VENC_SnapStart(VENC_CHN VencChn, const SIZE_S* pstSize, HI_BOOL bSupportDcf);
HI_S32 SAMPLE_COMM_VENC_SnapStop(VENC_CHN VencChn);

// Stream threads. The starts return 0 or an error number: EINVAL for a
// channel list the record cannot hold, EBUSY while a stream thread runs, or
// the thread creation's error.
HI_S32 SAMPLE_COMM_VENC_StartGetStream(const VENC_CHN VeChn[], HI_S32 s32Cnt);
HI_S32 SAMPLE_COMM_VENC_StartGetStream_Svc_t(HI_S32 s32Cnt);
HI_S32 SAMPLE_COMM_VENC_StopGetStream(HI_VOID);
HI_VOID* SAMPLE_COMM_VENC_GetVencStreamProc(HI_VOID* p);
HI_VOID* SAMPLE_COMM_VENC_GetVencStreamProc_Svc_t(HI_VOID* p);

// Pack writers: 0, or -1 when a pack cannot be written whole.
HI_S32 SAMPLE_COMM_VENC_SaveStream(FILE* pFd, const VENC_STREAM_S* pstStream);
HI_S32 SAMPLE_COMM_VENC_SaveStream_PhyAddr(FILE* pFd, const VENC_STREAM_BUF_INFO_S* pstStreamBuf,
                                           const VENC_STREAM_S* pstStream);

// Snapshots, and the thumbnail a DCF JPEG carries.
HI_S32 SAMPLE_COMM_VENC_SnapProcess(VENC_CHN VencChn, HI_U32 SnapCnt, HI_BOOL bSaveJpg, HI_BOOL bSaveThm);
HI_S32 SAMPLE_COMM_VENC_SaveJpeg(VENC_CHN VencChn, HI_U32 SnapCnt);
HI_S32 SAMPLE_COMM_VENC_Getdcfinfo(const char* SrcJpgPath, const char* DstThmPath);
HI_S32 FileTrans_GetThmFromJpg(const HI_CHAR* JPGPath, HI_U32* DcfLen);
extern HI_U8* DstBuf;

// Frame input: the QP-map sender and raw picture files. The sender's start
// returns 0 or an error number, as the stream threads' starts do.
HI_S32 SAMPLE_COMM_VENC_QpmapSendFrame(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, const VENC_CHN VeChn[], HI_S32 s32Cnt,
                                       SIZE_S stSize);
HI_S32 SAMPLE_COMM_VENC_StopSendQpmapFrame(HI_VOID);
HI_VOID* SAMPLE_COMM_QpmapSendFrameProc(HI_VOID* p);
HI_VOID SAMPLE_COMM_VENC_ReadOneFrame(FILE* fp, HI_U8* pY, HI_U8* pU, HI_U8* pV, HI_U32 width, HI_U32 height,
                                      HI_U32 stride, HI_U32 stride2);
HI_S32 SAMPLE_COMM_VENC_PlanToSemi(HI_U8* pY, HI_S32 yStride, HI_U8* pU, HI_S32 uStride, HI_U8* pV, HI_S32 vStride,
                                   HI_S32 picWidth, HI_S32 picHeight);
