// Decoder buffer sizes, the decoders' buffer pools, and the start and stop of
// the decoder channels.
#include "sample_comm_vdec.h"

#include <string.h>

// Decides who supplies the decoder buffers. Pool creation, channel start and pool release each
// read it, so it has to keep its value from one to the next: release frees only what the current
// source stands for.
HI_S32 g_enVdecVBSource = VB_SOURCE_MODULE;
// Picture pool and motion-vector pool of each channel, indexed by channel number.
// VB_INVALID_POOLID marks an empty entry; any other value is taken for a live pool.
VB_POOL g_ahPicVbPool[VDEC_MAX_USER_POOL_CHN];
VB_POOL g_ahTmvVbPool[VDEC_MAX_USER_POOL_CHN];

// The red line of a failing call on one channel.
static HI_VOID report_chn_failure(const char* label, HI_S32 chn, const char* function, int line, HI_S32 code) {
    printf("\33[0;31m%s chn %d failed at %s: LINE: %d with %#x!\33[0;39m\n", label, chn, function, line,
           static_cast<unsigned>(code));
    // Flushed so that the line appears at once even when stdout is buffered.
    fflush(stdout);
}

// Checks a call on channel `chn`: reports a failure and returns its code.
#define SAMPLE_CHECK_CHN_RET(expr, label, chn)                                 \
    do {                                                                       \
        HI_S32 chn_ret_ = (expr);                                              \
        if (chn_ret_ != HI_SUCCESS) {                                          \
            report_chn_failure((label), (chn), __FUNCTION__, __LINE__, chn_ret_); \
            return chn_ret_;                                                   \
        }                                                                      \
    } while (0)

