// The thumbnail of a DCF JPEG: the picture between the last start-of-image
// marker before the first end-of-image marker that follows one, and that
// marker's end.
#include <stdlib.h>
#include <sys/stat.h>

#include "sample_comm_venc.h"

// Hands the thumbnail from FileTrans_GetThmFromJpg, which allocates it, to
// SAMPLE_COMM_VENC_Getdcfinfo, which writes and frees it. There is a single slot, so calls must
// not overlap.
HI_U8* DstBuf = nullptr;

namespace {

constexpr long kMaxThmSize = 65536;
constexpr size_t kPathLen = 128;

struct Range {
    long start = 0;
    long end = 0;
};

// With start markers at bytes 0 and 100 and an end marker at 5000, the range is 100 to 5002, hence
// 4902 bytes. A later start marker overrides an earlier one, which is how the outer picture's own
// start is passed over.
Range scan_markers(FILE* fp) {
    Range r;
    bool start_seen = false;
    int prev = EOF;
    for (long offset = 0;; ++offset) {
        const int c = getc(fp);
        if (c == EOF) break;
        if (prev == 0xFF && c == 0xD8) {
            // `offset` is at the marker's second byte, so the picture begins one byte earlier;
            // below, the end is one past the second byte.
            r.start = offset - 1;
            start_seen = true;
        } else if (prev == 0xFF && c == 0xD9) {
            r.end = offset + 1;
            // An end marker ahead of any start marker does not stop the scan. If none follows the
            // start, the end stays at or below it and the caller sees a size of zero or less.
            if (start_seen) break;
        }
        prev = c;
    }
    return r;
}

// Reads `size` bytes at `start` into a new block; null after its message.
HI_U8* read_range(FILE* fp, long start, long size, HI_U32* read_len) {
    auto* block = static_cast<HI_U8*>(malloc(static_cast<size_t>(size)));
    if (!block) {
        printf("memory malloc fail!");
        return nullptr;
    }
    // The scan has moved the file position, so it must be set back first. A failed seek counts as
    // zero bytes read and takes the error path.
    const size_t got = fseek(fp, start, SEEK_SET) == 0 ? fread(block, 1, static_cast<size_t>(size), fp) : 0;
    *read_len = static_cast<HI_U32>(got);
    if (got != static_cast<size_t>(size)) {
        free(block);
        printf("fread fail!");
        return nullptr;
    }
    return block;
}

}  // namespace

HI_S32 FileTrans_GetThmFromJpg(const HI_CHAR* JPGPath, HI_U32* DcfLen) {
    FILE* fp = fopen(JPGPath, "rb");
    if (!fp) {
        printf("file %s not exist!", JPGPath);
        return HI_FAILURE;
    }
    struct stat st;
    // A failed fstat gives size 0, which makes the check below refuse the picture.
    const long file_size = fstat(fileno(fp), &st) == 0 ? static_cast<long>(st.st_size) : 0;
    const Range r = scan_markers(fp);
    const long size = r.end - r.start;
    HI_U8* block = nullptr;
    if (size <= 0) {
        printf("get .thm 11 fail!");
    } else if (size > kMaxThmSize) {
        printf("Thm is too large than MAX_THM_SIZE, get .thm 22 fail!");
    } else if (size >= file_size) {
        // A JPEG without a thumbnail yields a range that spans the entire file.
        printf("NO DCF info, get .thm 33 fail!");
    } else {
        block = read_range(fp, r.start, size, DcfLen);
    }
    fclose(fp);
    if (!block) return HI_FAILURE;
    // The old block is released only once a new one is ready, so a failed call leaves DstBuf
    // untouched.
    free(DstBuf);  // a thumbnail nobody collected
    DstBuf = block;
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VENC_Getdcfinfo(const char* SrcJpgPath, const char* DstThmPath) {
    char szSrc[kPathLen], szDst[kPathLen];
    // A path cut short would name another file: refused instead.
    if (snprintf(szSrc, sizeof szSrc, "%s", SrcJpgPath) >= static_cast<int>(sizeof szSrc) ||
        snprintf(szDst, sizeof szDst, "%s", DstThmPath) >= static_cast<int>(sizeof szDst)) {
        printf("path longer than %zu characters", kPathLen - 1);
        return HI_FAILURE;
    }
    HI_U32 u32Len = 0;
    if (FileTrans_GetThmFromJpg(szSrc, &u32Len) != HI_SUCCESS || u32Len == 0) {
        printf("fail to get thm");
        return HI_FAILURE;
    }
    FILE* fp = fopen(szDst, "w");
    if (!fp) {
        printf("file to create file %s", szDst);
        return HI_FAILURE;
    }
    HI_S32 s32Ret = HI_SUCCESS;
    for (HI_U32 written = 0; written < u32Len;) {
        const size_t n = fwrite(DstBuf + written, 1, u32Len - written, fp);
        if (n == 0) {
            printf("fail to wirte file, rtn=%d", static_cast<int>(n));
            s32Ret = HI_FAILURE;
            break;
        }
        written += static_cast<HI_U32>(n);
    }
    // fclose writes out what is still buffered, so a full disk may show only here.
    if (fclose(fp) != 0 && s32Ret == HI_SUCCESS) {
        printf("fail to wirte file, rtn=%d", EOF);
        s32Ret = HI_FAILURE;
    }
    free(DstBuf);
    DstBuf = nullptr;
    return s32Ret;
}
