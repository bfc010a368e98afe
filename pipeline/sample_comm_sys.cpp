/*
 * Works out buffer sizes for pictures and raw frames, brings the media system and its common pools
 * up and down, and reads or writes registers through /dev/mem. The sizing functions are plain
 * arithmetic on width, height, format and alignment, and keep no state. Start-up first tears down
 * whatever ran before, then configures the pools, initialises them and starts the media system
 * last; shutdown goes the other way. A register access maps the pages around the address, touches
 * one word and unmaps again, so the open device descriptor is all that survives between calls.
 */
#include "sample_comm_sys.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>

#include "hi_device.h"

namespace {

// Indexed by PIC_SIZE_E, so the rows must stay in the order of the enum: PIC_D1_PAL is 2 and finds
// 720 x 576.
const SIZE_S kPicSizes[PIC_BUTT] = {
    {352, 288},   {640, 360},   {720, 576},   {720, 480},   {1280, 720},  {1920, 1080}, {2592, 1520},
    {2592, 1944}, {3840, 2160}, {4096, 2160}, {3000, 3000}, {4000, 3000}, {7680, 4320}, {3840, 8640},
};

HI_S32 s_s32SampleMemDev = -1;

// Brings a requested alignment to a multiple of 32 from 32 to 1024. 0 selects 32, 100 becomes 128,
// and 5000 is cut to 1024.
HI_U32 align_of(HI_U32 align) {
    if (align == 0) return 32;
    if (align > 1024) return 1024;
    return ALIGN_UP(align, 32u);
}

HI_U32 bits_of_width(DATA_BITWIDTH_E width) {
    switch (width) {
        case DATA_BITWIDTH_8: return 8;
        case DATA_BITWIDTH_10: return 10;
        case DATA_BITWIDTH_12: return 12;
        case DATA_BITWIDTH_14: return 14;
        case DATA_BITWIDTH_16: return 16;
        // Zero bits make an uncompressed stride of 0, so an unknown width yields a total size of 0
        // rather than an error.
        default: return 0;
    }
}

HI_U32 bits_of_raw(PIXEL_FORMAT_E format) {
    switch (format) {
        case PIXEL_FORMAT_RGB_BAYER_8BPP: return 8;
        case PIXEL_FORMAT_RGB_BAYER_10BPP: return 10;
        case PIXEL_FORMAT_RGB_BAYER_12BPP: return 12;
        case PIXEL_FORMAT_RGB_BAYER_14BPP: return 14;
        case PIXEL_FORMAT_RGB_BAYER_16BPP: return 16;
        default: return 0;
    }
}

// The size of all planes of a format from the size of its luma plane.
HI_U32 planes_of(PIXEL_FORMAT_E format, HI_U32 luma, bool compressed) {
    // Factors on the luma size: 4:2:0 takes 1.5, 4:2:2 takes 2 and luma-only takes 1. Formats not
    // listed count as three full planes, and S16C1 does so only when compressed.
    switch (format) {
        case PIXEL_FORMAT_YVU_SEMIPLANAR_420:
        case PIXEL_FORMAT_YUV_SEMIPLANAR_420: return (luma * 3) >> 1;
        case PIXEL_FORMAT_YVU_SEMIPLANAR_422:
        case PIXEL_FORMAT_YUV_SEMIPLANAR_422: return luma * 2;
        case PIXEL_FORMAT_YUV_400: return luma;
        case PIXEL_FORMAT_S16C1: return compressed ? luma * 3 : luma;
        default: return luma * 3;
    }
}

// Page base and mapped length of a register mapping.
void page_span(HI_U64 addr, HI_U32 size, HI_U64* base, HI_U32* length) {
    *base = addr & ~0xFFFull;
    // The offset within the page lengthens the span, so that a range crossing a page boundary gets
    // both pages. Address 0x1FFC with size 8 gives base 0x1000, offset 0xFFC and length 0x2000.
    // The size must not be 0, as the formula subtracts 1.
    const HI_U32 offset = static_cast<HI_U32>(addr - *base);
    *length = ((size + offset - 1) & ~0xFFFu) + 0x1000;
}

}  // namespace

HI_S32 SAMPLE_COMM_SYS_GetPicSize(PIC_SIZE_E enPicSize, SIZE_S* pstSize) {
    // The unsigned cast also rejects negative codes. On failure the output is left untouched.
    if (static_cast<HI_U32>(enPicSize) >= PIC_BUTT) return HI_FAILURE;
    *pstSize = kPicSizes[enPicSize];
    return HI_SUCCESS;
}

