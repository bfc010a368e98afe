// The picture-getting threads: each takes the decoded pictures of a JPEG
// channel and saves every one to a file of its own.
#include <stdint.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "sample_comm_vdec.h"

namespace {

// A null result means the format cannot be saved, and GetPic ends its thread on it. A format added
// here must also be known to is_yuv or to the switch of SaveRGBFile, because GetPic picks the
// writer by is_yuv alone.
const char* file_extension(PIXEL_FORMAT_E format) {
    switch (format) {
        case PIXEL_FORMAT_RGB_565: return "rgb565";
        case PIXEL_FORMAT_BGR_565: return "bgr565";
        case PIXEL_FORMAT_RGB_888: return "rgb888";
        case PIXEL_FORMAT_BGR_888: return "bgr888";
        case PIXEL_FORMAT_ARGB_8888: return "argb8888";
        case PIXEL_FORMAT_ABGR_8888: return "abgr8888";
        case PIXEL_FORMAT_ARGB_1555: return "argb1555";
        case PIXEL_FORMAT_ABGR_1555: return "abgr1555";
        case PIXEL_FORMAT_YVU_SEMIPLANAR_420:
        case PIXEL_FORMAT_YUV_400: return "yuv";
        default: return nullptr;
    }
}

bool is_yuv(PIXEL_FORMAT_E format) {
    return format == PIXEL_FORMAT_YVU_SEMIPLANAR_420 || format == PIXEL_FORMAT_YUV_400;
}

// The code is widened to pointer size before the cast. StopGetPic joins with a null result
// pointer, so it does not see this value.
HI_VOID* thread_result(HI_S32 result) { return reinterpret_cast<HI_VOID*>(static_cast<intptr_t>(result)); }

// Writes the chroma bytes at every other offset from `first` of each row: one
// chroma plane of an interleaved one.
HI_VOID write_chroma_plane(FILE* file, const HI_U8* chroma, HI_U32 rows, HI_U32 stride, HI_U32 count, HI_U32 first,
                           HI_U8* row_buffer) {
    for (HI_U32 r = 0; r < rows; ++r) {
        const HI_U8* row = chroma + uint64_t(r) * stride;
        // With `first` 1 and `count` 3 this picks bytes 1, 3 and 5. `row_buffer` must hold `count`
        // bytes, and the row is read up to byte 2 * count - 1.
        for (HI_U32 i = 0; i < count; ++i) row_buffer[i] = row[2 * i + first];
        fwrite(row_buffer, count, 1, file);
    }
}

}  // namespace

// Writes the Y plane, then all of U, then all of V, each row without its stride padding. The
// picture is mapped once from the address of plane 0, so the chroma must follow directly after
// stride0 * height bytes of luma.
HI_VOID SAMPLE_COMM_VDEC_SaveYUVFile_Linear8Bit(FILE* pfd, VIDEO_FRAME_S* pVBuf) {
    const HI_U32 width = pVBuf->u32Width, height = pVBuf->u32Height;
    const HI_U32 stride0 = pVBuf->u32Stride[0], stride1 = pVBuf->u32Stride[1];
    HI_U32 size, chroma_rows;
    switch (pVBuf->enPixelFormat) {
        // Half as many chroma rows as luma rows: a stride of 1920 and a height of 1080 give
        // 3110400 mapped bytes and 540 chroma rows.
        case PIXEL_FORMAT_YVU_SEMIPLANAR_420:
            size = stride0 * height * 3 / 2;
            chroma_rows = height / 2;
            break;
        case PIXEL_FORMAT_YVU_SEMIPLANAR_422:
            size = stride0 * height * 2;
            chroma_rows = height;
            break;
        case PIXEL_FORMAT_YUV_400:
            size = stride0 * height;
            chroma_rows = 0;
            break;
        default:
            printf("%s %d: This YUV format is not support!\n", __FUNCTION__, __LINE__);
            return;
    }
    HI_U8* y_map = static_cast<HI_U8*>(HI_MPI_SYS_Mmap(pVBuf->u64PhyAddr[0], size));
    if (y_map == nullptr) {
        SAMPLE_PRT("HI_MPI_SYS_Mmap for pY_map fail!!");
        return;
    }
    fprintf(stderr, "saving......Y......");
    fflush(stderr);
    for (HI_U32 r = 0; r < height; ++r) fwrite(y_map + uint64_t(r) * stride0, width, 1, pfd);

    if (pVBuf->enPixelFormat != PIXEL_FORMAT_YUV_400) {
        fflush(pfd);
        fprintf(stderr, "U......");
        // Holds one row of one chroma plane, width / 2 bytes, and serves both planes in turn.
        HI_U8* row_buffer = static_cast<HI_U8*>(malloc(stride0));
        if (row_buffer == nullptr) {
            SAMPLE_PRT("malloc pTmpBuff (size=%d) fail!!!\n", stride0);
            // The luma is already in the file by now; only the chroma is left out.
            HI_MPI_SYS_Munmap(y_map, size);
            return;
        }
        // Semi-planar YVU: V at the even offsets of a chroma row, U at the odd.
        const HI_U8* chroma = y_map + uint64_t(stride0) * height;
        // U goes out first although V comes first in memory, so the file has the planar order Y,
        // U, V.
        write_chroma_plane(pfd, chroma, chroma_rows, stride1, width / 2, 1, row_buffer);
        fflush(pfd);
        fprintf(stderr, "V......");
        write_chroma_plane(pfd, chroma, chroma_rows, stride1, width / 2, 0, row_buffer);
        free(row_buffer);
    }
    fflush(pfd);
    fprintf(stderr, "done!\n");
    fflush(stderr);
    HI_MPI_SYS_Munmap(y_map, size);
}

