/*
 * Turns a semi-planar frame in platform memory into a three-plane picture. Format, size and
 * strides are checked first, then both planes are resolved to host pointers, and only then are the
 * pixels copied and the chroma pairs split. The result holds its own copy, so the frame can be
 * released afterwards.
 */
#include "frame_import.h"

#include <cstring>

#include "phys_memory.h"

namespace mpi::core {

PictureRef import_frame(const VIDEO_FRAME_S& f) {
    const bool vu = f.enPixelFormat == PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    if (!vu && f.enPixelFormat != PIXEL_FORMAT_YUV_SEMIPLANAR_420) return nullptr;
    // The zero checks also protect the (h - 1) and (ch - 1) below, which would wrap around in
    // unsigned arithmetic.
    if (f.enCompressMode != COMPRESS_MODE_NONE || f.u32Width == 0 || f.u32Height == 0) return nullptr;
    const uint32_t w = f.u32Width, h = f.u32Height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    if (f.u32Stride[0] < w || f.u32Stride[1] < 2 * cw) return nullptr;
    // The last row counts only its pixels, not its padding, so a buffer that ends right after them
    // is accepted: stride 112 at 100x50 needs 112 * 49 + 100 = 5588 bytes.
    const size_t luma_size = size_t(f.u32Stride[0]) * (h - 1) + w;
    const size_t chroma_size = size_t(f.u32Stride[1]) * (ch - 1) + 2 * cw;
    const auto* luma = static_cast<const uint8_t*>(phys_to_host(f.u64PhyAddr[0], luma_size));
    const auto* chroma = static_cast<const uint8_t*>(phys_to_host(f.u64PhyAddr[1], chroma_size));
    if (!luma || !chroma) return nullptr;
    return make_picture(
        w, h,
        [&](ImageView& v) {
            for (uint32_t y = 0; y < h; ++y) std::memcpy(v.plane[0] + size_t(y) * v.stride[0], luma + size_t(y) * f.u32Stride[0], w);
            // The first byte of each pair is V in YVU order and U in YUV order, so only the target
            // planes are exchanged and one loop serves both.
            uint8_t* first = v.plane[vu ? 2 : 1];
            uint8_t* second = v.plane[vu ? 1 : 2];
            for (uint32_t y = 0; y < ch; ++y) {
                const uint8_t* row = chroma + size_t(y) * f.u32Stride[1];
                for (uint32_t x = 0; x < cw; ++x) {
                    first[size_t(y) * v.stride[1] + x] = row[2 * x];
                    second[size_t(y) * v.stride[2] + x] = row[2 * x + 1];
                }
            }
        },
        f.u64PTS);
}

}  // namespace mpi::core
