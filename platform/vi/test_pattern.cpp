/*
 * Draws a moving test picture in planar YUV with half-size chroma. The still part, colour bars
 * over black, is drawn once per size and cached for the whole process behind a mutex. Each frame
 * is that background plus a white block whose place follows from the frame number and size alone,
 * so the old place can be worked out again instead of being stored. A TestPatternFrames object
 * keeps a few images and, once one is no longer shared, restores the background under its old
 * block and paints the new one. It has no lock of its own, so one object must not be used by two
 * threads at once.
 */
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

// Marks an image that holds the bare background, with no block to remove.
constexpr uint32_t kNoFrame = UINT32_MAX;

// Clears the lowest bit, rounding down (853 becomes 852), so that edges fall on whole chroma
// samples.
uint32_t even(uint32_t v) { return v & ~1u; }

// The end coordinates x1 and y1 are exclusive, and the caller keeps the rectangle inside the
// image: luma is not clipped here.
void fill_rect(ImageView& v, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Yuv c) {
    for (uint32_t y = y0; y < y1; ++y) std::memset(v.plane[0] + size_t(y) * v.stride[0] + x0, c.y, x1 - x0);
    // Chroma has half the resolution; an odd end rounds up so that the last luma column still gets
    // its colour. For x0 = 0 and x1 = 5, chroma columns 0 to 2 are written.
    const uint32_t cx0 = x0 / 2, cx1 = std::min((x1 + 1) / 2, v.chroma_width());
    for (uint32_t y = y0 / 2; y < std::min((y1 + 1) / 2, v.chroma_height()); ++y) {
        std::memset(v.plane[1] + size_t(y) * v.stride[1] + cx0, c.u, cx1 - cx0);
        std::memset(v.plane[2] + size_t(y) * v.stride[2] + cx0, c.v, cx1 - cx0);
    }
}

// Copies the part of `src` under `r` into `dst` (as fill_rect paints it).
void copy_rect(const ImageView& src, ImageView& dst, const RECT_S& r) {
    const uint32_t x0 = uint32_t(r.s32X), y0 = uint32_t(r.s32Y), x1 = x0 + r.u32Width, y1 = y0 + r.u32Height;
    for (uint32_t y = y0; y < y1; ++y)
        std::memcpy(dst.plane[0] + size_t(y) * dst.stride[0] + x0, src.plane[0] + size_t(y) * src.stride[0] + x0,
                    x1 - x0);
    // Must round exactly as fill_rect does, or a strip of the old block's chroma would stay behind
    // when the background is put back.
    const uint32_t cx0 = x0 / 2, cx1 = std::min((x1 + 1) / 2, dst.chroma_width());
    for (int p = 1; p < 3; ++p)
        for (uint32_t y = y0 / 2; y < std::min((y1 + 1) / 2, dst.chroma_height()); ++y)
            std::memcpy(dst.plane[p] + size_t(y) * dst.stride[p] + cx0, src.plane[p] + size_t(y) * src.stride[p] + cx0,
                        cx1 - cx0);
}

void copy_image(const ImageView& src, ImageView& dst) {
    copy_rect(src, dst, RECT_S{0, 0, src.width, src.height});
}

// The still part of the pattern, drawn once per size.
const Image& background(uint32_t width, uint32_t height) {
    // Never destroyed: input workers may still draw while the process exits.
    static std::mutex& lock = *new std::mutex;
    // References to map entries stay valid when others are added, and nothing is erased, so the
    // returned image can be read after the lock is released.
    static auto& cache = *new std::map<std::pair<uint32_t, uint32_t>, Image>;
    std::lock_guard<std::mutex> l(lock);
    auto it = cache.find({width, height});
    if (it != cache.end()) return it->second;
    Image img(width, height);
    ImageView& v = img.view();
    v.fill(kBlack);
    const uint32_t bars_h = even(height * 2 / 3);
    for (int i = 0; i < kBars; ++i) {
        // A bar ends where the next begins, as both use the same formula; the last runs to the
        // full width to leave no gap. At width 1920, bar 1 covers columns 274 to 547.
        const uint32_t x0 = even(width * i / kBars), x1 = i + 1 == kBars ? width : even(width * (i + 1) / kBars);
        fill_rect(v, x0, 0, x1, bars_h, rgb_to_yuv(kBarRgb[i][0], kBarRgb[i][1], kBarRgb[i][2]));
    }
    return cache.emplace(std::make_pair(width, height), std::move(img)).first->second;
}

}  // namespace

