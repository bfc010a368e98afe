/* VO unit: output devices, video layers, windows and write-back. */
#ifndef HI_VO_H
#define HI_VO_H

#include "hi_errors.h"
#include "hi_types.h"
#include "hi_video.h"

#define VO_MAX_DEV_NUM 6
#define VO_MAX_LAYER_NUM 7
#define VO_MAX_CHN_NUM 65
#define VO_MAX_WBC_NUM 1

/* Interface types (bit flags). */
typedef enum {
    /* Each type is one distinct bit, so several can be joined in a mask: VGA with HDMI is 0x4 |
       0x20 = 0x24. In C++ that result is an integer and needs a cast before it fits enIntfType. */
    VO_INTF_CVBS = 0x1,
    VO_INTF_YPBPR = 0x2,
    VO_INTF_VGA = 0x4,
    VO_INTF_BT656 = 0x8,
    VO_INTF_BT1120 = 0x10,
    VO_INTF_HDMI = 0x20,
    VO_INTF_LCD = 0x40,
    VO_INTF_MIPI = 0x4000,
} VO_INTF_TYPE_E;

/* Output timings. */
typedef enum {
    /* The numbers follow neither size nor rate: 1080P30 is 4, 720P50 is 5 and 1080P50 is 9.
       Compare timings for equality and look their dimensions up; a greater number does not mean a
       larger picture. */
    VO_OUTPUT_PAL = 0,
    VO_OUTPUT_NTSC = 1,
    VO_OUTPUT_1080P24 = 2,
    VO_OUTPUT_1080P25 = 3,
    VO_OUTPUT_1080P30 = 4,
    VO_OUTPUT_720P50 = 5,
    VO_OUTPUT_720P60 = 6,
    VO_OUTPUT_1080I50 = 7,
    VO_OUTPUT_1080I60 = 8,
    VO_OUTPUT_1080P50 = 9,
    VO_OUTPUT_1080P60 = 10,
    VO_OUTPUT_576P50 = 11,
    VO_OUTPUT_480P60 = 12,
    VO_OUTPUT_800x600_60 = 13,
    VO_OUTPUT_1024x768_60 = 14,
    VO_OUTPUT_1280x1024_60 = 15,
    VO_OUTPUT_1366x768_60 = 16,
    VO_OUTPUT_1440x900_60 = 17,
    VO_OUTPUT_1280x800_60 = 18,
    VO_OUTPUT_1600x1200_60 = 19,
    VO_OUTPUT_1680x1050_60 = 20,
    VO_OUTPUT_1920x1200_60 = 21,
    VO_OUTPUT_640x480_60 = 22,
    VO_OUTPUT_960H_PAL = 23,
    VO_OUTPUT_960H_NTSC = 24,
    VO_OUTPUT_1920x2160_30 = 25,
    VO_OUTPUT_2560x1440_30 = 26,
    VO_OUTPUT_2560x1440_60 = 27,
    VO_OUTPUT_2560x1600_60 = 28,
    VO_OUTPUT_3840x2160_24 = 29,
    VO_OUTPUT_3840x2160_25 = 30,
    VO_OUTPUT_3840x2160_30 = 31,
    VO_OUTPUT_3840x2160_50 = 32,
    VO_OUTPUT_3840x2160_60 = 33,
    VO_OUTPUT_4096x2160_24 = 34,
    VO_OUTPUT_4096x2160_25 = 35,
    VO_OUTPUT_4096x2160_30 = 36,
    VO_OUTPUT_4096x2160_50 = 37,
    VO_OUTPUT_4096x2160_60 = 38,
    VO_OUTPUT_320x240_60 = 39,
    VO_OUTPUT_320x240_50 = 40,
    VO_OUTPUT_240x320_50 = 41,
    VO_OUTPUT_240x320_60 = 42,
    VO_OUTPUT_800x600_50 = 43,
    VO_OUTPUT_720x1280_60 = 44,
    VO_OUTPUT_1080x1920_60 = 45,
    VO_OUTPUT_7680x4320_30 = 46,
    VO_OUTPUT_USER = 47,
    VO_OUTPUT_BUTT
} VO_INTF_SYNC_E;

