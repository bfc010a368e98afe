/* VI unit: video input devices, pipes and channels. */
#ifndef HI_VI_H
#define HI_VI_H

#include "hi_errors.h"
#include "hi_types.h"
#include "hi_video.h"

#define VI_MAX_DEV_NUM 8
/* Sizes the pipe list of a device binding. It does not bound pipe numbers in general: the mode
   table in hi_sys.h has VI_MAX_PIPE_NUM, ten, entries. */
#define VI_MAX_PHY_PIPE_NUM 8   /* pipes one device can feed */
#define VI_MAX_CHN_NUM 9        /* channel 0 physical, 1-8 extension */
#define VI_MAX_AD_CHN_NUM 4
#define VI_COMPONENT_MASK_NUM 2
#define VI_CMP_PARAM_SIZE 176

/* WDR (wide dynamic range) working modes. */
typedef enum {
    /* The codes from 3 on run in groups of three per exposure ratio, in the order line, frame,
       full-rate frame: 3 to 5 for 2To1, 6 to 8 for 3To1, 9 to 11 for 4To1. */
    WDR_MODE_NONE = 0,
    WDR_MODE_BUILT_IN = 1,
    WDR_MODE_QUDRA = 2,
    WDR_MODE_2To1_LINE = 3,
    WDR_MODE_2To1_FRAME = 4,
    WDR_MODE_2To1_FRAME_FULL_RATE = 5,
    WDR_MODE_3To1_LINE = 6,
    WDR_MODE_3To1_FRAME = 7,
    WDR_MODE_3To1_FRAME_FULL_RATE = 8,
    WDR_MODE_4To1_LINE = 9,
    WDR_MODE_4To1_FRAME = 10,
    WDR_MODE_4To1_FRAME_FULL_RATE = 11,
    WDR_MODE_BUTT
} WDR_MODE_E;

/* ---- device attributes: 36 words ----------------------------------------- */
typedef enum {
    VI_MODE_BT656 = 0,
    VI_MODE_BT601 = 1,
    VI_MODE_DIGITAL_CAMERA = 2,
    VI_MODE_BT1120_STANDARD = 3,
    VI_MODE_BT1120_INTERLEAVED = 4,
    VI_MODE_MIPI = 5,
    VI_MODE_MIPI_YUV420_NORMAL = 6,
    VI_MODE_MIPI_YUV420_LEGACY = 7,
    VI_MODE_MIPI_YUV422 = 8,
    VI_MODE_LVDS = 9,
    VI_MODE_HISPI = 10,
    VI_MODE_SLVS = 11,
    VI_MODE_BUTT
} VI_INTF_MODE_E;

/* Values are positions, not multiplex factors: 1Multiplex is 0, 2Multiplex is 1 and 4Multiplex is
   2, so a factor must be mapped and not cast. */
typedef enum { VI_WORK_MODE_1Multiplex = 0, VI_WORK_MODE_2Multiplex, VI_WORK_MODE_4Multiplex, VI_WORK_MODE_BUTT } VI_WORK_MODE_E;
typedef enum { VI_SCAN_INTERLACED = 0, VI_SCAN_PROGRESSIVE = 1, VI_SCAN_BUTT } VI_SCAN_MODE_E;
/* Only the first value is written out and the rest count up from it to YVYU at 5; a new entry
   placed before the end would renumber those after it. */
typedef enum { VI_DATA_SEQ_VUVU = 0, VI_DATA_SEQ_UVUV, VI_DATA_SEQ_UYVY, VI_DATA_SEQ_VYUY, VI_DATA_SEQ_YUYV, VI_DATA_SEQ_YVYU, VI_DATA_SEQ_BUTT } VI_DATA_SEQ_E;
/* The sync enums from here to VI_VSYNC_VALID_NEG_E have no end marker, so a range check has to
   name their last value, 1. */
typedef enum { VI_VSYNC_FIELD = 0, VI_VSYNC_PULSE = 1 } VI_VSYNC_E;
typedef enum { VI_VSYNC_NEG_HIGH = 0, VI_VSYNC_NEG_LOW = 1 } VI_VSYNC_NEG_E;
typedef enum { VI_HSYNC_VALID_SINGNAL = 0, VI_HSYNC_PULSE = 1 } VI_HSYNC_E;
typedef enum { VI_HSYNC_NEG_HIGH = 0, VI_HSYNC_NEG_LOW = 1 } VI_HSYNC_NEG_E;
/* The numbering is the reverse of VI_HSYNC_E: here the pulse is 0 and the valid signal 1, there
   the valid signal is 0 and the pulse 1. A value cannot be carried from one to the other. */
