// Raw capture: a thread takes raw frames from a VI pipe and appends them to
// "./data/<prefix>_pipe..._<count>.raw", packed lines unpacked into 16-bit
// samples, compressed lines as their length word says.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>

#include <vector>

#include "sample_comm_thread.h"
#include "sample_comm_vi.h"

// Runs one raw capture at a time on its own thread, with this record shared by the start, the
// thread and the stop. The start checks the prefix, collects a thread that ended by itself, fills
// the record and creates the thread; the stop clears the run flag and joins. The thread takes a
// first frame just to learn its size, format and compression for the file name, then takes, saves
// and releases the counted frames one by one. The record must be complete before the thread exists
// and stay unchanged until it has ended.
SAMPLE_VI_DUMP_THREAD_INFO_S g_stViDumpRawThreadInfo;

namespace {

// Bounds each wait for a frame, and with it the time a stop can spend on a pipe that delivers
// nothing.
constexpr HI_S32 kFrameWaitMs = 2000;

struct BitFormat {
    HI_U32 bits;
    PIXEL_FORMAT_E format;
};
// Read in both directions, so each width and each format may appear only once.
constexpr BitFormat kBitFormats[] = {
    {8, PIXEL_FORMAT_RGB_BAYER_8BPP},   {10, PIXEL_FORMAT_RGB_BAYER_10BPP}, {12, PIXEL_FORMAT_RGB_BAYER_12BPP},
    {14, PIXEL_FORMAT_RGB_BAYER_14BPP}, {16, PIXEL_FORMAT_RGB_BAYER_16BPP},
};

// A file-name prefix stays inside "./data": no directories, no "..".
bool safe_prefix(const char* name) { return !strchr(name, '/') && !strstr(name, ".."); }

// The frame's memory, mapped for a save; checks the format first.
HI_U8* map_frame(const VIDEO_FRAME_S* f, HI_U32 u32Nbit, HI_U32* size) {
    PIXEL_FORMAT_E expected;
    // A width missing from the table fails first, so `expected` is not read unset. This is also
    // where a frame of unknown format ends, since its width was looked up as 0.
    if (SAMPLE_COMM_VI_BitWidth2PixelFormat(u32Nbit, &expected) != HI_SUCCESS || f->enPixelFormat != expected) {
        SAMPLE_PRT("invalid pixel format:%d, u32Nbit: %d\n", f->enPixelFormat, u32Nbit);
        return nullptr;
    }
    *size = f->u32Stride[0] * f->u32Height;
    // The frame is known by its physical address and must be mapped before the CPU can read it.
    // The caller unmaps it with the same size.
    auto* data = static_cast<HI_U8*>(HI_MPI_SYS_Mmap(f->u64PhyAddr[0], *size));
    if (!data) SAMPLE_PRT("HI_MPI_SYS_Mmap fail !\n");
    return data;
}

// Ends a capture thread: the record says it is done.
HI_VOID* capture_end(SAMPLE_VI_DUMP_THREAD_INFO_S* info) {
    // Comes last, because once it is set the next start may join this thread and refill the
    // record.
    info->bThreadDone = HI_TRUE;
    return nullptr;
}

// Appends the frames of a running capture to `pfd`; false after a failure.
bool capture_frames(SAMPLE_VI_DUMP_THREAD_INFO_S* info, HI_U32 u32Nbit, FILE* pfd) {
    for (HI_S32 written = 0; info->bDump == 1 && written < info->s32Cnt; ++written) {
        VIDEO_FRAME_INFO_S stFrame;
        HI_S32 s32Ret = HI_MPI_VI_GetPipeFrame(info->ViPipe, &stFrame, kFrameWaitMs);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_VI_GetPipeFrame failed with %#x!\n", s32Ret);
            return false;
        }
        // The result is kept and judged only after the release below, so a failed save does not
        // hold on to the pipe's frame.
        const HI_S32 s32Save = SAMPLE_COMM_VI_SaveRaw(&stFrame.stVFrame, u32Nbit, pfd);
        if (s32Save != HI_SUCCESS) SAMPLE_PRT("SAMPLE_COMM_VI_SaveRaw failed with %#x!\n", s32Save);
        s32Ret = HI_MPI_VI_ReleasePipeFrame(info->ViPipe, &stFrame);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_VI_ReleasePipeFrame failed with %#x!\n", s32Ret);
            return false;
        }
        if (s32Save != HI_SUCCESS) return false;
    }
    return true;
}

}  // namespace

HI_U32 SAMPLE_COMM_VI_PixelFormat2BitWidth(PIXEL_FORMAT_E enPixelFormat) {
    for (const BitFormat& b : kBitFormats)
        if (b.format == enPixelFormat) return b.bits;
    return 0;
}