// Fills the whole plane layout of one picture. Without compression there is only a main part; with
// it the total is header, main and, for 10 bits, an extension part.
HI_VOID COMMON_GetPicBufferConfig(HI_U32 u32Width, HI_U32 u32Height, PIXEL_FORMAT_E enPixelFormat,
                                  DATA_BITWIDTH_E enBitWidth, COMPRESS_MODE_E enCmpMode, HI_U32 u32Align,
                                  PIC_BUFFER_CONFIG_S* cfg) {
    const HI_U32 align = align_of(u32Align);
    const HI_U32 bits = bits_of_width(enBitWidth);
    // An odd height is rounded up to even, which keeps the half-height chroma plane of 4:2:0
    // whole.
    const HI_U32 height = (u32Height + 1) & ~1u;
    *cfg = PIC_BUFFER_CONFIG_S{};

    if (enCmpMode == COMPRESS_MODE_NONE) {
        // The row is rounded up to whole bytes before it is aligned. For 1920 x 1080, 8 bits,
        // 4:2:0 and default alignment the stride is 1920, luma is 2073600 and the total is
        // 3110400.
        cfg->u32MainStride = ALIGN_UP((u32Width * bits + 7) >> 3, align);
        cfg->u32MainLumaSize = cfg->u32MainStride * height;
        cfg->u32MainSize = planes_of(enPixelFormat, cfg->u32MainLumaSize, false);
        cfg->u32TotalSize = cfg->u32MainSize;
        return;
    }

    // Header bytes per row depend on the width alone: 16 up to 4096 pixels, 32 up to 8192, and 64
    // beyond.
    const HI_U32 header_stride = u32Width <= 4096 ? 16 : (u32Width <= 8192 ? 32 : 64);
    HI_U32 ext_planes = 0;
    if (bits == 8) {
        cfg->u32MainStride = ALIGN_UP(u32Width, align);
    } else if (bits == 10) {
        // Ten-bit rows are split at the last multiple of 256 pixels. The full part takes one byte
        // per pixel in the main plane and a quarter byte in the extension. The remainder goes into
        // the main plane at 10 bits if that fits in 256 bytes. Width 1920 leaves 128 pixels, so
        // tail is 160, the main stride 1952 and the extension stride 448.
        const HI_U32 rest = u32Width % 256;
        const HI_U32 tail = (rest * 10 + 7) >> 3;
        cfg->u32MainStride = ALIGN_UP((u32Width - rest) + (tail < 256 ? tail : 256), align);
        // From a remainder of 205 pixels on, tail exceeds 256; the main plane is then capped at
        // 256 bytes for it and the extension covers the full width.
        cfg->u32ExtStride = tail > 256 ? ALIGN_UP((u32Width + 3) >> 2, align) : ALIGN_UP((u32Width - rest) >> 2, align);
        cfg->u32ExtLumaSize = cfg->u32ExtStride * height;
        ext_planes = planes_of(enPixelFormat, cfg->u32ExtLumaSize, true);
    } else {
        // Compression handles 8 and 10 bits only; other widths return the cleared layout, with a
        // total of 0.
        return;
    }
    cfg->u32HeaderStride = header_stride;
    cfg->u32HeaderLumaSize = header_stride * height;
    cfg->u32HeaderSize = ALIGN_UP(planes_of(enPixelFormat, cfg->u32HeaderLumaSize, true), align);
    cfg->u32MainLumaSize = cfg->u32MainStride * height;
    cfg->u32MainSize = planes_of(enPixelFormat, cfg->u32MainLumaSize, true);
    cfg->u32TotalSize = cfg->u32HeaderSize + cfg->u32MainSize + ext_planes;
}

HI_U32 COMMON_GetPicBufferSize(HI_U32 u32Width, HI_U32 u32Height, PIXEL_FORMAT_E enPixelFormat,
                               DATA_BITWIDTH_E enBitWidth, COMPRESS_MODE_E enCmpMode, HI_U32 u32Align) {
    PIC_BUFFER_CONFIG_S cfg;
    COMMON_GetPicBufferConfig(u32Width, u32Height, enPixelFormat, enBitWidth, enCmpMode, u32Align, &cfg);
    return cfg.u32TotalSize;
}