typedef enum { VI_VSYNC_NORM_PULSE = 0, VI_VSYNC_VALID_SINGAL = 1 } VI_VSYNC_VALID_E;
typedef enum { VI_VSYNC_VALID_NEG_HIGH = 0, VI_VSYNC_VALID_NEG_LOW = 1 } VI_VSYNC_VALID_NEG_E;
typedef enum { VI_DATA_TYPE_YUV = 0, VI_DATA_TYPE_RGB = 1, VI_DATA_TYPE_BUTT } VI_DATA_TYPE_E;
typedef enum { VI_REPHASE_MODE_NONE = 0, VI_REPHASE_MODE_SKIP_1_2, VI_REPHASE_MODE_BUTT } VI_REPHASE_MODE_E;
typedef enum { DATA_RATE_X1 = 0, DATA_RATE_X2 = 1, DATA_RATE_BUTT } DATA_RATE_E;

typedef struct {
    HI_U32 u32HsyncHfb;  /* horizontal front porch */
    HI_U32 u32HsyncAct;  /* active width */
    HI_U32 u32HsyncHbb;  /* horizontal back porch */
    HI_U32 u32VsyncVfb;
    HI_U32 u32VsyncVact;
    HI_U32 u32VsyncVbb;
    /* These three repeat the vertical front porch, active height and back porch for the second
       field; the horizontal values above exist once and have no second set. */
    HI_U32 u32VsyncVbfb; /* second field */
    HI_U32 u32VsyncVbact;
    HI_U32 u32VsyncVbbb;
} VI_TIMING_BLANK_S;

typedef struct {
    VI_VSYNC_E enVsync;
    VI_VSYNC_NEG_E enVsyncNeg;
    VI_HSYNC_E enHsync;
    VI_HSYNC_NEG_E enHsyncNeg;
    VI_VSYNC_VALID_E enVsyncValid;
    VI_VSYNC_VALID_NEG_E enVsyncValidNeg;
    /* Nine words at the end of the record, after six one-word signal settings, which makes
       VI_SYNC_CFG_S 15 words. */
    VI_TIMING_BLANK_S stTimingBlank;
} VI_SYNC_CFG_S;

typedef struct {
    SIZE_S stBasSize;
} VI_BAS_SCALE_ATTR_S;

typedef struct {
    VI_REPHASE_MODE_E enHRephaseMode;
    VI_REPHASE_MODE_E enVRephaseMode;
} VI_BAS_REPHASE_ATTR_S;

typedef struct {
    VI_BAS_SCALE_ATTR_S stSacleAttr;
    VI_BAS_REPHASE_ATTR_S stRephaseAttr;
} VI_BAS_ATTR_S;

typedef struct {
    WDR_MODE_E enWDRMode;
    HI_U32 u32CacheLine;
} VI_WDR_ATTR_S;

/* The fields must add up to 36 words: 10 up to enDataSeq, 15 for the sync settings, 2 for the
   input type and data reversal, 2 for stSize, 4 for stBasAttr, 2 for stWDRAttr and 1 for the data
   rate. Inserting, widening or removing a field breaks the size check below; swapping two words
   does not, so order needs care by hand. */
typedef struct {
    VI_INTF_MODE_E enIntfMode;
    VI_WORK_MODE_E enWorkMode;
    HI_U32 au32ComponentMask[VI_COMPONENT_MASK_NUM];
    VI_SCAN_MODE_E enScanMode;
    HI_S32 as32AdChnId[VI_MAX_AD_CHN_NUM];
    VI_DATA_SEQ_E enDataSeq;
    VI_SYNC_CFG_S stSynCfg;
    VI_DATA_TYPE_E enInputDataType;
    HI_BOOL bDataReverse;
    SIZE_S stSize;
    VI_BAS_ATTR_S stBasAttr;
    VI_WDR_ATTR_S stWDRAttr;
    DATA_RATE_E enDataRate;
} VI_DEV_ATTR_S;

/* ---- device-to-pipe binding ------------------------------------------------ */
typedef struct {
    /* Count of pipes in PipeId; the array keeps its full eight entries whatever the count is, so
       it must not exceed VI_MAX_PHY_PIPE_NUM. */
    HI_U32 u32Num;
    VI_PIPE PipeId[VI_MAX_PHY_PIPE_NUM];
} VI_DEV_BIND_PIPE_S;

