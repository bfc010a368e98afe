/* VENC unit: encoder channels, encoded streams, pictures sent by the user. */
#ifndef HI_VENC_H
#define HI_VENC_H

#include "hi_errors.h"
#include "hi_types.h"
#include "hi_video.h"

#define VENC_MAX_CHN_NUM 128
#define VENC_MIN_PIC_WIDTH 32
#define VENC_MIN_PIC_HEIGHT 32
#define VENC_MAX_PIC_WIDTH 8192
#define VENC_MAX_PIC_HEIGHT 8192
#define VENC_MAX_STREAM_BUF_NUM 3 /* a channel's stream memory is up to three buffers */
#define VENC_MAX_PACK_INFO_NUM 8

/* Profiles: H.264 0 baseline, 1 main, 2 high; H.265 0 main; the others 0. */
#define VENC_H264_PROFILE_BASELINE 0
#define VENC_H264_PROFILE_MAIN 1
#define VENC_H264_PROFILE_HIGH 2
#define VENC_H265_PROFILE_MAIN 0

/* ------------------------------------------------------------------ GOP --- */

typedef enum {
    VENC_GOPMODE_NORMALP = 0,   /* I then P pictures */
    VENC_GOPMODE_DUALP = 1,     /* P pictures with a special P every few */
    VENC_GOPMODE_SMARTP = 2,    /* long-term background pictures */
    VENC_GOPMODE_ADVSMARTP = 3, /* smart P with virtual I pictures (H.265 only) */
    VENC_GOPMODE_BIPREDB = 4,   /* B pictures between the P pictures */
    VENC_GOPMODE_BUTT
} VENC_GOP_MODE_E;

typedef struct {
    HI_S32 s32IPQpDelta;
} VENC_GOP_NORMALP_S;

typedef struct {
    HI_U32 u32SPInterval;
    HI_S32 s32SPQpDelta;
    HI_S32 s32IPQpDelta;
} VENC_GOP_DUALP_S;

typedef struct {
    HI_U32 u32BgInterval;
    HI_S32 s32BgQpDelta;
    HI_S32 s32ViQpDelta;
} VENC_GOP_SMARTP_S;

typedef struct {
    HI_U32 u32BgInterval;
    HI_S32 s32BgQpDelta;
    HI_S32 s32ViQpDelta;
} VENC_GOP_ADVSMARTP_S;

typedef struct {
    HI_U32 u32BFrmNum; /* B pictures between two P pictures */
    HI_S32 s32BQpDelta;
    HI_S32 s32IPQpDelta;
} VENC_GOP_BIPREDB_S;

/* GOP mode and three mode parameters: four 32-bit words. */
typedef struct {
    VENC_GOP_MODE_E enGopMode;
    union {
        VENC_GOP_NORMALP_S stNormalP;
        VENC_GOP_DUALP_S stDualP;
        VENC_GOP_SMARTP_S stSmartP;
        VENC_GOP_ADVSMARTP_S stAdvSmartP;
        VENC_GOP_BIPREDB_S stBipredB;
    };
} VENC_GOP_ATTR_S;

/* --------------------------------------------------------- rate control --- */

/* Rate-control mode codes; each payload has its own. 0: no rate control
 * (JPEG and ProRes). */
typedef enum {
    VENC_RC_MODE_NONE = 0,
    VENC_RC_MODE_H264CBR = 1,
    VENC_RC_MODE_H264VBR = 2,
    VENC_RC_MODE_H264AVBR = 3,
    VENC_RC_MODE_H264FIXQP = 6,
    VENC_RC_MODE_H264QPMAP = 7,
    VENC_RC_MODE_MJPEGCBR = 8,
    VENC_RC_MODE_MJPEGVBR = 9,
    VENC_RC_MODE_MJPEGFIXQP = 10,
    VENC_RC_MODE_H265CBR = 11,
    VENC_RC_MODE_H265VBR = 12,
    VENC_RC_MODE_H265AVBR = 13,
    VENC_RC_MODE_H265FIXQP = 16,
    VENC_RC_MODE_H265QPMAP = 17,
    VENC_RC_MODE_BUTT
} VENC_RC_MODE_E;

/* Bit rates in kbit/s; frame rates in pictures per second; the statistics
 * time in seconds. */
typedef struct {
    HI_U32 u32Gop;
    HI_U32 u32StatTime;
    HI_U32 u32SrcFrameRate;
    HI_U32 fr32DstFrameRate;
    HI_U32 u32BitRate;
} VENC_H264_CBR_S;