HI_S32 SAMPLE_COMM_VI_BitWidth2PixelFormat(HI_U32 u32Nbit, PIXEL_FORMAT_E* penPixelFormat) {
    for (const BitFormat& b : kBitFormats) {
        if (b.bits == u32Nbit) {
            *penPixelFormat = b.format;
            return HI_SUCCESS;
        }
    }
    return HI_FAILURE;
}

const HI_CHAR* SAMPLE_COMM_VI_CompressMode2String(COMPRESS_MODE_E enCompressMode) {
    switch (enCompressMode) {
        case COMPRESS_MODE_NONE: return "CMP_NONE";
        case COMPRESS_MODE_SEG: return "CMP_SEG";
        case COMPRESS_MODE_LINE: return "CMP_LINE";
        default: return "CMP_XXX";
    }
}

HI_S32 SAMPLE_COMM_VI_ConvertBitPixel(const HI_U8* pu8Data, HI_U32 u32DataNum, HI_U32 u32BitWidth,
                                      HI_U16* pu16OutData) {
    // The smallest groups of pixels that fill whole bytes: 4 x 10 bits are 5 bytes, 2 x 12 bits
    // are 3, and 4 x 14 bits are 7. The largest has 56 bits and so fits the 64-bit value below.
    HI_U32 group_bytes, group_pixels;
    switch (u32BitWidth) {
        case 10: group_bytes = 5, group_pixels = 4; break;
        case 12: group_bytes = 3, group_pixels = 2; break;
        case 14: group_bytes = 7, group_pixels = 4; break;
        default: SAMPLE_PRT("unsuport bitWidth: %d\n", u32BitWidth); return HI_FAILURE;
    }
    // Pixels beyond the last whole group are dropped: 1922 pixels of 10 bits make 480 groups, or
    // 1920 samples, and the last two outputs are not touched.
    const HI_U32 groups = u32DataNum / group_pixels;
    const HI_U64 mask = (1ull << u32BitWidth) - 1;
    for (HI_U32 g = 0; g < groups; ++g) {
        const HI_U8* src = pu8Data + size_t(g) * group_bytes;
        HI_U64 v = 0;
        // The first byte becomes the lowest. The bytes AB CD EF (hex) of a 12-bit group give v =
        // EFCDAB, from which the loop below takes DAB and then EFC.
        for (HI_U32 b = 0; b < group_bytes; ++b) v |= HI_U64(src[b]) << (8 * b);
        for (HI_U32 p = 0; p < group_pixels; ++p)
            pu16OutData[size_t(g) * group_pixels + p] = HI_U16((v >> (p * u32BitWidth)) & mask);
    }
    return static_cast<HI_S32>(groups * group_pixels);
}

