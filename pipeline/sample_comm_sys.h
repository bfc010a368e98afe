// Media system start and stop, common pools, and the size arithmetic the
// pools are dimensioned with.
#pragma once

#include "sample_comm.h"

// Picture-size codes.
typedef enum {
    PIC_CIF = 0,      // 352 x 288
    PIC_360P = 1,     // 640 x 360
    PIC_D1_PAL = 2,   // 720 x 576
    PIC_D1_NTSC = 3,  // 720 x 480
    PIC_720P = 4,     // 1280 x 720
    PIC_1080P = 5,    // 1920 x 1080
    PIC_2592x1520 = 6,
    PIC_2592x1944 = 7,
    PIC_3840x2160 = 8,
    PIC_4096x2160 = 9,
    PIC_3000x3000 = 10,
    PIC_4000x3000 = 11,
    PIC_7680x4320 = 12,
    PIC_3840x8640 = 13,
    // Number of sizes; it dimensions the lookup table and bounds the code check, so new sizes go
    // before it.
    PIC_BUTT
} PIC_SIZE_E;

// Plane layout of one picture buffer.
typedef struct {
    // Header, main and extension parts together, in bytes; 0 when the bit width is not supported.
    HI_U32 u32TotalSize;
    // The header fields stay 0 for uncompressed pictures.
    HI_U32 u32HeaderStride;
    HI_U32 u32HeaderSize;
    HI_U32 u32HeaderLumaSize;
    HI_U32 u32MainStride;
    // All planes of the main part, whereas the luma size below covers the first plane only.
    HI_U32 u32MainSize;
    HI_U32 u32MainLumaSize;
    // The extension fields are set only for compressed 10-bit pictures. Its size over all planes
    // has no field and shows only in the total.
    HI_U32 u32ExtStride;
    HI_U32 u32ExtLumaSize;
} PIC_BUFFER_CONFIG_S;

HI_S32 SAMPLE_COMM_SYS_GetPicSize(PIC_SIZE_E enPicSize, SIZE_S* pstSize);

HI_VOID COMMON_GetPicBufferConfig(HI_U32 u32Width, HI_U32 u32Height, PIXEL_FORMAT_E enPixelFormat,
                                  DATA_BITWIDTH_E enBitWidth, COMPRESS_MODE_E enCmpMode, HI_U32 u32Align,
                                  PIC_BUFFER_CONFIG_S* pstCalConfig);
HI_U32 COMMON_GetPicBufferSize(HI_U32 u32Width, HI_U32 u32Height, PIXEL_FORMAT_E enPixelFormat,
                               DATA_BITWIDTH_E enBitWidth, COMPRESS_MODE_E enCmpMode, HI_U32 u32Align);
// The ratio is in thousandths and counts only in frame mode.
HI_U32 VI_GetRawBufferSizeEx(HI_U32 u32Width, HI_U32 u32Height, PIXEL_FORMAT_E enPixelFormat,
                             COMPRESS_MODE_E enCmpMode, HI_U32 u32CmpRatio, HI_U32 u32Align);
// Same calculation with ratio 0, so frame mode falls back to its default.
HI_U32 VI_GetRawBufferSize(HI_U32 u32Width, HI_U32 u32Height, PIXEL_FORMAT_E enPixelFormat,
                           COMPRESS_MODE_E enCmpMode, HI_U32 u32Align);

HI_S32 SAMPLE_COMM_SYS_Init(VB_CONFIG_S* pstVbConfig);
HI_S32 SAMPLE_COMM_SYS_InitWithVbSupplement(VB_CONFIG_S* pstVbConf, HI_U32 u32SupplementConfig);
HI_VOID SAMPLE_COMM_SYS_Exit(void);
HI_S32 SAMPLE_COMM_SYS_MemConfig(HI_VOID);

// Returns NULL on failure. Each mapping has to be released with SAMPLE_SYS_Munmap and the same
// size.
HI_VOID* SAMPLE_SYS_IOMmap(HI_U64 u64PhyAddr, HI_U32 u32Size);
HI_S32 SAMPLE_SYS_Munmap(HI_VOID* pVirAddr, HI_U32 u32Size);
HI_S32 SAMPLE_SYS_SetReg(HI_U64 u64Addr, HI_U32 u32Value);
HI_S32 SAMPLE_SYS_GetReg(HI_U64 u64Addr, HI_U32* pu32Value);