typedef struct {
    HI_U32 u32Gop;
    HI_U32 u32StatTime;
    HI_U32 u32SrcFrameRate;
    HI_U32 fr32DstFrameRate;
    HI_U32 u32MaxBitRate;
} VENC_H264_VBR_S;

typedef VENC_H264_VBR_S VENC_H264_AVBR_S;

typedef struct {
    HI_U32 u32Gop;
    HI_U32 u32SrcFrameRate;
    HI_U32 fr32DstFrameRate;
    HI_U32 u32IQp;
    HI_U32 u32PQp;
    HI_U32 u32BQp;
} VENC_H264_FIXQP_S;

typedef struct {
    HI_U32 u32Gop;
    HI_U32 u32StatTime;
    HI_U32 u32SrcFrameRate;
    HI_U32 fr32DstFrameRate;
} VENC_H264_QPMAP_S;

typedef VENC_H264_CBR_S VENC_H265_CBR_S;
typedef VENC_H264_VBR_S VENC_H265_VBR_S;
typedef VENC_H264_VBR_S VENC_H265_AVBR_S;
typedef VENC_H264_FIXQP_S VENC_H265_FIXQP_S;

/* How an H.265 QP map's values are applied to the coding units. */
typedef enum {
    VENC_RC_QPMAP_MODE_MEANQP = 0,
    VENC_RC_QPMAP_MODE_MINQP = 1,
    VENC_RC_QPMAP_MODE_MAXQP = 2,
    VENC_RC_QPMAP_MODE_BUTT
} VENC_RC_QPMAP_MODE_E;

typedef struct {
    HI_U32 u32Gop;
    HI_U32 u32StatTime;
    HI_U32 u32SrcFrameRate;
    HI_U32 fr32DstFrameRate;
    VENC_RC_QPMAP_MODE_E enQpMapMode;
} VENC_H265_QPMAP_S;

typedef struct {
    HI_U32 u32StatTime;
    HI_U32 u32SrcFrameRate;
    HI_U32 fr32DstFrameRate;
    HI_U32 u32BitRate;
} VENC_MJPEG_CBR_S;

typedef struct {
    HI_U32 u32StatTime;
    HI_U32 u32SrcFrameRate;
    HI_U32 fr32DstFrameRate;
    HI_U32 u32MaxBitRate;
} VENC_MJPEG_VBR_S;

typedef struct {
    HI_U32 u32SrcFrameRate;
    HI_U32 fr32DstFrameRate;
    HI_U32 u32Qfactor; /* 1-99 */
} VENC_MJPEG_FIXQP_S;

typedef struct {
    VENC_RC_MODE_E enRcMode;
    union {
        VENC_H264_CBR_S stH264Cbr;
        VENC_H264_VBR_S stH264Vbr;
        VENC_H264_AVBR_S stH264AVbr;
        VENC_H264_FIXQP_S stH264FixQp;
        VENC_H264_QPMAP_S stH264QpMap;
        VENC_MJPEG_CBR_S stMjpegCbr;
        VENC_MJPEG_VBR_S stMjpegVbr;
        VENC_MJPEG_FIXQP_S stMjpegFixQp;
        VENC_H265_CBR_S stH265Cbr;
        VENC_H265_VBR_S stH265Vbr;
        VENC_H265_AVBR_S stH265AVbr;
        VENC_H265_FIXQP_S stH265FixQp;
        VENC_H265_QPMAP_S stH265QpMap;
    };
} VENC_RC_ATTR_S;

/* ----------------------------------------------------- channel attributes --- */

/* H.264, H.265 and MJPEG have no settings of their own beyond the common part. */
typedef struct {
    HI_U32 u32Reserved;
} VENC_ATTR_H264_S;

typedef struct {
    HI_U32 u32Reserved;
} VENC_ATTR_H265_S;

typedef struct {
    HI_U32 u32Reserved;
} VENC_ATTR_MJPEG_S;

typedef struct {
    HI_BOOL bSupportDCF; /* the JPEG carries a thumbnail in its APP1 segment */
} VENC_ATTR_JPEG_S;

/* ProRes frame-rate codes of the frame header. */
typedef enum {
    PRORES_FR_UNKNOWN = 0,
    PRORES_FR_23_976 = 1,
    PRORES_FR_24 = 2,
    PRORES_FR_25 = 3,
    PRORES_FR_29_97 = 4,
    PRORES_FR_30 = 5,
    PRORES_FR_50 = 6,
    PRORES_FR_59_94 = 7,
    PRORES_FR_60 = 8,
    PRORES_FR_100 = 9,
    PRORES_FR_119_88 = 10,
    PRORES_FR_120 = 11,
    PRORES_FR_BUTT
} PRORES_FRAMERATE_E;