namespace {

// No user pool exists at start.
const bool g_user_pools_cleared = [] {
    // Runs during static initialisation, so that a release before the first creation finds nothing
    // to destroy.
    for (HI_S32 i = 0; i < VDEC_MAX_USER_POOL_CHN; ++i) g_ahPicVbPool[i] = g_ahTmvVbPool[i] = VB_INVALID_POOLID;
    return true;
}();

// The most channels the sizing table has room for.
constexpr HI_U32 kMaxSizedChannels = 128;

bool is_video(PAYLOAD_TYPE_E type) { return type == PT_H264 || type == PT_H265; }

// Line width of the decoder's motion-vector storage, in 64-byte units.
HI_U32 mv_line_units(HI_U32 w64, HI_U32 width) {
    // Rounds the line up to 2048 pixels, or to 8192 for pictures wider than 8192. Width 1920 gives
    // 2048 / 64 = 32, and 3840 gives 64.
    return width <= 8192 ? ALIGN_UP(w64, 2048u) / 64 : ALIGN_UP(w64, 8192u) / 64;
}

// Block sizes one channel needs, where 0 means no such buffer. The flags record that merge_pools
// has already counted the channel, so that it is not counted twice.
struct ChannelSizes {
    HI_U32 pic = 0;
    HI_U32 tmv = 0;
    bool pic_merged = false;
    bool tmv_merged = false;
};

HI_VOID size_channel(const SAMPLE_VDEC_ATTR_S& a, ChannelSizes* s) {
    if (a.enType == PT_H265 || a.enType == PT_H264) {
        s->pic = VDEC_GetPicBufferSize(a.enType, a.u32Width, a.u32Height, PIXEL_FORMAT_YVU_SEMIPLANAR_420,
                                       a.stVdecVideoAttr.enBitWidth);
        // H.265 always gets motion-vector storage, H.264 only when B frames are decoded. This has
        // to match the tmvp condition in channel_attr, or a channel would expect buffers that no
        // pool provides.
        if (a.enType == PT_H265 || a.stVdecVideoAttr.enDecMode == VIDEO_DEC_MODE_IPB)
            s->tmv = VDEC_GetTmvBufferSize(a.enType, a.u32Width, a.u32Height);
    } else {
        s->pic = VDEC_GetPicBufferSize(a.enType, a.u32Width, a.u32Height, a.stVdecPictureAttr.enPixelFormat,
                                       DATA_BITWIDTH_8);
    }
}

// Fills pool slots from `slot` on, one per distinct block size in channel
// order; channels of an equal size share a slot. Returns the last slot
// opened, or `slot` - 1 when none.
template <class Size, class Merged, class Count>
HI_S32 merge_pools(HI_U32 n, ChannelSizes* sizes, const SAMPLE_VDEC_ATTR_S* attrs, HI_S32 slot, Size size,
                   Merged merged, Count count, VB_CONFIG_S* config) {
    HI_S32 last = slot - 1;
    for (HI_S32 p = slot; p < VB_MAX_COMM_POOLS; ++p) {
        // The value n stands for no channel found. The search takes the first channel with a size
        // that no pool covers yet, and the loop ends when there is none or the slots run out.
        HI_U32 opener = n;
        for (HI_U32 i = 0; i < n && opener == n; ++i)
            if (size(sizes[i]) != 0 && !merged(sizes[i])) opener = i;
        if (opener == n) break;
        VB_POOL_CONFIG_S& pool = config->astCommPool[p];
        pool.u64BlkSize = size(sizes[opener]);
        for (HI_U32 i = opener; i < n; ++i) {
            if (!merged(sizes[i]) && size(sizes[i]) == pool.u64BlkSize) {
                // Adds to the count, so the configuration must arrive zeroed. Sizes A, B, A with
                // counts 5, 6, 5 give one pool of 10 blocks of A and one of 6 blocks of B.
                pool.u32BlkCnt += count(attrs[i]);
                merged(sizes[i]) = true;
            }
        }
        last = p;
    }
    return last;
}

HI_VOID destroy_user_pool(VB_POOL* pool) {
    if (*pool == VB_INVALID_POOLID) return;
    // A failed destroy is only reported; the entry is cleared all the same, so the pool is not
    // tried again.
    if (HI_MPI_VB_DestroyPool(*pool) != HI_SUCCESS) printf("HI_MPI_VB_DestroyPool %d fail!\n", *pool);
    *pool = VB_INVALID_POOLID;
}

// Buffer source 3: one picture pool and one TMV pool per channel. On a
// failure every pool made so far is destroyed again.
HI_S32 create_user_pools(HI_U32 n, const ChannelSizes* sizes, const SAMPLE_VDEC_ATTR_S* attrs) {
    for (HI_U32 i = 0; i < n; ++i) {
        bool failed = false;
        // A channel without a picture size or frame count gets no pool of its own.
        if (sizes[i].pic != 0 && attrs[i].u32FrameBufCnt != 0) {
            VB_POOL_CONFIG_S cfg = {};
            cfg.u64BlkSize = sizes[i].pic;
            cfg.u32BlkCnt = attrs[i].u32FrameBufCnt;
            g_ahPicVbPool[i] = HI_MPI_VB_CreatePool(&cfg);
            failed = g_ahPicVbPool[i] == VB_INVALID_POOLID;
        }
        if (!failed && sizes[i].tmv != 0) {
            VB_POOL_CONFIG_S cfg = {};
            cfg.u64BlkSize = sizes[i].tmv;
            // One block more than there are reference frames, the same count that the merged pools
            // use.
            cfg.u32BlkCnt = attrs[i].stVdecVideoAttr.u32RefFrameNum + 1;
            g_ahTmvVbPool[i] = HI_MPI_VB_CreatePool(&cfg);
            failed = g_ahTmvVbPool[i] == VB_INVALID_POOLID;
        }
        if (failed) {
            // The rollback starts at the current channel, since its picture pool may exist
            // although its motion-vector pool failed. Entries that were never created are skipped
            // by destroy_user_pool.
            for (HI_S32 j = static_cast<HI_S32>(i); j >= 0; --j) {
                destroy_user_pool(&g_ahTmvVbPool[j]);
                destroy_user_pool(&g_ahPicVbPool[j]);
            }
            return HI_FAILURE;
        }
    }
    return HI_SUCCESS;
}

// The platform's channel attributes for one pipeline channel.
VDEC_CHN_ATTR_S channel_attr(const SAMPLE_VDEC_ATTR_S& a) {
    // Fields not set below stay 0, such as the frame buffer size of a type that is neither video
    // nor JPEG.
    VDEC_CHN_ATTR_S attr = {};
    attr.enType = a.enType;
    attr.enMode = a.enMode;
    attr.u32PicWidth = a.u32Width;
    attr.u32PicHeight = a.u32Height;
    // One byte per pixel for the compressed stream: 2073600 bytes at 1920 x 1080.
    attr.u32StreamBufSize = a.u32Width * a.u32Height;
    attr.u32FrameBufCnt = a.u32FrameBufCnt;
    if (is_video(a.enType)) {
        // False only for H.264 without B frames. Temporal prediction and its buffer size are
        // switched together.
        const bool tmvp = !(a.enType == PT_H264 && a.stVdecVideoAttr.enDecMode != VIDEO_DEC_MODE_IPB);
        attr.stVdecVideoAttr.u32RefFrameNum = a.stVdecVideoAttr.u32RefFrameNum;
        attr.stVdecVideoAttr.bTemporalMvpEnable = tmvp ? HI_TRUE : HI_FALSE;
        attr.stVdecVideoAttr.u32TmvBufSize = tmvp ? VDEC_GetTmvBufferSize(a.enType, a.u32Width, a.u32Height) : 0;
        // The same formula and arguments as in size_channel, so a frame buffer matches the block
        // size of its pool.
        attr.u32FrameBufSize = VDEC_GetPicBufferSize(a.enType, a.u32Width, a.u32Height,
                                                     PIXEL_FORMAT_YVU_SEMIPLANAR_420, a.stVdecVideoAttr.enBitWidth);
    } else if (a.enType == PT_JPEG || a.enType == PT_MJPEG) {
        // Still pictures are fed as whole frames, whatever mode the caller asked for.
        attr.enMode = VIDEO_MODE_FRAME;
        attr.u32FrameBufSize = VDEC_GetPicBufferSize(a.enType, a.u32Width, a.u32Height,
                                                     a.stVdecPictureAttr.enPixelFormat, DATA_BITWIDTH_8);
    }
    return attr;
}

// The pipeline's changes to the channel parameters.
HI_VOID apply_param(const SAMPLE_VDEC_ATTR_S& a, VDEC_CHN_PARAM_S* param) {
    // Overwrites only some fields, so the structure must already hold the channel's current
    // parameters.
    param->u32DisplayFrameNum = a.u32DisplayFrameNum;
    if (is_video(a.enType)) {
        param->stVdecVideoParam.enDecMode = a.stVdecVideoAttr.enDecMode;
        // Without B frames decoding order equals display order, so pictures can leave without
        // waiting to be reordered.
        param->stVdecVideoParam.enOutputOrder =
            a.stVdecVideoAttr.enDecMode != VIDEO_DEC_MODE_IPB ? VIDEO_OUTPUT_ORDER_DEC : VIDEO_OUTPUT_ORDER_DISP;
        param->stVdecVideoParam.enCompressMode = COMPRESS_MODE_TILE;
        param->stVdecVideoParam.enVideoFormat = VIDEO_FORMAT_TILE_64x16;
    } else {
        param->stVdecPictureParam.enPixelFormat = a.stVdecPictureAttr.enPixelFormat;
        param->stVdecPictureParam.u32Alpha = a.stVdecPictureAttr.u32Alpha;
    }
}

}  // namespace