HI_S32 SAMPLE_COMM_VI_SaveCompressParam(const VI_CMP_PARAM_S* pstCmpParam, FILE* pfd) {
    // Writes the structure as it lies in memory, so a reader of the file needs the same layout.
    fwrite(pstCmpParam, sizeof(VI_CMP_PARAM_S), 1, pfd);
    fflush(pfd);
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_SaveUncompressRaw(VIDEO_FRAME_S* pVBuf, HI_U32 u32Nbit, FILE* pfd) {
    HI_U32 u32Size;
    HI_U8* pUserPageAddr = map_frame(pVBuf, u32Nbit, &u32Size);
    if (!pUserPageAddr) return HI_FAILURE;
    const HI_U32 width = pVBuf->u32Width;
    // Only these widths need unpacking and the line buffer; 8-bit and 16-bit samples go to the
    // file as they are.
    const bool packed = u32Nbit == 10 || u32Nbit == 12 || u32Nbit == 14;
    HI_U16* pu16Data = nullptr;
    if (packed) {
        // Zeroed: samples the unpacking does not produce (a partial group at
        // the end of a line) are written as 0.
        pu16Data = static_cast<HI_U16*>(calloc(width, sizeof(HI_U16)));
        if (!pu16Data) {
            SAMPLE_PRT("alloc memory failed\n");
            HI_MPI_SYS_Munmap(pUserPageAddr, u32Size);
            return HI_FAILURE;
        }
    }
    SAMPLE_PRT("saving......dump data......u32Stride[0]: %d, width: %d\n", pVBuf->u32Stride[0], width);
    for (HI_U32 h = 0; h < pVBuf->u32Height; ++h) {
        // Lines lie one stride apart, which may be more than their pixels take up. Only the pixels
        // are written, so the padding does not reach the file.
        const HI_U8* line = pUserPageAddr + size_t(h) * pVBuf->u32Stride[0];
        if (u32Nbit == 8) {
            fwrite(line, 1, width, pfd);
        } else if (u32Nbit == 16) {
            fwrite(line, 2, width, pfd);
            fflush(pfd);
        } else {
            SAMPLE_COMM_VI_ConvertBitPixel(line, width, u32Nbit, pu16Data);
            fwrite(pu16Data, 2, width, pfd);
            fflush(pfd);
        }
    }
    fflush(pfd);
    SAMPLE_PRT("done u32TimeRef: %d!\n", pVBuf->u32TimeRef);
    // For 8 and 16 bits the pointer is still null, which free accepts.
    free(pu16Data);
    HI_MPI_SYS_Munmap(pUserPageAddr, u32Size);
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_SaveCompressedRaw(VIDEO_FRAME_S* pVBuf, HI_U32 u32Nbit, FILE* pfd) {
    HI_U32 u32Size;
    HI_U8* pUserPageAddr = map_frame(pVBuf, u32Nbit, &u32Size);
    if (!pUserPageAddr) return HI_FAILURE;
    SAMPLE_PRT("saving......dump data......u32Stride[0]: %d, width: %d\n", pVBuf->u32Stride[0], pVBuf->u32Width);
    HI_S32 s32Ret = HI_SUCCESS;
    // Ends at the first bad line; the lines before it are already in the file.
    for (HI_U32 h = 0; h < pVBuf->u32Height && s32Ret == HI_SUCCESS; ++h) {
        const HI_U8* line = pUserPageAddr + size_t(h) * pVBuf->u32Stride[0];
        // The length word itself needs two bytes; a line never holds more than its stride.
        const HI_U32 length = pVBuf->u32Stride[0] < 2 ? 0 : (HI_U32(line[0] | line[1] << 8) + 1) * 16;
        // A line starting with the bytes 0B 00 (hex) gives (11 + 1) * 16 = 192 bytes, counted from
        // the line's start and so including the length word. With a stride of 256, 0F 00 gives
        // exactly 256 and passes, while 10 00 gives 272 and is refused before the write can read
        // past the line. Length 0 arises only from a stride below 2.
        if (length == 0 || length > pVBuf->u32Stride[0]) {
            SAMPLE_PRT("compressed line %u of %u bytes exceeds the stride %u\n", h, length, pVBuf->u32Stride[0]);
            s32Ret = HI_FAILURE;
        } else {
            fwrite(line, 1, length, pfd);
        }
    }
    fflush(pfd);
    if (s32Ret == HI_SUCCESS) SAMPLE_PRT("done u32TimeRef: %d!\n", pVBuf->u32TimeRef);
    HI_MPI_SYS_Munmap(pUserPageAddr, u32Size);
    return s32Ret;
}

HI_S32 SAMPLE_COMM_VI_SaveRaw(VIDEO_FRAME_S* pVBuf, HI_U32 u32Nbit, FILE* pfd) {
    if (pVBuf->enCompressMode != COMPRESS_MODE_NONE) return SAMPLE_COMM_VI_SaveCompressedRaw(pVBuf, u32Nbit, pfd);
    return SAMPLE_COMM_VI_SaveUncompressRaw(pVBuf, u32Nbit, pfd);
}

HI_VOID* SAMPLE_COMM_VI_DumpRaw(HI_VOID* arg) {
    // Without a record there is nowhere to mark the end, so this return skips capture_end. Every
    // later return must go through it, or the next start would report the capture as still
    // running.
    if (!arg) {
        SAMPLE_PRT("arg is NULL\n");
        return nullptr;
    }
    auto* info = static_cast<SAMPLE_VI_DUMP_THREAD_INFO_S*>(arg);
    if (info->s32Cnt < 1) {
        SAMPLE_PRT("You really want to dump %d frame? That is impossible !\n", info->s32Cnt);
        return capture_end(info);
    }
    char szThreadName[32];
    snprintf(szThreadName, sizeof szThreadName, "VI_PIPE%d_DUMP_RAW", info->ViPipe);
    // For pipe 0 the full name has 17 characters and is cut to VI_PIPE0_DUMP_R.
    szThreadName[15] = '\0';  // the system keeps 15 characters
    prctl(PR_SET_NAME, szThreadName, 0, 0, 0);

    VIDEO_FRAME_INFO_S stFrame;
    HI_S32 s32Ret = HI_MPI_VI_GetPipeFrame(info->ViPipe, &stFrame, kFrameWaitMs);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_GetPipeFrame failed with %#x!\n", s32Ret);
        return capture_end(info);
    }
    // The description is copied before the frame goes back to the pipe. Only its fields are used
    // afterwards, not the image memory.
    const VIDEO_FRAME_S probe = stFrame.stVFrame;
    s32Ret = HI_MPI_VI_ReleasePipeFrame(info->ViPipe, &stFrame);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VI_ReleasePipeFrame failed with %#x!\n", s32Ret);
        return capture_end(info);
    }
    const HI_U32 u32Nbit = SAMPLE_COMM_VI_PixelFormat2BitWidth(probe.enPixelFormat);
    char szRawName[4 * VI_DUMP_NAME_LEN];
    // Prefix a on pipe 0 with uncompressed 12-bit frames of 1920 x 1080 and a count of 5 gives
    // ./data/a_pipe0_w1920_h1080_12bits_CMP_NONE_5.raw.
    snprintf(szRawName, sizeof szRawName, "./data/%s_pipe%d_w%d_h%d_%dbits_%s_%d.raw", info->aszName, info->ViPipe,
             probe.u32Width, probe.u32Height, u32Nbit, SAMPLE_COMM_VI_CompressMode2String(probe.enCompressMode),
             info->s32Cnt);
    szRawName[VI_DUMP_NAME_LEN - 1] = '\0';  // names are at most 127 characters: longer ones are cut
    // Opened for appending, so a second capture with the same name adds to the file. The data
    // directory must already exist, since fopen does not create it.
    FILE* pfd = fopen(szRawName, "ab");
    if (!pfd) {
        SAMPLE_PRT("open file %s fail !\n", szRawName);
        return capture_end(info);
    }
    bool ok = true;
    // The compression parameters go in once, ahead of the frames of this capture. If they cannot
    // be read, no frame is saved, but the file is still closed.
    if (probe.enCompressMode != COMPRESS_MODE_NONE) {
        VI_CMP_PARAM_S stCmpParam;
        s32Ret = HI_MPI_VI_GetPipeCmpParam(info->ViPipe, &stCmpParam);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_VI_GetPipeCmpParam failed with %#x!\n", s32Ret);
            ok = false;
        } else {
            SAMPLE_COMM_VI_SaveCompressParam(&stCmpParam, pfd);
        }
    }
    if (ok) capture_frames(info, u32Nbit, pfd);
    fclose(pfd);
    return capture_end(info);
}