/* ---- pipe attributes: 17 words --------------------------------------------- */
typedef enum { VI_PIPE_BYPASS_NONE = 0, VI_PIPE_BYPASS_FE, VI_PIPE_BYPASS_BE, VI_PIPE_BYPASS_BUTT } VI_PIPE_BYPASS_MODE_E;
typedef enum { VI_NR_REF_FROM_RFR = 0, VI_NR_REF_FROM_CHN0, VI_NR_REF_FROM_BUTT } VI_NR_REF_SOURCE_E;

typedef struct {
    PIXEL_FORMAT_E enPixFmt;
    DATA_BITWIDTH_E enBitWidth;
    VI_NR_REF_SOURCE_E enNrRefSource;
    COMPRESS_MODE_E enCompressMode;
} VI_NR_ATTR_S;

typedef struct {
    /* An enum of its own, separate from the bIspBypass flag below; setting one leaves the other as
       it was. */
    VI_PIPE_BYPASS_MODE_E enPipeBypassMode;
    HI_BOOL bYuvSkip;
    HI_BOOL bIspBypass;
    HI_U32 u32MaxW;
    HI_U32 u32MaxH;
    PIXEL_FORMAT_E enPixFmt;
    COMPRESS_MODE_E enCompressMode;
    DATA_BITWIDTH_E enBitWidth;
    HI_BOOL bNrEn;
    /* Present even when bNrEn is false, so the fields after it stay at the same offsets. It
       carries its own pixel format, bit width and compression, apart from those of the pipe above. */
    VI_NR_ATTR_S stNrAttr;
    HI_BOOL bSharpenEn;
    FRAME_RATE_CTRL_S stFrameRate;
    HI_BOOL bDiscardProPic;
} VI_PIPE_ATTR_S;

/* ---- channel attributes: 11 words ------------------------------------------ */
typedef struct {
    SIZE_S stSize;
    PIXEL_FORMAT_E enPixelFormat;
    DYNAMIC_RANGE_E enDynamicRange;
    VIDEO_FORMAT_E enVideoFormat;
    COMPRESS_MODE_E enCompressMode;
    HI_BOOL bMirror;
    HI_BOOL bFlip;
    HI_U32 u32Depth;
    FRAME_RATE_CTRL_S stFrameRate;
} VI_CHN_ATTR_S;

/* ---- compression parameters of a pipe's raw frames -------------------------- */
typedef struct {
    /* Single bytes need no padding, so the structure is exactly as long as the array. */
    HI_U8 au8CmpParam[VI_CMP_PARAM_SIZE];
} VI_CMP_PARAM_S;

#define HI_ERR_VI_INVALID_DEVID HI_DEF_ERR(HI_ID_VI, HI_ERRNO_INVALID_DEVID)
/* Expands to the same value as HI_ERR_VI_INVALID_DEVID. A caller can tell the two apart only by
   the call that failed, and a switch cannot have a case for both. */
#define HI_ERR_VI_INVALID_PIPEID HI_DEF_ERR(HI_ID_VI, HI_ERRNO_INVALID_DEVID)
#define HI_ERR_VI_INVALID_CHNID HI_DEF_ERR(HI_ID_VI, HI_ERRNO_INVALID_CHNID)
#define HI_ERR_VI_INVALID_PARA HI_DEF_ERR(HI_ID_VI, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_VI_EXIST HI_DEF_ERR(HI_ID_VI, HI_ERRNO_EXIST)
#define HI_ERR_VI_UNEXIST HI_DEF_ERR(HI_ID_VI, HI_ERRNO_UNEXIST)
#define HI_ERR_VI_INVALID_NULL_PTR HI_DEF_ERR(HI_ID_VI, HI_ERRNO_NULL_PTR)
#define HI_ERR_VI_FAILED_NOTCONFIG HI_DEF_ERR(HI_ID_VI, HI_ERRNO_NOT_CONFIG)
#define HI_ERR_VI_NOT_SUPPORT HI_DEF_ERR(HI_ID_VI, HI_ERRNO_NOT_SUPPORT)
#define HI_ERR_VI_NOT_PERM HI_DEF_ERR(HI_ID_VI, HI_ERRNO_NOT_PERM)
#define HI_ERR_VI_NOMEM HI_DEF_ERR(HI_ID_VI, HI_ERRNO_NOMEM)
#define HI_ERR_VI_BUF_EMPTY HI_DEF_ERR(HI_ID_VI, HI_ERRNO_BUF_EMPTY)
#define HI_ERR_VI_SYS_NOTREADY HI_DEF_ERR(HI_ID_VI, HI_ERRNO_NOT_READY)
#define HI_ERR_VI_BUSY HI_DEF_ERR(HI_ID_VI, HI_ERRNO_BUSY)
#define HI_ERR_VI_TIMEOUT HI_DEF_ERR(HI_ID_VI, HI_ERRNO_TIMEOUT)