// Bytes of one decoded picture. Video sizes add the motion-vector storage to the luma plane and
// multiply by 3 / 2 for 4:2:0 chroma; JPEG sizes follow the output pixel format.
HI_U32 VDEC_GetPicBufferSize(PAYLOAD_TYPE_E enType, HI_U32 u32Width, HI_U32 u32Height, PIXEL_FORMAT_E enPixelFormat,
                             DATA_BITWIDTH_E enBitWidth) {
    const HI_U32 w64 = ALIGN_UP(u32Width, 64u), h16 = ALIGN_UP(u32Height, 16u);
    const HI_U32 f = mv_line_units(w64, u32Width);
    switch (enType) {
        // For 1920 x 1080 there are 68 macroblock rows, so 68 * 4 * 32 = 8704 is added to 1920 *
        // 1088, and 3 / 2 of that is 3146496.
        case PT_H264: return (((u32Height + 15) / 16) * 4 * f + w64 * h16) * 3 / 2;
        case PT_H265: {
            const HI_U32 h64 = ALIGN_UP(u32Height, 64u);
            // Ten-bit pictures store the extra 2 bits per pixel separately: 480 * 1088 = 522240
            // bytes at 1920 x 1080, before the chroma factor.
            const HI_U32 ext = enBitWidth == DATA_BITWIDTH_10 ? (w64 * 2 / 8) * h64 : 0;
            return (((u32Height + 63) / 64) * 16 * f + w64 * h64 + ext) * 3 / 2;
        }
        case PT_JPEG:
        case PT_MJPEG:
            switch (enPixelFormat) {
                case PIXEL_FORMAT_RGB_565:
                case PIXEL_FORMAT_BGR_565:
                case PIXEL_FORMAT_ARGB_1555:
                // Packed RGB has no chroma planes, so the size is just the aligned row, at 2, 3 or
                // 4 bytes per pixel, times the aligned height.
                case PIXEL_FORMAT_ABGR_1555: return ALIGN_UP(u32Width * 2, 16u) * h16;
                case PIXEL_FORMAT_RGB_888:
                case PIXEL_FORMAT_BGR_888: return ALIGN_UP(u32Width * 3, 16u) * h16;
                case PIXEL_FORMAT_ARGB_8888:
                case PIXEL_FORMAT_ABGR_8888: return ALIGN_UP(u32Width * 4, 16u) * h16;
                default: return w64 * h16 * 3 / 2;
            }
        default: return 0;
    }
}

