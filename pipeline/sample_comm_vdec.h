// Decoder channels and their buffer pools, the stream-sending threads that
// feed them from the rings, the picture-getting threads, and the console.
#pragma once

#include <pthread.h>

#include <atomic>

#include "hi_vdec.h"
#include "message_info.h"
#include "ring_bell.h"
#include "sample_comm.h"

// Thread ids of the pipeline: 0..127 stream-sending threads, 128..255
// picture-getting threads; 0 where no thread runs.
#define VDEC_MAX_THREAD_NUM 256
#define VDEC_GET_PIC_THREAD_BASE 128
#define VDEC_MAX_USER_POOL_CHN 768

// Per-channel settings of the pipeline.
typedef struct {
    PAYLOAD_TYPE_E enType;
    VIDEO_MODE_E enMode;
    HI_U32 u32Width;
    HI_U32 u32Height;
    HI_U32 u32FrameBufCnt;
    HI_U32 u32DisplayFrameNum;
    union {
        struct {
            VIDEO_DEC_MODE_E enDecMode;
            HI_U32 u32RefFrameNum;
            DATA_BITWIDTH_E enBitWidth;
        } stVdecVideoAttr;
        struct {
            PIXEL_FORMAT_E enPixelFormat;
            HI_U32 u32Alpha;
        } stVdecPictureAttr;
    };
} SAMPLE_VDEC_ATTR_S;

// Control word of a worker thread: written by the controlling thread, read by
// the worker once per pass.
typedef enum { THREAD_CTRL_START = 0, THREAD_CTRL_PAUSE = 1, THREAD_CTRL_STOP = 2 } VDEC_THREAD_CTRL_E;

// The record of one stream-sending (and picture-getting) thread.
typedef struct {
    HI_S32 s32ChnId;
    PAYLOAD_TYPE_E enType;
    HI_CHAR cFilePath[128];
    HI_CHAR cFileName[128];
    HI_S32 s32StreamMode;   // 1: frame mode, else stream mode
    HI_S32 s32MilliSec;     // time-out of each send
    HI_S32 s32MinBufSize;   // working block size
    HI_S32 s32IntervalTime; // microseconds after each unit and before each retry
    HI_S32 eThreadCtrl;     // VDEC_THREAD_CTRL_E; access through the functions below
    HI_U64 u64PtsInit;
    HI_U64 u64PtsIncrease;
    HI_BOOL bCircleSend;    // 1: the console runs while the threads work
    message_info* msg;
} VDEC_THREAD_PARAM_S;

// The control word is shared between threads without a lock.
inline HI_S32 VDEC_GetThreadCtrl(const VDEC_THREAD_PARAM_S* p) {
    return std::atomic_ref<const HI_S32>(p->eThreadCtrl).load(std::memory_order_acquire);
}
// Writes the word; a thread asleep at its ring sees it when it next wakes.
inline HI_VOID VDEC_StoreThreadCtrl(VDEC_THREAD_PARAM_S* p, HI_S32 ctrl) {
    std::atomic_ref<HI_S32>(p->eThreadCtrl).store(ctrl, std::memory_order_release);
}
// Wakes the thread asleep at its ring.
inline HI_VOID VDEC_WakeThread(const VDEC_THREAD_PARAM_S* p) {
    if (p->s32ChnId >= 0 && p->s32ChnId < RING_COUNT) ringBellRing(p->s32ChnId);
}
inline HI_VOID VDEC_SetThreadCtrl(VDEC_THREAD_PARAM_S* p, HI_S32 ctrl) {
    VDEC_StoreThreadCtrl(p, ctrl);
    VDEC_WakeThread(p);
}

// Where the decoders take their buffers from (VB_SOURCE_E); 1 module pools.
extern HI_S32 g_enVdecVBSource;
// Per channel, the user pools of buffer source 3 (-1: none).
extern VB_POOL g_ahPicVbPool[VDEC_MAX_USER_POOL_CHN];
extern VB_POOL g_ahTmvVbPool[VDEC_MAX_USER_POOL_CHN];

// Buffer sizes.
HI_U32 VDEC_GetPicBufferSize(PAYLOAD_TYPE_E enType, HI_U32 u32Width, HI_U32 u32Height,
                             PIXEL_FORMAT_E enPixelFormat, DATA_BITWIDTH_E enBitWidth);
HI_U32 VDEC_GetTmvBufferSize(PAYLOAD_TYPE_E enType, HI_U32 u32Width, HI_U32 u32Height);

// Pools and channels.
HI_S32 SAMPLE_COMM_VDEC_InitVBPool(HI_U32 ChnNum, SAMPLE_VDEC_ATTR_S* pastSampleVdec);
HI_VOID SAMPLE_COMM_VDEC_ExitVBPool(HI_VOID);
HI_S32 SAMPLE_COMM_VDEC_Start(HI_S32 s32ChnNum, SAMPLE_VDEC_ATTR_S* pastSampleVdec);
HI_S32 SAMPLE_COMM_VDEC_Stop(HI_S32 s32ChnNum);

// Stream-sending threads and the console.
HI_VOID SAMPLE_COMM_VDEC_StartSendStream(HI_S32 s32ChnNum, VDEC_THREAD_PARAM_S* pstVdecSend,
                                         pthread_t* pVdecThread);
HI_VOID SAMPLE_COMM_VDEC_StopSendStream(HI_S32 s32ChnNum, VDEC_THREAD_PARAM_S* pstVdecSend, pthread_t* pVdecThread);
HI_VOID* SAMPLE_COMM_VDEC_SendStream(HI_VOID* pArgs);
HI_VOID SAMPLE_COMM_VDEC_CmdCtrl(HI_S32 s32ChnNum, VDEC_THREAD_PARAM_S* pstVdecSend, pthread_t* pVdecThread);

// Picture-getting threads and picture files.
HI_VOID SAMPLE_COMM_VDEC_StartGetPic(HI_S32 s32ChnNum, VDEC_THREAD_PARAM_S* pstVdecGet, pthread_t* pVdecThread);
HI_VOID SAMPLE_COMM_VDEC_StopGetPic(HI_S32 s32ChnNum, VDEC_THREAD_PARAM_S* pstVdecGet, pthread_t* pVdecThread);
HI_VOID* SAMPLE_COMM_VDEC_GetPic(HI_VOID* pArgs);
HI_VOID SAMPLE_COMM_VDEC_SaveYUVFile_Linear8Bit(FILE* pfd, VIDEO_FRAME_S* pVBuf);
HI_VOID SAMPLE_COMM_VDEC_SaveRGBFile(FILE* pfd, VIDEO_FRAME_S* pVBuf);