#ifdef __cplusplus
/* The checks sit in the C++ branch, so a C source including this header does not run them. They
   pin total sizes in 4-byte words, here 144 bytes. */
static_assert(sizeof(VI_DEV_ATTR_S) == 36 * 4, "VI_DEV_ATTR_S is 36 words");
static_assert(sizeof(VI_PIPE_ATTR_S) == 17 * 4, "VI_PIPE_ATTR_S is 17 words");
/* Size 2, four format words, mirror, flip and depth 3, frame rate 2: 11 words, 44 bytes. */
static_assert(sizeof(VI_CHN_ATTR_S) == 11 * 4, "VI_CHN_ATTR_S is 11 words");
static_assert(sizeof(VI_DEV_BIND_PIPE_S) == 9 * 4, "VI_DEV_BIND_PIPE_S is a count and eight pipes");
static_assert(sizeof(VI_CMP_PARAM_S) == 176, "VI_CMP_PARAM_S is 176 bytes");
extern "C" {
#endif

HI_S32 HI_MPI_VI_SetDevAttr(VI_DEV ViDev, const VI_DEV_ATTR_S* pstDevAttr);
HI_S32 HI_MPI_VI_GetDevAttr(VI_DEV ViDev, VI_DEV_ATTR_S* pstDevAttr);
HI_S32 HI_MPI_VI_EnableDev(VI_DEV ViDev);
HI_S32 HI_MPI_VI_DisableDev(VI_DEV ViDev);

HI_S32 HI_MPI_VI_SetDevBindPipe(VI_DEV ViDev, const VI_DEV_BIND_PIPE_S* pstDevBindPipe);
HI_S32 HI_MPI_VI_GetDevBindPipe(VI_DEV ViDev, VI_DEV_BIND_PIPE_S* pstDevBindPipe);

/* The caller picks the pipe number; the return value is a status and not a handle. */
HI_S32 HI_MPI_VI_CreatePipe(VI_PIPE ViPipe, const VI_PIPE_ATTR_S* pstPipeAttr);
HI_S32 HI_MPI_VI_DestroyPipe(VI_PIPE ViPipe);
HI_S32 HI_MPI_VI_GetPipeAttr(VI_PIPE ViPipe, VI_PIPE_ATTR_S* pstPipeAttr);
HI_S32 HI_MPI_VI_StartPipe(VI_PIPE ViPipe);
HI_S32 HI_MPI_VI_StopPipe(VI_PIPE ViPipe);

/* Raw frames of a pipe: waits up to s32MilliSec (-1 for ever, 0 not at all).
 * Every frame taken must be given back. */
HI_S32 HI_MPI_VI_GetPipeFrame(VI_PIPE ViPipe, VIDEO_FRAME_INFO_S* pstVideoFrame, HI_S32 s32MilliSec);
/* Takes the frame record that GetPipeFrame filled in, so keep it unchanged until the frame is
   given back, also on error paths. */
HI_S32 HI_MPI_VI_ReleasePipeFrame(VI_PIPE ViPipe, const VIDEO_FRAME_INFO_S* pstVideoFrame);
/* Asked for by pipe alone, without naming a frame. */
HI_S32 HI_MPI_VI_GetPipeCmpParam(VI_PIPE ViPipe, VI_CMP_PARAM_S* pCmpParam);

/* A channel is addressed by pipe and channel together, as the numbers 0 to 8 are counted within a
   pipe. */
HI_S32 HI_MPI_VI_SetChnAttr(VI_PIPE ViPipe, VI_CHN ViChn, const VI_CHN_ATTR_S* pstChnAttr);
HI_S32 HI_MPI_VI_GetChnAttr(VI_PIPE ViPipe, VI_CHN ViChn, VI_CHN_ATTR_S* pstChnAttr);
HI_S32 HI_MPI_VI_EnableChn(VI_PIPE ViPipe, VI_CHN ViChn);
HI_S32 HI_MPI_VI_DisableChn(VI_PIPE ViPipe, VI_CHN ViChn);

#ifdef __cplusplus
}
#endif

#endif