/* ProRes aspect-ratio codes of the frame header. */
typedef enum {
    PRORES_ASPECT_RATIO_UNKNOWN = 0,
    PRORES_ASPECT_RATIO_SQUARE = 1,
    PRORES_ASPECT_RATIO_4_3 = 2,
    PRORES_ASPECT_RATIO_16_9 = 3,
    PRORES_ASPECT_RATIO_BUTT
} PRORES_ASPECT_RATIO_E;

typedef struct {
    HI_CHAR cIdentifier[4]; /* the encoder's identifier in the frame header */
    PRORES_FRAMERATE_E enFrameRateCode;
    PRORES_ASPECT_RATIO_E enAspectRatio;
} VENC_ATTR_PRORES_S;

typedef struct {
    PAYLOAD_TYPE_E enType;
    HI_U32 u32MaxPicWidth;
    HI_U32 u32MaxPicHeight;
    HI_U32 u32BufSize; /* bytes of the stream buffer */
    HI_U32 u32Profile;
    HI_BOOL bByFrame;  /* streams are taken a whole picture at a time */
    HI_U32 u32PicWidth;
    HI_U32 u32PicHeight;
    union {
        VENC_ATTR_H264_S stAttrH264e;
        VENC_ATTR_H265_S stAttrH265e;
        VENC_ATTR_MJPEG_S stAttrMjpege;
        VENC_ATTR_JPEG_S stAttrJpege;
        VENC_ATTR_PRORES_S stAttrProres;
    };
} VENC_ATTR_S;

typedef struct {
    VENC_ATTR_S stVencAttr;
    VENC_RC_ATTR_S stRcAttr;
    VENC_GOP_ATTR_S stGopAttr;
} VENC_CHN_ATTR_S;

/* --------------------------------------------------- receiving, status --- */

typedef struct {
    HI_S32 s32RecvPicNum; /* pictures to take, then stop; -1: no limit */
} VENC_RECV_PIC_PARAM_S;

typedef struct {
    HI_U32 u32LeftPics;         /* pictures taken and not yet encoded */
    HI_U32 u32LeftStreamBytes;  /* stream bytes waiting to be got */
    HI_U32 u32LeftStreamFrames; /* streams waiting to be got */
    HI_U32 u32CurPacks;         /* packs of the next stream to be got */
    HI_U32 u32LeftRecvPics;     /* pictures still to take under a count; 0 without one */
    HI_U32 u32LeftEncPics;      /* pictures still to encode under a count; 0 without one */
    HI_BOOL bJpegSnapEnd;       /* a counted run has delivered all its streams */
} VENC_CHN_STATUS_S;

/* ---------------------------------------------------------------- streams --- */

typedef enum {
    H264E_NALU_BSLICE = 0,
    H264E_NALU_PSLICE = 1,
    H264E_NALU_ISLICE = 2,
    H264E_NALU_IDRSLICE = 5,
    H264E_NALU_SEI = 6,
    H264E_NALU_SPS = 7,
    H264E_NALU_PPS = 8,
    H264E_NALU_BUTT
} H264E_NALU_TYPE_E;

typedef enum {
    H265E_NALU_BSLICE = 0,
    H265E_NALU_PSLICE = 1,
    H265E_NALU_ISLICE = 2,
    H265E_NALU_IDRSLICE = 19,
    H265E_NALU_VPS = 32,
    H265E_NALU_SPS = 33,
    H265E_NALU_PPS = 34,
    H265E_NALU_SEI = 39,
    H265E_NALU_BUTT
} H265E_NALU_TYPE_E;

typedef enum {
    JPEGE_PACK_ECS = 5,   /* entropy-coded data */
    JPEGE_PACK_APP = 6,   /* application segments */
    JPEGE_PACK_VDO = 7,
    JPEGE_PACK_PIC = 8,   /* a whole picture */
    JPEGE_PACK_DCF = 9,   /* a DCF thumbnail */
    JPEGE_PACK_DCF_PIC = 10,
    JPEGE_PACK_BUTT
} JPEGE_PACK_TYPE_E;

typedef enum {
    PRORES_PACK_PIC = 1,
    PRORES_PACK_BUTT
} PRORES_PACK_TYPE_E;

typedef union {
    H264E_NALU_TYPE_E enH264EType;
    H265E_NALU_TYPE_E enH265EType;
    JPEGE_PACK_TYPE_E enJPEGEType;
    PRORES_PACK_TYPE_E enPRORESType;
} VENC_DATA_TYPE_U;