HI_U32 VI_GetRawBufferSizeEx(HI_U32 u32Width, HI_U32 u32Height, PIXEL_FORMAT_E enPixelFormat,
                             COMPRESS_MODE_E enCmpMode, HI_U32 u32CmpRatio, HI_U32 u32Align) {
    HI_U32 ratio = u32CmpRatio;
    // Ratios are in thousandths, so 2000 means 2:1. Line mode overrides the caller's ratio, while
    // frame mode replaces only a 0, with 3:1.
    if (enCmpMode == COMPRESS_MODE_LINE) ratio = 2000;
    if (enCmpMode == COMPRESS_MODE_FRAME && ratio == 0) ratio = 3000;
    const HI_U32 align = align_of(u32Align);
    const HI_U32 bits = bits_of_raw(enPixelFormat);

    switch (enCmpMode) {
        case COMPRESS_MODE_NONE: {
            const HI_U32 stride = ALIGN_UP((u32Width * bits + 7) >> 3, align);
            return stride * u32Height;
        }
        case COMPRESS_MODE_LINE: {
            const HI_U64 line_bits = static_cast<HI_U32>(u32Width * bits);
            // Counts the compressed line in units of 128 bits, with a fixed allowance, then makes
            // the count even. For 1920 pixels at 12 bits, 23040 bits halve to 11520, give 155
            // units and round to 156, so the stride is 2496 bytes instead of 2880.
            HI_U32 t = static_cast<HI_U32>((line_bits * 1000 / ratio + 8335) >> 7);
            t = (t + 1) & ~1u;
            const HI_U32 stride = ALIGN_UP(t * 16, align);
            return stride * u32Height;
        }
        case COMPRESS_MODE_FRAME: {
            // Frame mode has no line stride: the ratio applies to the whole frame and only the
            // final byte count is aligned. At 1920 x 1080, 12 bits and ratio 3000 that is 1036800
            // bytes.
            const HI_U32 frame_bits = u32Height * u32Width * bits;
            const HI_U32 divisor = ratio * 8;
            const HI_U64 q = divisor ? static_cast<HI_U64>(frame_bits) * 1000 / divisor : 0;
            return static_cast<HI_U32>((q + align - 1) / align * align);
        }
        default: return 0;
    }
}

HI_U32 VI_GetRawBufferSize(HI_U32 u32Width, HI_U32 u32Height, PIXEL_FORMAT_E enPixelFormat,
                           COMPRESS_MODE_E enCmpMode, HI_U32 u32Align) {
    return VI_GetRawBufferSizeEx(u32Width, u32Height, enPixelFormat, enCmpMode, 0, u32Align);
}