HI_U32 VDEC_GetTmvBufferSize(PAYLOAD_TYPE_E enType, HI_U32 u32Width, HI_U32 u32Height) {
    switch (enType) {
        // H.264 takes 64 bytes per 16 x 16 macroblock: 120 * 64 * 68 = 522240 at 1920 x 1080.
        // H.265 takes 4 bytes per aligned column for each 64-line row, which gives 130560.
        case PT_H264: return ALIGN_UP(((u32Width + 15) / 16) * 64 * ((u32Height + 15) / 16), 128u);
        case PT_H265: return ALIGN_UP(u32Width, 64u) * ((u32Height + 63) / 64) * 4;
        default: return 0;
    }
}

HI_S32 SAMPLE_COMM_VDEC_InitVBPool(HI_U32 ChnNum, SAMPLE_VDEC_ATTR_S* pastSampleVdec) {
    // The size array below is fixed, so a larger channel count is refused before anything is
    // written.
    if (ChnNum > kMaxSizedChannels) return HI_FAILURE;
    ChannelSizes sizes[kMaxSizedChannels];
    VB_CONFIG_S config;
    memset(&config, 0, sizeof config);
    for (HI_U32 i = 0; i < ChnNum; ++i) size_channel(pastSampleVdec[i], &sizes[i]);

    // Picture pools come first, with as many blocks as the channels have frame buffers.
    const HI_S32 last_pic = merge_pools(
        ChnNum, sizes, pastSampleVdec, 0, [](ChannelSizes& s) { return s.pic; },
        [](ChannelSizes& s) -> bool& { return s.pic_merged; }, [](const SAMPLE_VDEC_ATTR_S& a) { return a.u32FrameBufCnt; },
        &config);
    // Motion-vector pools continue in the slot after the last picture pool. They stay separate
    // even where a block size is equal, because each pass compares only its own sizes.
    const HI_S32 last = merge_pools(
        ChnNum, sizes, pastSampleVdec, last_pic + 1, [](ChannelSizes& s) { return s.tmv; },
        [](ChannelSizes& s) -> bool& { return s.tmv_merged; },
        [](const SAMPLE_VDEC_ATTR_S& a) { return a.stVdecVideoAttr.u32RefFrameNum + 1; }, &config);
    // Slots are filled without gaps, so the last index plus one is the pool count; with no
    // channels it is -1 + 1 = 0.
    config.u32MaxPoolCnt = static_cast<HI_U32>(last + 1);

    if (g_enVdecVBSource == VB_SOURCE_MODULE) {
        // Clears module pools left by an earlier run, because the configuration has to be set
        // before the pools are initialised.
        HI_MPI_VB_ExitModCommPool(VB_UID_VDEC);
        HI_S32 ret = HI_MPI_VB_SetModPoolConfig(VB_UID_VDEC, &config);
        if (ret != HI_SUCCESS) {
            SAMPLE_PRT_CALL_FAILED("HI_MPI_VB_SetModPoolConfigig", ret);
            return ret;
        }
        ret = HI_MPI_VB_InitModCommPool(VB_UID_VDEC);
        if (ret != HI_SUCCESS) {
            printf("HI_MPI_VB_InitModCommPool fail for 0x%x\n", static_cast<unsigned>(ret));
            HI_MPI_VB_ExitModCommPool(VB_UID_VDEC);
            return HI_FAILURE;
        }
        return HI_SUCCESS;
    }
    // User pools are built from the per-channel sizes and ignore the merged configuration. Any
    // other source needs nothing here and reports success.
    if (g_enVdecVBSource == VB_SOURCE_USER) return create_user_pools(ChnNum, sizes, pastSampleVdec);
    return HI_SUCCESS;
}

