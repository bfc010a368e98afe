/*
 * Maps a window from its layer's image onto the composed picture, and decides on and does the
 * scaling of pictures that are fitted as they arrive.
 */
#include "vo/fitting.h"

#include <algorithm>

namespace mpi::vo {

RECT_S place(const RECT_S& r, const VO_VIDEO_LAYER_ATTR_S& layer, const Timing& t) {
    const RECT_S& disp = layer.stDispRect;
    const uint64_t iw = std::max<HI_U32>(layer.stImageSize.u32Width, 1);
    const uint64_t ih = std::max<HI_U32>(layer.stImageSize.u32Height, 1);
    auto sx = [&](uint64_t v) { return v * disp.u32Width / iw; };
    auto sy = [&](uint64_t v) { return v * disp.u32Height / ih; };
    int64_t x0 = disp.s32X + int64_t(sx(uint64_t(r.s32X))), y0 = disp.s32Y + int64_t(sy(uint64_t(r.s32Y)));
    // Edges are scaled, not widths, so adjoining windows still meet after rounding: with a 1920
    // wide image shown 1280 wide, a window ending at 1280 and one starting there both get 853,
    // then 852.
    int64_t x1 = disp.s32X + int64_t(sx(uint64_t(r.s32X) + r.u32Width));
    int64_t y1 = disp.s32Y + int64_t(sy(uint64_t(r.s32Y) + r.u32Height));
    x1 = std::min<int64_t>(x1, t.width);
    y1 = std::min<int64_t>(y1, t.height);
    x0 &= ~int64_t(1);
    y0 &= ~int64_t(1);
    x1 &= ~int64_t(1);
    y1 &= ~int64_t(1);
    if (x1 <= x0 || y1 <= y0) return RECT_S{0, 0, 0, 0};
    return RECT_S{int32_t(x0), int32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
}

bool fit_on_arrival(const Picture& picture, const RECT_S& rect) {
    // For a 1920x1080 picture, 960x540 is exactly a quarter and is fitted; 962x540 is not.
    return rect.u32Width > 0 && rect.u32Width <= picture.width && rect.u32Height <= picture.height &&
           uint64_t(rect.u32Width) * rect.u32Height * kFitShare <= uint64_t(picture.width) * picture.height;
}

PictureRef Fitter::fit(const PictureRef& picture, uint32_t width, uint32_t height) {
    std::lock_guard<std::mutex> l(lock_);
    return scaler_.scaled(picture, width, height);
}

}  // namespace mpi::vo