typedef struct {
    VENC_DATA_TYPE_U u32PackType;
    HI_U32 u32PackOffset;
    HI_U32 u32PackLength;
} VENC_PACK_INFO_S;

/* One pack of a stream: for H.264 and H.265 one NAL unit with its start code,
 * for the others one whole picture. The bytes lie in the channel's stream
 * buffer and stay valid until the stream is released. */
typedef struct {
    HI_U64 u64PhyAddr;
    HI_U8* pu8Addr;
    HI_U32 u32Len;      /* bytes of the pack, the leading u32Offset ones included */
    HI_U64 u64PTS;
    HI_BOOL bFrameEnd;  /* the last pack of its picture */
    VENC_DATA_TYPE_U DataType;
    HI_U32 u32Offset;   /* leading bytes that are not payload */
    HI_U32 u32DataNum;
    VENC_PACK_INFO_S stPackInfo[VENC_MAX_PACK_INFO_NUM];
} VENC_PACK_S;

/* How a picture of the stream references others, by temporal layer. */
typedef enum {
    BASE_IDRSLICE = 0,              /* the intra picture that starts a GOP */
    BASE_PSLICE_REFTOIDR = 1,       /* base layer, references only the intra picture */
    BASE_PSLICE_REFBYBASE = 2,      /* base layer, referenced by the base layer */
    BASE_PSLICE_REFBYENHANCE = 3,   /* base layer, referenced by enhancement layers only */
    ENHANCE_PSLICE_REFBYENHANCE = 4,
    ENHANCE_PSLICE_NOTFORREF = 5,   /* referenced by no picture */
    ENHANCE_PSLICE_BUTT
} H264E_REF_TYPE_E;

typedef H264E_REF_TYPE_E H265E_REF_TYPE_E;

typedef struct {
    HI_U32 u32PicBytesNum;
    H264E_REF_TYPE_E enRefType;
    HI_U32 u32StartQp;
} VENC_STREAM_INFO_H264_S;

typedef struct {
    HI_U32 u32PicBytesNum;
    H265E_REF_TYPE_E enRefType;
    HI_U32 u32StartQp;
} VENC_STREAM_INFO_H265_S;

typedef struct {
    HI_U32 u32PicBytesNum;
    HI_U32 u32Qfactor;
} VENC_STREAM_INFO_JPEG_S;

typedef struct {
    HI_U32 u32PicBytesNum;
} VENC_STREAM_INFO_PRORES_S;

/* The caller points pstPack at an array of u32PackCount packs (at least the
 * status's u32CurPacks); the call fills them and sets u32PackCount. */
typedef struct {
    VENC_PACK_S* pstPack;
    HI_U32 u32PackCount;
    HI_U32 u32Seq; /* streams of the channel, counted from 0 */
    union {
        VENC_STREAM_INFO_H264_S stH264Info;
        VENC_STREAM_INFO_JPEG_S stJpegInfo;
        VENC_STREAM_INFO_H265_S stH265Info;
        VENC_STREAM_INFO_PRORES_S stProresInfo;
    };
} VENC_STREAM_S;

/* The channel's stream memory: up to three circular buffers. */
typedef struct {
    HI_U64 u64PhyAddr[VENC_MAX_STREAM_BUF_NUM];
    HI_VOID* pUserAddr[VENC_MAX_STREAM_BUF_NUM];
    HI_U64 u64BufSize[VENC_MAX_STREAM_BUF_NUM];
} VENC_STREAM_BUF_INFO_S;

/* ------------------------------------------------------ pictures sent in --- */

typedef enum {
    FRAME_TYPE_N = 0,      /* the encoder chooses */
    FRAME_TYPE_I = 1,      /* encode as an intra picture */
    FRAME_TYPE_P_SKIP = 2, /* repeat the previous picture */
    FRAME_TYPE_BUTT
} FRAME_TYPE_E;

/* Per-picture rate control of a picture sent by the user. The QP map holds one
 * byte per 16x16 block, rows padded to 32 bytes per 512 pixels of width; the
 * skip-weight map one byte per block group of the payload. */
typedef struct {
    HI_BOOL bQpMapValid;
    HI_BOOL bSkipWeightValid;
    HI_U32 u32BlkStartQp;
    HI_U64 u64QpMapPhyAddr;
    HI_U64 u64SkipWeightPhyAddr;
    FRAME_TYPE_E enFrameType;
} USER_RC_INFO_S;

typedef struct {
    VIDEO_FRAME_INFO_S stUserFrame;
    USER_RC_INFO_S stUserRcInfo;
} USER_FRAME_INFO_S;

/* ----------------------------------------------------------------- errors --- */