HI_VOID SAMPLE_COMM_VDEC_ExitVBPool(HI_VOID) {
    if (g_enVdecVBSource == VB_SOURCE_MODULE) {
        HI_MPI_VB_ExitModCommPool(VB_UID_VDEC);
    } else if (g_enVdecVBSource == VB_SOURCE_USER) {
        // Walks the whole table, not just the channels in use; empty entries cost nothing.
        for (HI_S32 i = VDEC_MAX_USER_POOL_CHN - 1; i >= 0; --i) {
            destroy_user_pool(&g_ahPicVbPool[i]);
            destroy_user_pool(&g_ahTmvVbPool[i]);
        }
    }
}

// Creates, configures and starts channels 0 to s32ChnNum - 1 in turn. The first failure returns at
// once and undoes nothing, so stopping the channels already created falls to the caller.
HI_S32 SAMPLE_COMM_VDEC_Start(HI_S32 s32ChnNum, SAMPLE_VDEC_ATTR_S* pastSampleVdec) {
    VDEC_MOD_PARAM_S mod;
    HI_S32 ret = HI_MPI_VDEC_GetModParam(&mod);
    if (ret != HI_SUCCESS) {
        SAMPLE_PRT_CALL_FAILED("HI_MPI_VDEC_GetModParam", ret);
        return ret;
    }
    // The buffer source belongs to the whole decoder module, so it is set before any channel is
    // created. Reading the parameters first keeps the other module settings.
    mod.enVdecVBSource = static_cast<VB_SOURCE_E>(g_enVdecVBSource);
    ret = HI_MPI_VDEC_SetModParam(&mod);
    if (ret != HI_SUCCESS) return ret;

    for (HI_S32 i = 0; i < s32ChnNum; ++i) {
        const SAMPLE_VDEC_ATTR_S& a = pastSampleVdec[i];
        const VDEC_CHN_ATTR_S attr = channel_attr(a);
        SAMPLE_CHECK_CHN_RET(HI_MPI_VDEC_CreateChn(i, &attr), "HI_MPI_VDEC_CreateChn", i);
        // User pools are attached after the channel exists and before it receives a stream.
        // Channels beyond the pool tables get none.
        if (g_enVdecVBSource == VB_SOURCE_USER && i < VDEC_MAX_USER_POOL_CHN) {
            const VDEC_CHN_POOL_S pools = {g_ahPicVbPool[i], g_ahTmvVbPool[i]};
            SAMPLE_CHECK_CHN_RET(HI_MPI_VDEC_AttachVbPool(i, &pools), "HI_MPI_VDEC_AttachVbPool", i);
        }
        VDEC_CHN_PARAM_S param;
        SAMPLE_CHECK_CHN_RET(HI_MPI_VDEC_GetChnParam(i, &param), "HI_MPI_VDEC_GetChnParam", i);
        apply_param(a, &param);
        ret = HI_MPI_VDEC_SetChnParam(i, &param);
        if (ret != HI_SUCCESS) return ret;
        // Comes last, so that no stream data arrives before the parameters are in force.
        SAMPLE_CHECK_CHN_RET(HI_MPI_VDEC_StartRecvStream(i), "HI_MPI_VDEC_StartRecvStream", i);
    }
    return HI_SUCCESS;
}

// Stops every channel, reports each failure, and returns the first.
HI_S32 SAMPLE_COMM_VDEC_Stop(HI_S32 s32ChnNum) {
    HI_S32 first = HI_SUCCESS;
    for (HI_S32 i = 0; i < s32ChnNum; ++i) {
        const struct {
            const char* label;
            // Braced initialisers are evaluated from left to right, so receiving stops before the
            // channel is destroyed. The destroy is attempted even if the stop failed.
            HI_S32 ret;
        } steps[] = {{"HI_MPI_VDEC_StopRecvStream", HI_MPI_VDEC_StopRecvStream(i)},
                     {"HI_MPI_VDEC_DestroyChn", HI_MPI_VDEC_DestroyChn(i)}};
        for (const auto& step : steps) {
            if (step.ret == HI_SUCCESS) continue;
            report_chn_failure(step.label, i, __FUNCTION__, __LINE__, step.ret);
            if (first == HI_SUCCESS) first = step.ret;
        }
    }
    return first;
}