void vi_test_pattern_bar_rgb(int i, uint8_t rgb[3]) { std::memcpy(rgb, kBarRgb[std::clamp(i, 0, kBars - 1)], 3); }

RECT_S vi_test_pattern_block(uint32_t width, uint32_t height, uint32_t frame) {
    // For 1920x1080 the block is 120x180. The minimum of 2 keeps it visible in tiny pictures.
    const uint32_t bw = std::max(2u, even(width / 16)), bh = std::max(2u, even(height / 6));
    const uint32_t band_top = even(height * 2 / 3);
    const uint32_t travel = width > bw ? width - bw : 1;
    const uint32_t step = std::max(2u, even(width / 120));
    // The 64-bit product cannot overflow for large frame numbers. At width 1920 the step is 16 and
    // the travel 1800: frame 112 stands at 1792, and frame 113 wraps to 8.
    const uint32_t x = even(uint32_t((uint64_t(frame) * step) % travel));
    // Centres the block in the lower band: at height 1080 that is 720 + 90 = 810. The outer
    // minimum also catches the unsigned wrap in tiny pictures: at height 3 the subtraction wraps,
    // and y becomes 1.
    const uint32_t y = std::min(even(band_top + (height - band_top - bh) / 2), height - std::min(bh, height));
    return {static_cast<HI_S32>(x), static_cast<HI_S32>(y), std::min(bw, width), std::min(bh, height)};
}

PictureRef make_vi_test_pattern(uint32_t width, uint32_t height, uint32_t frame, uint64_t pts) {
    return TestPatternFrames().make(width, height, frame, pts);
}

// Frames kept for reuse: those a slow holder (a fetched frame, the output's
// queue) keeps beyond a few are let go.
constexpr size_t kMaxKept = 6;

TestPatternFrames::Kept& TestPatternFrames::free_memory(uint32_t width, uint32_t height) {
    // An image still shared is being shown or held somewhere, so painting into it would change a
    // picture already handed out.
    for (Kept& k : kept_)
        if (!k.image.shared() && k.image.view().width == width && k.image.view().height == height) return k;
    if (kept_.size() >= kMaxKept) kept_.erase(kept_.begin());
    Kept fresh{Image(width, height), kNoFrame};
    copy_image(background(width, height).view(), fresh.image.view());
    // The returned reference points into the vector and holds only until the next call, which may
    // erase or move entries.
    kept_.push_back(std::move(fresh));
    return kept_.back();
}

PictureRef TestPatternFrames::make(uint32_t width, uint32_t height, uint32_t frame, uint64_t pts) {
    Kept& k = free_memory(width, height);
    ImageView& v = k.image.view();
    if (k.frame != kNoFrame) {  // the block where that frame had it goes back to the background
        const RECT_S old = vi_test_pattern_block(width, height, k.frame);
        copy_rect(background(width, height).view(), v, old);
    }
    const RECT_S block = vi_test_pattern_block(width, height, frame);
    fill_rect(v, uint32_t(block.s32X), uint32_t(block.s32Y), uint32_t(block.s32X) + block.u32Width,
              uint32_t(block.s32Y) + block.u32Height, kWhite);
    k.frame = frame;
    PictureRef pic = k.image.share(pts);
    const_cast<Picture&>(*pic).time_ref = frame * 2;  // still ours alone
    return pic;
}

}  // namespace mpi::vi