#define HI_ERR_VENC_INVALID_CHNID HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_INVALID_CHNID)
#define HI_ERR_VENC_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_VENC_EXIST HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_EXIST)
#define HI_ERR_VENC_UNEXIST HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_UNEXIST)
#define HI_ERR_VENC_NULL_PTR HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_NULL_PTR)
#define HI_ERR_VENC_NOT_SUPPORT HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_NOT_SUPPORT)
#define HI_ERR_VENC_NOT_PERM HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_NOT_PERM)
#define HI_ERR_VENC_NOMEM HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_NOMEM)
#define HI_ERR_VENC_BUF_EMPTY HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_BUF_EMPTY)
#define HI_ERR_VENC_BUF_FULL HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_BUF_FULL)
#define HI_ERR_VENC_NOT_READY HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_NOT_READY)
#define HI_ERR_VENC_BUSY HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_BUSY)
#define HI_ERR_VENC_SIZE_NOT_ENOUGH HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_SIZE_NOT_ENOUGH)
#define HI_ERR_VENC_TIMEOUT HI_DEF_ERR(HI_ID_VENC, HI_ERRNO_TIMEOUT)

#ifdef __cplusplus
static_assert(sizeof(VENC_GOP_ATTR_S) == 16, "the GOP record is four 32-bit words");
static_assert(sizeof(VENC_STREAM_BUF_INFO_S) == 72, "the stream-buffer record is nine 64-bit words");
static_assert(HI_ERR_VENC_NOT_SUPPORT == (HI_S32)0xA0088008u, "the encoder's not-supported code");
extern "C" {
#endif

/* Creation checks the attributes: payload, sizes, rate control against the
 * payload and its ranges, GOP against payload and profile. */
HI_S32 HI_MPI_VENC_CreateChn(VENC_CHN VeChn, const VENC_CHN_ATTR_S* pstChnAttr);
/* Stops receiving, ends the channel's worker and frees its stream buffer;
 * streams got and not released are lost. */
HI_S32 HI_MPI_VENC_DestroyChn(VENC_CHN VeChn);
HI_S32 HI_MPI_VENC_GetChnAttr(VENC_CHN VeChn, VENC_CHN_ATTR_S* pstChnAttr);

/* Starts taking pictures from a bound source or HI_MPI_VENC_SendFrameEx. With
 * a count, the channel stops by itself after that many pictures; a new start
 * begins a new count. */
HI_S32 HI_MPI_VENC_StartRecvFrame(VENC_CHN VeChn, const VENC_RECV_PIC_PARAM_S* pstRecvParam);
HI_S32 HI_MPI_VENC_StopRecvFrame(VENC_CHN VeChn);
HI_S32 HI_MPI_VENC_QueryStatus(VENC_CHN VeChn, VENC_CHN_STATUS_S* pstStatus);

/* A descriptor that poll/select report readable while a stream waits. It
 * belongs to the channel and is closed when the channel is destroyed. */
HI_S32 HI_MPI_VENC_GetFd(VENC_CHN VeChn);

/* Takes the oldest waiting stream. s32MilliSec: -1 waits without limit, 0 does
 * not wait. pstStream->u32PackCount must hold the array's room on entry; too
 * little room: HI_ERR_VENC_ILLEGAL_PARAM and the stream stays waiting. Nothing
 * within the time: HI_ERR_VENC_BUF_EMPTY. */
HI_S32 HI_MPI_VENC_GetStream(VENC_CHN VeChn, VENC_STREAM_S* pstStream, HI_S32 s32MilliSec);
/* Gives back a stream got earlier, oldest first; a stream that was not got
 * (or its packs changed): HI_ERR_VENC_ILLEGAL_PARAM. */
HI_S32 HI_MPI_VENC_ReleaseStream(VENC_CHN VeChn, VENC_STREAM_S* pstStream);
HI_S32 HI_MPI_VENC_GetStreamBufInfo(VENC_CHN VeChn, VENC_STREAM_BUF_INFO_S* pstStreamBufInfo);

/* Sends one picture with its rate-control information. The picture and its
 * maps are copied during the call: the caller may release them at once.
 * Refused with HI_ERR_VENC_NOT_PERM while the channel is not receiving. A full
 * input queue waits s32MilliSec (-1 without limit, 0 not at all), then
 * HI_ERR_VENC_BUF_FULL. */
HI_S32 HI_MPI_VENC_SendFrameEx(VENC_CHN VeChn, const USER_FRAME_INFO_S* pstFrame, HI_S32 s32MilliSec);

#ifdef __cplusplus
}
#endif

#endif