// Writes the rows of a packed picture without padding. The row pitch is worked out from the width,
// not read from u32Stride, so the buffer must have its rows aligned to 16 bytes.
HI_VOID SAMPLE_COMM_VDEC_SaveRGBFile(FILE* pfd, VIDEO_FRAME_S* pVBuf) {
    const HI_U32 width = pVBuf->u32Width, height = pVBuf->u32Height;
    HI_U32 row_bytes;
    switch (pVBuf->enPixelFormat) {
        case PIXEL_FORMAT_ARGB_8888:
        case PIXEL_FORMAT_ABGR_8888: row_bytes = width * 4; break;
        case PIXEL_FORMAT_ARGB_1555:
        case PIXEL_FORMAT_ABGR_1555:
        case PIXEL_FORMAT_RGB_565:
        case PIXEL_FORMAT_BGR_565: row_bytes = width * 2; break;
        case PIXEL_FORMAT_RGB_888:
        case PIXEL_FORMAT_BGR_888: row_bytes = width * 3; break;
        default:
            printf("%s %d: This RGB format is not support!\n", __FUNCTION__, __LINE__);
            return;
    }
    // For RGB_888 at 100 x 50, row_bytes is 300, the pitch 304 and the mapped size 64 * 304 =
    // 19456 bytes.
    const HI_U32 pitch = ALIGN_UP(row_bytes, 16u);
    const HI_U32 size = ALIGN_UP(height, 16u) * pitch;
    HI_U8* map = static_cast<HI_U8*>(HI_MPI_SYS_Mmap(pVBuf->u64PhyAddr[0], size));
    if (map == nullptr) {
        printf("%s %d:HI_MPI_SYS_Mmap fail!!! u32Size=%d\n", __FUNCTION__, __LINE__, size);
        return;
    }
    fprintf(stderr, "saving......RGB..%d x %d......", width, height);
    fflush(stderr);
    for (HI_U32 r = 0; r < height; ++r) fwrite(map + uint64_t(r) * pitch, row_bytes, 1, pfd);
    fflush(pfd);
    fprintf(stderr, "done!\n");
    HI_MPI_SYS_Munmap(map, size);
}