HI_S32 SAMPLE_COMM_VI_StartDumpRawThread(VI_PIPE ViPipe, HI_S32 s32Cnt, const HI_CHAR* pzsName) {
    SAMPLE_VI_DUMP_THREAD_INFO_S& info = g_stViDumpRawThreadInfo;
    if (!pzsName) return EINVAL;
    // At most 127 characters are taken, so the zeroed buffer keeps a terminator and a longer
    // prefix is cut.
    const size_t len = strnlen(pzsName, VI_DUMP_NAME_LEN - 1);
    char name[VI_DUMP_NAME_LEN] = {};
    hi_memcpy(name, sizeof name, pzsName, len);
    if (!safe_prefix(name)) {
        SAMPLE_PRT("raw file prefix %s refused: it must not name a directory\n", name);
        return EINVAL;
    }
    // Checked before anything in the record changes, because a running thread still reads its
    // pipe, count and name.
    if (info.bThreadValid && !info.bThreadDone) {
        SAMPLE_PRT("a raw capture runs already on pipe %d\n", info.ViPipe);
        return EBUSY;
    }
    if (info.bThreadValid) {  // the last capture ended by itself: collect its thread
        pthread_join(info.ThreadId, nullptr);
        info.bThreadValid = HI_FALSE;
    }
    memcpy(info.aszName, name, sizeof name);
    info.ViPipe = ViPipe;
    info.s32Cnt = s32Cnt;
    info.bDump = 1;
    // Both flags are set before the thread is created. Clearing this one afterwards could erase
    // the mark of a thread that has already ended, and later starts would then be refused as busy.
    info.bThreadDone = HI_FALSE;
    const HI_S32 s32Ret = sample_thread_create(&info.ThreadId, nullptr, SAMPLE_COMM_VI_DumpRaw, &info);
    if (s32Ret != 0) {
        SAMPLE_PRT("create GetViFrame thread failed! %s\n", strerror(s32Ret));
        // bThreadValid is still false at this point, so a later stop will not join a thread that
        // does not exist.
        info.bDump = 0;
        return s32Ret;
    }
    info.bThreadValid = HI_TRUE;
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_StopDumpRawThread(HI_VOID) {
    SAMPLE_VI_DUMP_THREAD_INFO_S& info = g_stViDumpRawThreadInfo;
    // The flag has to be cleared before the join, or the join would wait for all the remaining
    // frames.
    info.bDump = 0;
    if (info.bThreadValid) {
        pthread_join(info.ThreadId, nullptr);
        info.bThreadValid = HI_FALSE;
    }
    return HI_SUCCESS;
}