/* User timing, used with VO_OUTPUT_USER. */
typedef struct {
    /* The 16-bit members are promoted to int in arithmetic. Widen to an unsigned or 64-bit type
       before multiplying two of them, since 65535 * 65535 no longer fits a 32-bit int. */
    HI_BOOL bSynm;
    HI_BOOL bIop;
    HI_U8 u8Intfb;
    HI_U16 u16Vact;
    HI_U16 u16Vbb;
    HI_U16 u16Vfb;
    HI_U16 u16Hact;
    HI_U16 u16Hbb;
    HI_U16 u16Hfb;
    HI_U16 u16Hmid;
    HI_U16 u16Bvact;
    HI_U16 u16Bvbb;
    HI_U16 u16Bvfb;
    HI_U16 u16Hpw;
    HI_U16 u16Vpw;
    HI_BOOL bIdv;
    HI_BOOL bIhs;
    HI_BOOL bIvs;
} VO_SYNC_INFO_S;

typedef struct {
    /* Red sits in bits 16 to 23 and blue in the lowest byte, so 0xFF0000 is red and 0x0000FF is
       blue. */
    HI_U32 u32BgColor; /* 0xRRGGBB */
    VO_INTF_TYPE_E enIntfType;
    VO_INTF_SYNC_E enIntfSync;
    VO_SYNC_INFO_S stSyncInfo;
} VO_PUB_ATTR_S;

/* The rectangle and the image size are separate members and may differ, so changing one does not
   change the other. Code that resizes a layer has to decide on both. */
typedef struct {
    RECT_S stDispRect;
    SIZE_S stImageSize;
    HI_U32 u32DispFrmRt;
    PIXEL_FORMAT_E enPixFormat;
    HI_BOOL bDoubleFrame;
    HI_BOOL bClusterMode;
    DYNAMIC_RANGE_E enDstDynamicRange;
} VO_VIDEO_LAYER_ATTR_S;

typedef enum { VO_PART_MODE_SINGLE = 0, VO_PART_MODE_MULTI = 1, VO_PART_MODE_BUTT } VO_PART_MODE_E;

typedef enum {
    /* Being zero, the identity matrix is what a cleared VO_CSC_S selects; the same clearing also
       puts luma, contrast, hue and saturation at 0. */
    VO_CSC_MATRIX_IDENTITY = 0,
    VO_CSC_MATRIX_BT601_TO_BT709 = 1,
    VO_CSC_MATRIX_BT709_TO_BT601 = 2,
    VO_CSC_MATRIX_BT601_TO_RGB_PC = 3,
    VO_CSC_MATRIX_BT709_TO_RGB_PC = 4,
    VO_CSC_MATRIX_RGB_TO_BT601_PC = 5,
    VO_CSC_MATRIX_RGB_TO_BT709_PC = 6,
    VO_CSC_MATRIX_BUTT
} VO_CSC_MATRIX_E;

/* The matrix and the four adjustments travel in one record. To change one of them, read the
   current record with HI_MPI_VO_GetVideoLayerCSC, edit it and set it again, so the others keep
   their values. */
typedef struct {
    VO_CSC_MATRIX_E enCscMatrix;
    HI_U32 u32Luma;
    HI_U32 u32Contrast;
    HI_U32 u32Hue;
    HI_U32 u32Satuature;
} VO_CSC_S;

/* One window of a video layer. */
typedef struct {
    HI_U32 u32Priority;
    RECT_S stRect;
    HI_BOOL bDeflicker;
} VO_CHN_ATTR_S;

/* Write-back. */
typedef enum { VO_WBC_SOURCE_DEV = 0, VO_WBC_SOURCE_VIDEO = 1, VO_WBC_SOURCE_BUTT } VO_WBC_SOURCE_TYPE_E;

/* The number has meaning only together with the type: 0 with VO_WBC_SOURCE_DEV and 0 with
   VO_WBC_SOURCE_VIDEO are different sources. Change both members together. */
typedef struct {
    VO_WBC_SOURCE_TYPE_E enSourceType;
    HI_U32 u32SourceId;
} VO_WBC_SOURCE_S;

/* Write-back has its own size, format, rate and range, so a reader of its pictures should go by
   this record or the frame's own fields, not by the attributes of the source. */
typedef struct {
    SIZE_S stTargetSize;
    PIXEL_FORMAT_E enPixelFormat;
    HI_U32 u32FrameRate;
    DYNAMIC_RANGE_E enDynamicRange;
    COMPRESS_MODE_E enCompressMode;
} VO_WBC_ATTR_S;

