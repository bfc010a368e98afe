/* VDEC unit: decoder channels, stream submission, decoded pictures. */
#ifndef HI_VDEC_H
#define HI_VDEC_H

#include "hi_errors.h"
#include "hi_types.h"
#include "hi_video.h"

#define VDEC_MAX_CHN_NUM 128
#define VDEC_MAX_REF_FRAME_NUM 16
#define VDEC_MAX_DISPLAY_FRAME_NUM 16
#define VDEC_MIN_PIC_SIZE 8
#define VDEC_MAX_PIC_SIZE 8192

/* Where the decoders take their frame and TMV buffers from. */
typedef enum {
    VB_SOURCE_COMMON = 0,  /* the decoder's own memory (as VB_SOURCE_PRIVATE) */
    VB_SOURCE_MODULE = 1,  /* the module pools of user VB_UID_VDEC */
    VB_SOURCE_PRIVATE = 2, /* the decoder's own memory */
    VB_SOURCE_USER = 3,    /* user pools attached per channel */
    VB_SOURCE_BUTT
} VB_SOURCE_E;

/* How a channel takes its stream. */
typedef enum {
    VIDEO_MODE_STREAM = 0, /* any cut of the stream */
    VIDEO_MODE_FRAME = 1,  /* whole access units, each with end-of-frame */
    VIDEO_MODE_COMPAT = 2, /* whole or partial access units */
    VIDEO_MODE_BUTT
} VIDEO_MODE_E;

typedef enum {
    VIDEO_DEC_MODE_IPB = 0, /* every picture */
    VIDEO_DEC_MODE_IP = 1,  /* B pictures are skipped */
    VIDEO_DEC_MODE_I = 2,   /* only intra pictures */
    VIDEO_DEC_MODE_BUTT
} VIDEO_DEC_MODE_E;

typedef enum {
    VIDEO_OUTPUT_ORDER_DISP = 0, /* display order */
    VIDEO_OUTPUT_ORDER_DEC = 1,  /* decode order, without reordering delay */
    VIDEO_OUTPUT_ORDER_BUTT
} VIDEO_OUTPUT_ORDER_E;

typedef struct {
    HI_U32 u32RefFrameNum;
    HI_BOOL bTemporalMvpEnable;
    HI_U32 u32TmvBufSize; /* bytes of one TMV buffer */
} VDEC_ATTR_VIDEO_S;

/* Channel attributes, fixed from creation to destruction. */
typedef struct {
    PAYLOAD_TYPE_E enType;
    VIDEO_MODE_E enMode;
    HI_U32 u32PicWidth;
    HI_U32 u32PicHeight;
    HI_U32 u32StreamBufSize; /* bytes of stream the channel queues */
    HI_U32 u32FrameBufSize;  /* bytes of one frame buffer */
    HI_U32 u32FrameBufCnt;
    union {
        VDEC_ATTR_VIDEO_S stVdecVideoAttr; /* H.264, H.265 */
    };
} VDEC_CHN_ATTR_S;

typedef struct {
    HI_S32 s32IntraErrThr;
    HI_S32 s32InterErrThr;
} VDEC_ERR_THRESHOLD_S;

typedef struct {
    VIDEO_DEC_MODE_E enDecMode;
    VIDEO_OUTPUT_ORDER_E enOutputOrder;
    COMPRESS_MODE_E enCompressMode;
    VIDEO_FORMAT_E enVideoFormat;
    VDEC_ERR_THRESHOLD_S stErrThreshold;
} VDEC_VIDEO_PARAM_S;

typedef struct {
    PIXEL_FORMAT_E enPixelFormat; /* format of the decoded pictures */
    HI_U32 u32Alpha;              /* alpha of the formats that carry one */
} VDEC_PICTURE_PARAM_S;

/* Channel parameters, changeable while the channel exists. */
typedef struct {
    PAYLOAD_TYPE_E enType;
    HI_U32 u32DisplayFrameNum;
    union {
        VDEC_VIDEO_PARAM_S stVdecVideoParam;     /* H.264, H.265 */
        VDEC_PICTURE_PARAM_S stVdecPictureParam; /* JPEG, MJPEG */
    };
} VDEC_CHN_PARAM_S;

typedef struct {
    HI_U32 u32MaxPicWidth;
    HI_U32 u32MaxPicHeight;
    HI_U32 u32MaxSliceNum;
} VDEC_VIDEO_MOD_PARAM_S;

typedef struct {
    HI_U32 u32MaxPicWidth;
    HI_U32 u32MaxPicHeight;
    HI_BOOL bSupportProgressive;
} VDEC_PICTURE_MOD_PARAM_S;

/* Module parameters; settable only while no channel exists. */
typedef struct {
    VB_SOURCE_E enVdecVBSource;
    HI_U32 u32MiniBufMode;
    HI_U32 u32ParallelMode;
    VDEC_VIDEO_MOD_PARAM_S stVideoModParam;
    VDEC_PICTURE_MOD_PARAM_S stPictureModParam;
} VDEC_MOD_PARAM_S;

/* One packet of stream. The decoder copies the bytes: the caller may reuse
 * them as soon as the call returns. */
typedef struct {
    HI_U32 u32Len;
    HI_U64 u64PTS;
    HI_BOOL bEndOfFrame;
    HI_BOOL bEndOfStream; /* decode everything queued, then flush the decoder */
    HI_BOOL bDisplay;
    HI_U8* pu8Addr;
} VDEC_STREAM_S;

