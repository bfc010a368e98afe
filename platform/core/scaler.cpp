/*
 * Scales 4:2:0 pictures with our own resampler, leaving to libswscale the sizes it declines;
 * scaled() runs the same path into a new picture, passing on the source's pts.
 */
#include "scaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace mpi::core {

void Scaler::scale(const Picture& src, const ImageView& dst) {
    // False means nothing is drawn yet: 1800 pixels to 200 across, say, needs 9 taps per output,
    // over kMaxTaps (8).
    if (own_.scale(src, dst)) return;
    SwsContext* sws = cached_scaler(context_, static_cast<int>(src.width), static_cast<int>(src.height),
                                    AV_PIX_FMT_YUV420P, static_cast<int>(dst.width), static_cast<int>(dst.height),
                                    AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR);
    if (!sws) return;
    const int src_stride[3] = {static_cast<int>(src.stride[0]), static_cast<int>(src.stride[1]),
                               static_cast<int>(src.stride[2])};
    const int dst_stride[3] = {static_cast<int>(dst.stride[0]), static_cast<int>(dst.stride[1]),
                               static_cast<int>(dst.stride[2])};
    sws_scale(sws, src.plane, src_stride, 0, static_cast<int>(src.height), dst.plane, dst_stride);
}

PictureRef Scaler::scaled(const PictureRef& src, uint32_t width, uint32_t height) {
    // At equal size the result is the source itself, its planes shared rather than copied.
    if (src->width == width && src->height == height) return src;
    return make_picture(width, height, [&](ImageView& dst) { scale(*src, dst); }, src->pts);
}

}  // namespace mpi::core
