#include "vi/test_pattern.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

using namespace mpi::core;

namespace mpi::vi {
namespace {

constexpr int kBars = 7;
constexpr uint8_t kBarRgb[kBars][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                        {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
constexpr Yuv kBlack{16, 128, 128};
constexpr Yuv kWhite{235, 128, 128};

uint32_t even(uint32_t v) { return v & ~1u; }

void fill_rect(ImageView& v, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Yuv c) {
    for (uint32_t y = y0; y < y1; ++y) std::memset(v.plane[0] + size_t(y) * v.stride[0] + x0, c.y, x1 - x0);
    const uint32_t cx0 = x0 / 2, cx1 = std::min((x1 + 1) / 2, v.chroma_width());
    for (uint32_t y = y0 / 2; y < std::min((y1 + 1) / 2, v.chroma_height()); ++y) {
        std::memset(v.plane[1] + size_t(y) * v.stride[1] + cx0, c.u, cx1 - cx0);
        std::memset(v.plane[2] + size_t(y) * v.stride[2] + cx0, c.v, cx1 - cx0);
    }
}

// The still part of the pattern, drawn once per size.
const Image& background(uint32_t width, uint32_t height) {
    // Never destroyed: input workers may still draw while the process exits.
    static std::mutex& lock = *new std::mutex;
    static auto& cache = *new std::map<std::pair<uint32_t, uint32_t>, Image>;
    std::lock_guard<std::mutex> l(lock);
    auto it = cache.find({width, height});
    if (it != cache.end()) return it->second;
    Image img(width, height);
    ImageView& v = img.view();
    v.fill(kBlack);
    const uint32_t bars_h = even(height * 2 / 3);
    for (int i = 0; i < kBars; ++i) {
        const uint32_t x0 = even(width * i / kBars), x1 = i + 1 == kBars ? width : even(width * (i + 1) / kBars);
        fill_rect(v, x0, 0, x1, bars_h, rgb_to_yuv(kBarRgb[i][0], kBarRgb[i][1], kBarRgb[i][2]));
    }
    return cache.emplace(std::make_pair(width, height), std::move(img)).first->second;
}

}  // namespace

void vi_test_pattern_bar_rgb(int i, uint8_t rgb[3]) { std::memcpy(rgb, kBarRgb[std::clamp(i, 0, kBars - 1)], 3); }

RECT_S vi_test_pattern_block(uint32_t width, uint32_t height, uint32_t frame) {
    const uint32_t bw = std::max(2u, even(width / 16)), bh = std::max(2u, even(height / 6));
    const uint32_t band_top = even(height * 2 / 3);
    const uint32_t travel = width > bw ? width - bw : 1;
    const uint32_t step = std::max(2u, even(width / 120));
    const uint32_t x = even(uint32_t((uint64_t(frame) * step) % travel));
    const uint32_t y = std::min(even(band_top + (height - band_top - bh) / 2), height - std::min(bh, height));
    return {static_cast<HI_S32>(x), static_cast<HI_S32>(y), std::min(bw, width), std::min(bh, height)};
}

PictureRef make_vi_test_pattern(uint32_t width, uint32_t height, uint32_t frame, uint64_t pts) {
    const Image& base = background(width, height);
    const RECT_S block = vi_test_pattern_block(width, height, frame);
    PictureRef pic = make_picture(
        width, height,
        [&](ImageView& dst) {
            const ImageView& src = base.view();
            std::memcpy(dst.plane[0], src.plane[0], size_t(src.stride[0]) * height);
            const size_t chroma = size_t(src.stride[1]) * src.chroma_height();
            std::memcpy(dst.plane[1], src.plane[1], chroma);
            std::memcpy(dst.plane[2], src.plane[2], chroma);
            fill_rect(dst, uint32_t(block.s32X), uint32_t(block.s32Y), uint32_t(block.s32X) + block.u32Width,
                      uint32_t(block.s32Y) + block.u32Height, kWhite);
        },
        pts);
    const_cast<Picture&>(*pic).time_ref = frame * 2;  // still ours alone
    return pic;
}

}  // namespace mpi::vi
