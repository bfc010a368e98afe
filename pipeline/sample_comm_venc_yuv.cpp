// Raw picture files for the encoder: one planar YUV 4:2:0 picture read into
// its planes, and planar chroma turned into semi-planar V,U pairs.
#include <stdlib.h>
#include <string.h>

#include "sample_comm_venc.h"

namespace {

// A heap copy of `n` bytes; null when the memory cannot be had, as for a
// negative count.
HI_U8* copy_of(const HI_U8* src, HI_S32 n) {
    if (n < 0) return nullptr;
    auto* copy = static_cast<HI_U8*>(malloc(static_cast<size_t>(n)));
    if (copy && n > 0) memcpy(copy, src, static_cast<size_t>(n));
    return copy;
}

void read_rows(FILE* fp, HI_U8* dst, HI_U32 width, HI_U32 rows, HI_U32 stride) {
    for (HI_U32 r = 0; r < rows; ++r) {
        const size_t got = fread(dst + static_cast<size_t>(r) * stride, 1, width, fp);
        (void)got;  // a short file leaves the rest of the picture as it was
    }
}

}  // namespace

HI_VOID SAMPLE_COMM_VENC_ReadOneFrame(FILE* fp, HI_U8* pY, HI_U8* pU, HI_U8* pV, HI_U32 width, HI_U32 height,
                                      HI_U32 stride, HI_U32 stride2) {
    read_rows(fp, pY, width, height, stride);
    read_rows(fp, pU, width / 2, height / 2, stride2);
    read_rows(fp, pV, width / 2, height / 2, stride2);
}

HI_S32 SAMPLE_COMM_VENC_PlanToSemi(HI_U8* pY, HI_S32 yStride, HI_U8* pU, HI_S32 uStride, HI_U8* pV, HI_S32 vStride,
                                   HI_S32 picWidth, HI_S32 picHeight) {
    (void)pY, (void)yStride, (void)vStride, (void)picWidth;
    const HI_S32 n = (uStride / 2) * (picHeight / 2);
    HI_U8* u = copy_of(pU, n);
    HI_U8* v = u ? copy_of(pV, n) : nullptr;
    if (!v) {
        free(u);
        printf("malloc buf failed");
        return HI_FAILURE;
    }
    const HI_S32 half = n / 2;
    for (HI_S32 i = 0; i < half; ++i) {
        pU[2 * i] = v[i];
        pU[2 * i + 1] = u[i];
        pV[2 * i] = v[half + i];
        pV[2 * i + 1] = u[half + i];
    }
    free(u);
    free(v);
    return HI_SUCCESS;
}
