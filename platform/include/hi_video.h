/* Picture formats, sizes and frame records shared by the video units. */
#ifndef HI_VIDEO_H
#define HI_VIDEO_H

#include "hi_types.h"

/* The numbers are written out because the list has gaps: nothing lies between 34 and 44, and the
   end marker is fixed at 64. A test for being below PIXEL_FORMAT_BUTT therefore also lets through
   values with no name, such as 40 or 50. */
typedef enum {
    PIXEL_FORMAT_RGB_444 = 0,
    PIXEL_FORMAT_RGB_555 = 1,
    PIXEL_FORMAT_RGB_565 = 2,
    PIXEL_FORMAT_RGB_888 = 3,
    PIXEL_FORMAT_BGR_444 = 4,
    PIXEL_FORMAT_BGR_555 = 5,
    PIXEL_FORMAT_BGR_565 = 6,
    PIXEL_FORMAT_BGR_888 = 7,
    PIXEL_FORMAT_ARGB_1555 = 8,
    PIXEL_FORMAT_ARGB_4444 = 9,
    PIXEL_FORMAT_ARGB_8565 = 10,
    PIXEL_FORMAT_ARGB_8888 = 11,
    PIXEL_FORMAT_ARGB_2BPP = 12,
    PIXEL_FORMAT_ABGR_1555 = 13,
    PIXEL_FORMAT_ABGR_4444 = 14,
    PIXEL_FORMAT_ABGR_8565 = 15,
    PIXEL_FORMAT_ABGR_8888 = 16,
    PIXEL_FORMAT_RGB_BAYER_8BPP = 17,
    PIXEL_FORMAT_RGB_BAYER_10BPP = 18,
    PIXEL_FORMAT_RGB_BAYER_12BPP = 19,
    PIXEL_FORMAT_RGB_BAYER_14BPP = 20,
    PIXEL_FORMAT_RGB_BAYER_16BPP = 21,
    PIXEL_FORMAT_YVU_PLANAR_422 = 22,
    PIXEL_FORMAT_YVU_PLANAR_420 = 23,
    PIXEL_FORMAT_YVU_PLANAR_444 = 24,
    PIXEL_FORMAT_YVU_SEMIPLANAR_422 = 25,
    PIXEL_FORMAT_YVU_SEMIPLANAR_420 = 26,
    PIXEL_FORMAT_YVU_SEMIPLANAR_444 = 27,
    PIXEL_FORMAT_YUV_SEMIPLANAR_422 = 28,
    PIXEL_FORMAT_YUV_SEMIPLANAR_420 = 29,
    PIXEL_FORMAT_YUV_SEMIPLANAR_444 = 30,
    PIXEL_FORMAT_YUYV_PACKAGE_422 = 31,
    PIXEL_FORMAT_YVYU_PACKAGE_422 = 32,
    PIXEL_FORMAT_UYVY_PACKAGE_422 = 33,
    PIXEL_FORMAT_YUV_400 = 34,
    PIXEL_FORMAT_S16C1 = 44,
    PIXEL_FORMAT_BUTT = 64
} PIXEL_FORMAT_E;

typedef enum {
    COMPRESS_MODE_NONE = 0,
    COMPRESS_MODE_SEG = 1,
    COMPRESS_MODE_TILE = 2,
    COMPRESS_MODE_LINE = 3,
    COMPRESS_MODE_FRAME = 4,
    /* With no number of its own, the end marker is one past the last mode, here 5, and moves when
       a mode is added before it. */
    COMPRESS_MODE_BUTT
} COMPRESS_MODE_E;

typedef enum {
    VIDEO_FORMAT_LINEAR = 0,
    VIDEO_FORMAT_TILE_64x16 = 1,
    VIDEO_FORMAT_TILE_16x8 = 2,
    VIDEO_FORMAT_BUTT
} VIDEO_FORMAT_E;

typedef enum {
    DYNAMIC_RANGE_SDR8 = 0,
    DYNAMIC_RANGE_SDR10 = 1,
    DYNAMIC_RANGE_HDR10 = 2,
    DYNAMIC_RANGE_HLG = 3,
    DYNAMIC_RANGE_SLF = 4,
    DYNAMIC_RANGE_XDR = 5,
    DYNAMIC_RANGE_BUTT
} DYNAMIC_RANGE_E;