static HI_S32 sys_init(VB_CONFIG_S* pstVbConfig, const HI_U32* supplement) {
    // The exits run before any check, so even a null configuration ends the previous session.
    // Their results are ignored because nothing may have been running.
    HI_MPI_SYS_Exit();
    HI_MPI_VB_Exit();

    if (pstVbConfig == NULL) {
        SAMPLE_PRT("input parameter is null, it is invaild!\n");
        return HI_FAILURE;
    }
    if (HI_MPI_VB_SetConfig(pstVbConfig) != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VB_SetConf failed!\n");
        return HI_FAILURE;
    }
    // The supplement, like the pool configuration, has to be set before HI_MPI_VB_Init.
    if (supplement != NULL) {
        VB_SUPPLEMENT_CONFIG_S sup = {*supplement};
        if (HI_MPI_VB_SetSupplementConfig(&sup) != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_VB_SetSupplementConf failed!\n");
            return HI_FAILURE;
        }
    }
    if (HI_MPI_VB_Init() != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VB_Init failed!\n");
        return HI_FAILURE;
    }
    if (HI_MPI_SYS_Init() != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_SYS_Init failed!\n");
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_SYS_Init(VB_CONFIG_S* pstVbConfig) { return sys_init(pstVbConfig, NULL); }

HI_S32 SAMPLE_COMM_SYS_InitWithVbSupplement(VB_CONFIG_S* pstVbConf, HI_U32 u32SupplementConfig) {
    return sys_init(pstVbConf, &u32SupplementConfig);
}

HI_VOID SAMPLE_COMM_SYS_Exit(void) {
    HI_MPI_SYS_Exit();
    // The decoder's module pools are released before the common pool system that holds them.
    HI_MPI_VB_ExitModCommPool(VB_UID_VDEC);
    HI_MPI_VB_Exit();
}

HI_S32 SAMPLE_COMM_SYS_MemConfig(HI_VOID) {
    struct Row {
        MOD_ID_E mod;
        HI_S32 devices;
        HI_S32 channels;
        const char* message;
    };
    static const Row rows[] = {
        {HI_ID_VI, 10, 9, "HI_MPI_SYS_SetMemConfig ERR !"},
        {HI_ID_AVS, 32, 1, "HI_MPI_SYS_SetMemConfig ERR !"},
        {HI_ID_VPSS, 256, 1, "HI_MPI_SYS_SetMemConfig ERR !"},
        {HI_ID_VENC, 1, 128, "HI_MPI_SYS_SetMemConf ERR !"},
        {HI_ID_VO, 7, 65, "HI_MPI_SYS_SetMemConfig ERR !"},
        {HI_ID_VDEC, 1, 128, "HI_MPI_SYS_SetMemConf ERR !"},
        {HI_ID_MCF, 2, 1, "HI_MPI_SYS_SetMemConfig ERR !"},
    };
    // Visits every device and channel pair of each row, 10 x 9 for VI for example, and gives up at
    // the first failure.
    for (const Row& row : rows) {
        for (HI_S32 dev = 0; dev < row.devices; ++dev) {
            for (HI_S32 chn = 0; chn < row.channels; ++chn) {
                MPP_CHN_S address = {row.mod, dev, chn};
                if (HI_MPI_SYS_SetMemConfig(&address, NULL) != HI_SUCCESS) {
                    SAMPLE_PRT("%s", row.message);
                    return HI_FAILURE;
                }
            }
        }
    }
    return HI_SUCCESS;
}

HI_VOID* SAMPLE_SYS_IOMmap(HI_U64 u64PhyAddr, HI_U32 u32Size) {
    // The descriptor is opened on first use and then kept for later mappings. A failed open leaves
    // it negative, so the next call tries again.
    if (s_s32SampleMemDev <= 0) {
        s_s32SampleMemDev = mpi_dev_open("/dev/mem", O_RDWR | O_SYNC);
        if (s_s32SampleMemDev < 0) {
            perror("Open dev/mem error");
            return NULL;
        }
    }
    if (u32Size == 0) {
        printf("Func: %s u32Size can't be 0.\n", "SAMPLE_SYS_IOMmap");
        return NULL;
    }
    HI_U64 base;
    HI_U32 length;
    page_span(u64PhyAddr, u32Size, &base, &length);
    void* p = mpi_dev_mmap(NULL, length, PROT_READ | PROT_WRITE, MAP_SHARED, s_s32SampleMemDev,
                           static_cast<off_t>(base));
    if (p == MAP_FAILED) {
        perror("mmap error");
        return NULL;
    }
    // The mapping starts at the page base, so the offset is added back to point at the requested
    // address.
    return static_cast<HI_U8*>(p) + (u64PhyAddr - base);
}

HI_S32 SAMPLE_SYS_Munmap(HI_VOID* pVirAddr, HI_U32 u32Size) {
    HI_U64 base;
    HI_U32 length;
    // mmap returns page-aligned memory, so rounding the virtual address down recovers the start of
    // the mapping. The size must be the one given to SAMPLE_SYS_IOMmap, or the length comes out
    // differently.
    page_span(reinterpret_cast<HI_UL>(pVirAddr), u32Size, &base, &length);
    return mpi_dev_munmap(reinterpret_cast<void*>(static_cast<HI_UL>(base)), length);
}

HI_S32 SAMPLE_SYS_SetReg(HI_U64 u64Addr, HI_U32 u32Value) {
    HI_U32* reg = static_cast<HI_U32*>(SAMPLE_SYS_IOMmap(u64Addr, sizeof(HI_U32)));
    if (reg == NULL) return HI_FAILURE;
    *reinterpret_cast<volatile HI_U32*>(reg) = u32Value;
    // The result is that of the unmapping; the volatile write has already been made by then.
    return SAMPLE_SYS_Munmap(reg, sizeof(HI_U32));
}

HI_S32 SAMPLE_SYS_GetReg(HI_U64 u64Addr, HI_U32* pu32Value) {
    if (pu32Value == NULL) return HI_ERR_SYS_NULL_PTR;
    HI_U32* reg = static_cast<HI_U32*>(SAMPLE_SYS_IOMmap(u64Addr, sizeof(HI_U32)));
    // If the mapping fails, the caller's value stays as it was.
    if (reg == NULL) return HI_FAILURE;
    *pu32Value = *reinterpret_cast<volatile HI_U32*>(reg);
    return SAMPLE_SYS_Munmap(reg, sizeof(HI_U32));
}