#ifdef __cplusplus
extern "C" {
#endif

/* Setters take a complete record through a const pointer, and there is no way to mark members as
   unchanged. A caller that wants to alter one member starts from what the matching getter returns.
   The result is a status code, with the picture or attribute data passed through pointers. */
HI_S32 HI_MPI_VO_SetPubAttr(VO_DEV VoDev, const VO_PUB_ATTR_S* pstPubAttr);
HI_S32 HI_MPI_VO_GetPubAttr(VO_DEV VoDev, VO_PUB_ATTR_S* pstPubAttr);
HI_S32 HI_MPI_VO_Enable(VO_DEV VoDev);
HI_S32 HI_MPI_VO_Disable(VO_DEV VoDev);

HI_S32 HI_MPI_VO_SetVideoLayerAttr(VO_LAYER VoLayer, const VO_VIDEO_LAYER_ATTR_S* pstLayerAttr);
HI_S32 HI_MPI_VO_GetVideoLayerAttr(VO_LAYER VoLayer, VO_VIDEO_LAYER_ATTR_S* pstLayerAttr);
HI_S32 HI_MPI_VO_EnableVideoLayer(VO_LAYER VoLayer);
HI_S32 HI_MPI_VO_DisableVideoLayer(VO_LAYER VoLayer);
HI_S32 HI_MPI_VO_SetVideoLayerPartitionMode(VO_LAYER VoLayer, VO_PART_MODE_E enPartMode);
HI_S32 HI_MPI_VO_GetVideoLayerPartitionMode(VO_LAYER VoLayer, VO_PART_MODE_E* penPartMode);
HI_S32 HI_MPI_VO_SetDisplayBufLen(VO_LAYER VoLayer, HI_U32 u32BufLen);
HI_S32 HI_MPI_VO_GetDisplayBufLen(VO_LAYER VoLayer, HI_U32* pu32BufLen);
HI_S32 HI_MPI_VO_SetVideoLayerCSC(VO_LAYER VoLayer, const VO_CSC_S* pstVideoCSC);
HI_S32 HI_MPI_VO_GetVideoLayerCSC(VO_LAYER VoLayer, VO_CSC_S* pstVideoCSC);

/* A window is named by layer and window number together, so window 0 of one layer is not window 0
   of another. All window calls need the same pair to act on the same window. */
HI_S32 HI_MPI_VO_SetChnAttr(VO_LAYER VoLayer, VO_CHN VoChn, const VO_CHN_ATTR_S* pstChnAttr);
HI_S32 HI_MPI_VO_GetChnAttr(VO_LAYER VoLayer, VO_CHN VoChn, VO_CHN_ATTR_S* pstChnAttr);
HI_S32 HI_MPI_VO_EnableChn(VO_LAYER VoLayer, VO_CHN VoChn);
HI_S32 HI_MPI_VO_DisableChn(VO_LAYER VoLayer, VO_CHN VoChn);
/* A paused window keeps showing its last picture until it is resumed. */
HI_S32 HI_MPI_VO_PauseChn(VO_LAYER VoLayer, VO_CHN VoChn);
/* Undoes HI_MPI_VO_PauseChn for the same layer and window pair. */
HI_S32 HI_MPI_VO_ResumeChn(VO_LAYER VoLayer, VO_CHN VoChn);

HI_S32 HI_MPI_VO_SetWBCSource(VO_WBC VoWbc, const VO_WBC_SOURCE_S* pstWbcSource);
HI_S32 HI_MPI_VO_GetWBCSource(VO_WBC VoWbc, VO_WBC_SOURCE_S* pstWbcSource);
HI_S32 HI_MPI_VO_SetWBCAttr(VO_WBC VoWbc, const VO_WBC_ATTR_S* pstWbcAttr);
HI_S32 HI_MPI_VO_GetWBCAttr(VO_WBC VoWbc, VO_WBC_ATTR_S* pstWbcAttr);
HI_S32 HI_MPI_VO_EnableWBC(VO_WBC VoWbc);
HI_S32 HI_MPI_VO_DisableWBC(VO_WBC VoWbc);
/* The depth governs what HI_MPI_VO_GetWBCFrame can hand out, so a program that wants to read
   pictures back has to choose it with the number it needs to keep in mind. */
HI_S32 HI_MPI_VO_SetWBCDepth(VO_WBC VoWbc, HI_U32 u32Depth);
HI_S32 HI_MPI_VO_GetWBCDepth(VO_WBC VoWbc, HI_U32* pu32Depth);
/* Written-back pictures: up to the depth are kept for the program. */
HI_S32 HI_MPI_VO_GetWBCFrame(VO_WBC VoWbc, VIDEO_FRAME_INFO_S* pstVFrame, HI_S32 s32MilliSec);
/* Takes the record that HI_MPI_VO_GetWBCFrame filled. Keep that record unchanged while using the
   picture, and stop using its addresses once it has been given back. */
HI_S32 HI_MPI_VO_ReleaseWBCFrame(VO_WBC VoWbc, const VIDEO_FRAME_INFO_S* pstVFrame);

#ifdef __cplusplus
}
#endif

#endif