typedef enum {
    DATA_BITWIDTH_8 = 0,
    DATA_BITWIDTH_10 = 1,
    DATA_BITWIDTH_12 = 2,
    DATA_BITWIDTH_14 = 3,
    DATA_BITWIDTH_16 = 4,
    DATA_BITWIDTH_BUTT
} DATA_BITWIDTH_E;

typedef enum {
    /* Numbering starts at 1, so a zeroed frame record names no field layout.
       VIDEO_FIELD_INTERLACED equals top and bottom combined (1 | 2 = 3). */
    VIDEO_FIELD_TOP = 1,
    VIDEO_FIELD_BOTTOM = 2,
    VIDEO_FIELD_INTERLACED = 3,
    VIDEO_FIELD_FRAME = 4,
} VIDEO_FIELD_E;

/* Payload types of the codecs. */
typedef enum {
    PT_G711A = 19,  /* G.711 A-law */
    PT_G711U = 20,  /* G.711 mu-law */
    PT_G726 = 21,
    PT_LPCM = 23,   /* 16-bit linear PCM */
    PT_JPEG = 26,
    PT_AAC = 37,
    PT_ADPCMA = 49, /* IMA (DVI4) ADPCM */
    PT_H264 = 96,
    /* The payload numbers are sparse and do not all fit in 8 bits (265, 1002, 1006), so they suit
       neither a table index nor a byte-wide field. */
    PT_H265 = 265,
    PT_MJPEG = 1002,
    PT_PRORES = 1006,
} PAYLOAD_TYPE_E;

typedef struct {
    HI_U32 u32Width;
    HI_U32 u32Height;
} SIZE_S;

typedef struct {
    HI_S32 s32X;
    HI_S32 s32Y;
} POINT_S;

/* The position is signed but the size is not. Adding them directly in C converts the position to
   unsigned, so test its sign first and widen before comparing the sum with a limit. */
typedef struct {
    HI_S32 s32X;
    HI_S32 s32Y;
    HI_U32 u32Width;
    HI_U32 u32Height;
} RECT_S;

typedef struct {
    HI_S32 s32SrcFrameRate;
    HI_S32 s32DstFrameRate;
} FRAME_RATE_CTRL_S;

/* One picture in platform memory. Plane 0 is luma; for the semi-planar formats
 * plane 1 holds the interleaved chroma. */
typedef struct {
    HI_U32 u32Width;
    HI_U32 u32Height;
    VIDEO_FIELD_E enField;
    PIXEL_FORMAT_E enPixelFormat;
    VIDEO_FORMAT_E enVideoFormat;
    COMPRESS_MODE_E enCompressMode;
    DYNAMIC_RANGE_E enDynamicRange;
    /* Index i means the same plane in each of these arrays. In a linear, uncompressed picture, row
       y of plane 0 starts at u64VirAddr[0] + y * u32Stride[0]; the stride, not the width, gives
       the step. */
    HI_U32 u32HeaderStride[3];
    HI_U32 u32Stride[3];
    HI_U32 u32ExtStride[3];
    HI_U64 u64HeaderPhyAddr[3];
    HI_U64 u64HeaderVirAddr[3];
    HI_U64 u64PhyAddr[3];
    /* Held as an integer, so it must be cast to a pointer before pixels are read through it. */
    HI_U64 u64VirAddr[3];
    HI_U64 u64ExtPhyAddr[3];
    HI_U64 u64ExtVirAddr[3];
    HI_U32 u32TimeRef;
    HI_U64 u64PTS;
    HI_U64 u64PrivateData;
    HI_U32 u32FrameFlag;
} VIDEO_FRAME_S;

/* Copying this record copies the addresses in stVFrame, not the pixels, so both copies refer to
   the same picture memory. */
typedef struct {
    VIDEO_FRAME_S stVFrame;
    HI_U32 u32PoolId;
    HI_S32 enModId;
} VIDEO_FRAME_INFO_S;

#endif