// Thread body: takes a frame, saves it and gives it back until told to stop. Only THREAD_CTRL_STOP
// ends the loop; a pause does not hold it. `pArgs` points into the caller's array, which must stay
// valid until the thread is joined.
HI_VOID* SAMPLE_COMM_VDEC_GetPic(HI_VOID* pArgs) {
    VDEC_THREAD_PARAM_S* p = static_cast<VDEC_THREAD_PARAM_S*>(pArgs);
    const VDEC_CHN chn = p->s32ChnId;
    prctl(PR_SET_NAME, "VdecGetPic", 0, 0, 0);

    VDEC_CHN_ATTR_S attr;
    HI_S32 ret = HI_MPI_VDEC_GetChnAttr(chn, &attr);
    if (ret != HI_SUCCESS) {
        SAMPLE_PRT("chn %d get chn attr fail for %#x!\n", chn, static_cast<unsigned>(ret));
        return thread_result(HI_FAILURE);
    }
    if (attr.enType != PT_JPEG) {
        SAMPLE_PRT("chn %d enType %d do not suport save file!\n", chn, attr.enType);
        return thread_result(HI_FAILURE);
    }

    HI_S32 count = 0;
    while (VDEC_GetThreadCtrl(p) != THREAD_CTRL_STOP) {
        VIDEO_FRAME_INFO_S frame;
        // A failed get, a time-out included, does not end the thread. The control word is read
        // again only after this call returns, so a stop can take as long as the call waits.
        if (HI_MPI_VDEC_GetFrame(chn, &frame, p->s32MilliSec) != HI_SUCCESS) {
            usleep(1000);
            continue;
        }
        ++count;
        VIDEO_FRAME_S& picture = frame.stVFrame;
        const char* extension = file_extension(picture.enPixelFormat);
        if (extension == nullptr) {
            SAMPLE_PRT("enPixelFormat type err");
            // Every way out after a successful GetFrame must release the frame, or the channel
            // stays short of that buffer.
            HI_MPI_VDEC_ReleaseFrame(chn, &frame);
            return thread_result(HI_FAILURE);
        }
        char name[256];
        // The first picture of channel 0 with cFileName "a" in semi-planar 420 becomes
        // chn0_1_a.yuv. The count restarts with each thread, so a later run with the same names
        // overwrites the files.
        snprintf(name, sizeof name, "chn%d_%d_%s.%s", chn, count, p->cFileName, extension);
        FILE* file = fopen(name, "wb");
        if (file == nullptr) {
            SAMPLE_PRT("chn %d can't open file %s in get picture thread!\n", chn, name);
            HI_MPI_VDEC_ReleaseFrame(chn, &frame);
            return thread_result(HI_FAILURE);
        }
        printf("\33[0;34m chn %d saving yuv file:%s \33[0;39m \n", chn, name);

        // The YUV writer copies rows as they lie in memory, which gives a picture only when the
        // layout is linear and uncompressed.
        const bool saveable = !is_yuv(picture.enPixelFormat) ||
                              (picture.enVideoFormat == VIDEO_FORMAT_LINEAR && picture.enCompressMode == COMPRESS_MODE_NONE);
        if (!saveable) {
            SAMPLE_PRT("chn %d enPixelFormat %d do not suport save file!\n", chn, picture.enPixelFormat);
        } else if (is_yuv(picture.enPixelFormat)) {
            SAMPLE_COMM_VDEC_SaveYUVFile_Linear8Bit(file, &picture);
        } else {
            SAMPLE_COMM_VDEC_SaveRGBFile(file, &picture);
        }
        // Released only after saving, because the writers read the frame's own memory through a
        // mapping.
        ret = HI_MPI_VDEC_ReleaseFrame(chn, &frame);
        if (ret != HI_SUCCESS) {
            SAMPLE_PRT("chn %d HI_MPI_VDEC_ReleaseFrame fail for s32Ret=0x%x!\n", chn, static_cast<unsigned>(ret));
        }
        fclose(file);
        if (!saveable) break;
    }
    printf("\33[0;35m chn %d get pic thread return ...  \33[0;39m\n", chn);
    return thread_result(HI_SUCCESS);
}

// The thread of entry i goes into slot 128 + i, behind the stream-sending threads, so
// `pVdecThread` must be the whole table and not just its second half.
HI_VOID SAMPLE_COMM_VDEC_StartGetPic(HI_S32 s32ChnNum, VDEC_THREAD_PARAM_S* pstVdecGet, pthread_t* pVdecThread) {
    for (HI_S32 i = 0; i < s32ChnNum; ++i) {
        pthread_t* id = &pVdecThread[VDEC_GET_PIC_THREAD_BASE + i];
        *id = 0;
        if (pthread_create(id, nullptr, SAMPLE_COMM_VDEC_GetPic, &pstVdecGet[i]) != 0) {
            *id = 0;  // never joined
            SAMPLE_PRT("chn %d get pic thread create fail!\n", i);
        }
    }
}

// Stops and joins one thread before telling the next, so the waits add up over the channels. A
// slot of 0 is skipped, which covers threads that failed to start and a repeated call.
HI_VOID SAMPLE_COMM_VDEC_StopGetPic(HI_S32 s32ChnNum, VDEC_THREAD_PARAM_S* pstVdecGet, pthread_t* pVdecThread) {
    for (HI_S32 i = 0; i < s32ChnNum; ++i) {
        VDEC_SetThreadCtrl(&pstVdecGet[i], THREAD_CTRL_STOP);
        pthread_t* id = &pVdecThread[VDEC_GET_PIC_THREAD_BASE + i];
        if (*id != 0) {
            pthread_join(*id, nullptr);
            *id = 0;
        }
    }
}