/* Decode errors, counted since the channel was created. */
typedef struct {
    HI_S32 s32FormatErr;        /* stream the decoder could not parse */
    HI_S32 s32PicSizeErrSet;    /* pictures larger than the channel */
    HI_S32 s32StreamUnsprt;     /* stream features the decoder lacks */
    HI_S32 s32PackErr;          /* packets of a malformed shape */
    HI_S32 s32PrtclNumErrSet;   /* more slices or parameter sets than allowed */
    HI_S32 s32RefErrSet;        /* more reference frames than the channel has */
    HI_S32 s32PicBufSizeErrSet; /* pictures larger than a frame buffer */
} VDEC_DECODE_ERROR_S;

typedef struct {
    PAYLOAD_TYPE_E enType;
    HI_U32 u32LeftStreamBytes;  /* stream queued, not decoded yet */
    HI_U32 u32LeftStreamFrames; /* packets queued, not decoded yet */
    HI_U32 u32LeftPics;         /* pictures waiting to be taken */
    HI_BOOL bStartRecvStream;
    HI_U32 u32RecvStreamFrames;   /* packets accepted */
    HI_U32 u32DecodeStreamFrames; /* pictures decoded */
    VDEC_DECODE_ERROR_S stVdecDecErr;
} VDEC_CHN_STATUS_S;

/* User pools of a channel (VB_SOURCE_USER). */
typedef struct {
    VB_POOL hPicVbPool;
    VB_POOL hTmvVbPool;
} VDEC_CHN_POOL_S;

#define HI_ERR_VDEC_INVALID_CHNID HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_INVALID_CHNID)
#define HI_ERR_VDEC_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_VDEC_EXIST HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_EXIST)
#define HI_ERR_VDEC_UNEXIST HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_UNEXIST)
#define HI_ERR_VDEC_NULL_PTR HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_NULL_PTR)
#define HI_ERR_VDEC_NOT_SUPPORT HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_NOT_SUPPORT)
#define HI_ERR_VDEC_NOT_PERM HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_NOT_PERM)
#define HI_ERR_VDEC_NOMEM HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_NOMEM)
#define HI_ERR_VDEC_BUF_EMPTY HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_BUF_EMPTY)
#define HI_ERR_VDEC_BUF_FULL HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_BUF_FULL)
#define HI_ERR_VDEC_NOT_READY HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_NOT_READY)
#define HI_ERR_VDEC_SIZE_NOT_ENOUGH HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_SIZE_NOT_ENOUGH)

#ifdef __cplusplus
extern "C" {
#endif

HI_S32 HI_MPI_VDEC_SetModParam(const VDEC_MOD_PARAM_S* pstModParam);
HI_S32 HI_MPI_VDEC_GetModParam(VDEC_MOD_PARAM_S* pstModParam);

/* Creating a channel reserves its frame buffers and TMV buffers from the
 * module pools (VB_SOURCE_MODULE); with VB_SOURCE_USER they are reserved when
 * the pools are attached. */
HI_S32 HI_MPI_VDEC_CreateChn(VDEC_CHN VdChn, const VDEC_CHN_ATTR_S* pstAttr);
HI_S32 HI_MPI_VDEC_DestroyChn(VDEC_CHN VdChn);
HI_S32 HI_MPI_VDEC_GetChnAttr(VDEC_CHN VdChn, VDEC_CHN_ATTR_S* pstAttr);
HI_S32 HI_MPI_VDEC_SetChnParam(VDEC_CHN VdChn, const VDEC_CHN_PARAM_S* pstParam);
HI_S32 HI_MPI_VDEC_GetChnParam(VDEC_CHN VdChn, VDEC_CHN_PARAM_S* pstParam);
HI_S32 HI_MPI_VDEC_AttachVbPool(VDEC_CHN VdChn, const VDEC_CHN_POOL_S* pstPool);
HI_S32 HI_MPI_VDEC_DetachVbPool(VDEC_CHN VdChn);

HI_S32 HI_MPI_VDEC_StartRecvStream(VDEC_CHN VdChn);
/* Stops taking stream; what was queued is still decoded. Stopping a stopped
 * channel succeeds. A sender waiting for room is woken and refused. */
HI_S32 HI_MPI_VDEC_StopRecvStream(VDEC_CHN VdChn);
HI_S32 HI_MPI_VDEC_QueryStatus(VDEC_CHN VdChn, VDEC_CHN_STATUS_S* pstStatus);

/* Time-out in ms: 0 does not wait, -1 waits without limit. A packet larger
 * than the channel's stream buffer can never fit: HI_ERR_VDEC_SIZE_NOT_ENOUGH.
 * A full queue: HI_ERR_VDEC_BUF_FULL (try again). */
HI_S32 HI_MPI_VDEC_SendStream(VDEC_CHN VdChn, const VDEC_STREAM_S* pstStream, HI_S32 s32MilliSec);

/* Pictures of a channel that is not bound to a sink wait in its frame buffers
 * until they are taken; each taken picture is given back with ReleaseFrame. */
HI_S32 HI_MPI_VDEC_GetFrame(VDEC_CHN VdChn, VIDEO_FRAME_INFO_S* pstFrameInfo, HI_S32 s32MilliSec);
HI_S32 HI_MPI_VDEC_ReleaseFrame(VDEC_CHN VdChn, const VIDEO_FRAME_INFO_S* pstFrameInfo);

#ifdef __cplusplus
}
#endif

#endif
