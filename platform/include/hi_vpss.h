/* VPSS unit: groups that take one source's pictures and channels that hand
 * them on, scaled for where they are shown. */
#ifndef HI_VPSS_H
#define HI_VPSS_H

#include "hi_errors.h"
#include "hi_types.h"
#include "hi_video.h"

#define VPSS_MAX_GRP_NUM 256
#define VPSS_MAX_PHY_CHN_NUM 4
#define VPSS_MAX_CHN_NUM 12
#define VPSS_MAX_DEPTH 8

typedef enum { VPSS_NR_TYPE_VIDEO = 0, VPSS_NR_TYPE_SNAP = 1, VPSS_NR_TYPE_BUTT } VPSS_NR_TYPE_E;
typedef enum { NR_MOTION_MODE_NORMAL = 0, NR_MOTION_MODE_COMPENSATE = 1, NR_MOTION_MODE_BUTT } VPSS_NR_MOTION_MODE_E;

typedef struct {
    VPSS_NR_TYPE_E enNrType;
    COMPRESS_MODE_E enCompressMode;
    VPSS_NR_MOTION_MODE_E enNrMotionMode;
} VPSS_NR_ATTR_S;

typedef struct {
    HI_U32 u32MaxW;
    HI_U32 u32MaxH;
    PIXEL_FORMAT_E enPixelFormat;
    DYNAMIC_RANGE_E enDynamicRange;
    FRAME_RATE_CTRL_S stFrameRate;
    HI_BOOL bNrEn;
    VPSS_NR_ATTR_S stNrAttr;
} VPSS_GRP_ATTR_S;

/* USER: the channel's own size; AUTO: the size its receiver shows it at. */
typedef enum { VPSS_CHN_MODE_USER = 0, VPSS_CHN_MODE_AUTO = 1, VPSS_CHN_MODE_BUTT } VPSS_CHN_MODE_E;

typedef enum { ASPECT_RATIO_NONE = 0, ASPECT_RATIO_AUTO = 1, ASPECT_RATIO_MANUAL = 2, ASPECT_RATIO_BUTT } ASPECT_RATIO_E;

typedef struct {
    ASPECT_RATIO_E enMode;
    HI_U32 u32BgColor;
    RECT_S stVideoRect;
} ASPECT_RATIO_S;

typedef struct {
    VPSS_CHN_MODE_E enChnMode;
    HI_U32 u32Width;
    HI_U32 u32Height;
    VIDEO_FORMAT_E enVideoFormat;
    PIXEL_FORMAT_E enPixelFormat;
    DYNAMIC_RANGE_E enDynamicRange;
    COMPRESS_MODE_E enCompressMode;
    FRAME_RATE_CTRL_S stFrameRate;
    HI_BOOL bMirror;
    HI_BOOL bFlip;
    HI_U32 u32Depth; /* pictures kept for HI_MPI_VPSS_GetChnFrame */
    ASPECT_RATIO_S stAspectRatio;
} VPSS_CHN_ATTR_S;

#ifdef __cplusplus
static_assert(sizeof(VPSS_GRP_ATTR_S) == 40, "VPSS_GRP_ATTR_S is the platform's 40-byte record");
static_assert(sizeof(VPSS_CHN_ATTR_S) == 72, "VPSS_CHN_ATTR_S is the platform's 72-byte record");
extern "C" {
#endif

HI_S32 HI_MPI_VPSS_CreateGrp(VPSS_GRP VpssGrp, const VPSS_GRP_ATTR_S* pstGrpAttr);
HI_S32 HI_MPI_VPSS_DestroyGrp(VPSS_GRP VpssGrp);
HI_S32 HI_MPI_VPSS_StartGrp(VPSS_GRP VpssGrp);
HI_S32 HI_MPI_VPSS_StopGrp(VPSS_GRP VpssGrp);
HI_S32 HI_MPI_VPSS_GetGrpAttr(VPSS_GRP VpssGrp, VPSS_GRP_ATTR_S* pstGrpAttr);
HI_S32 HI_MPI_VPSS_SetGrpAttr(VPSS_GRP VpssGrp, const VPSS_GRP_ATTR_S* pstGrpAttr);

HI_S32 HI_MPI_VPSS_SetChnAttr(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, const VPSS_CHN_ATTR_S* pstChnAttr);
HI_S32 HI_MPI_VPSS_GetChnAttr(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, VPSS_CHN_ATTR_S* pstChnAttr);
HI_S32 HI_MPI_VPSS_EnableChn(VPSS_GRP VpssGrp, VPSS_CHN VpssChn);
HI_S32 HI_MPI_VPSS_DisableChn(VPSS_GRP VpssGrp, VPSS_CHN VpssChn);

/* A processed picture of the channel (kept while u32Depth > 0), in platform
 * memory as YVU semi-planar 4:2:0 at the channel's size; held until released.
 * s32MilliSec: -1 waits without limit, 0 does not wait. */
HI_S32 HI_MPI_VPSS_GetChnFrame(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, VIDEO_FRAME_INFO_S* pstVideoFrame,
                               HI_S32 s32MilliSec);
HI_S32 HI_MPI_VPSS_ReleaseChnFrame(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, const VIDEO_FRAME_INFO_S* pstVideoFrame);

#ifdef __cplusplus
}
#endif

#endif
