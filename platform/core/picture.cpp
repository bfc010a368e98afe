/*
 * Builds pictures on pooled buffers, either by filling fresh planes or from a drawable image. One
 * helper lays out the planes and another wraps them as a picture whose storage pointer keeps the
 * buffer alive. An image can be copied with snapshot(), or lent without copying through share(),
 * which counts the pictures still out so the owner knows when it may draw again.
 */
#include "picture.h"

#include <algorithm>
#include <cstring>

#include "picture_pool.h"

namespace mpi::core {
namespace {

uint8_t clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Lays out three packed planes in one buffer of the picture pool.
std::shared_ptr<uint8_t[]> allocate_planes(uint32_t width, uint32_t height, ImageView& view) {
    view.width = width;
    view.height = height;
    // Rounded up for odd sizes: 5x3 has 15 luma bytes and 3x2 chroma planes, so U starts at 15, V
    // at 21 and the buffer is 27 bytes.
    const uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    const size_t luma = size_t(width) * height, chroma = size_t(cw) * ch;
    std::shared_ptr<uint8_t[]> bytes = take_picture_bytes(luma + 2 * chroma);
    view.plane[0] = bytes.get();
    view.plane[1] = bytes.get() + luma;
    view.plane[2] = bytes.get() + luma + chroma;
    view.stride[0] = width;
    view.stride[1] = view.stride[2] = cw;
    return bytes;
}

// A picture of the planes of `view`, kept alive by `storage`.
PictureRef picture_over(const ImageView& view, std::shared_ptr<const void> storage, uint64_t pts) {
    auto pic = std::make_shared<Picture>();
    pic->width = view.width;
    pic->height = view.height;
    for (int i = 0; i < 3; ++i) {
        pic->plane[i] = view.plane[i];
        pic->stride[i] = view.stride[i];
    }
    pic->pts = pts;
    // The planes are plain pointers into this storage, so they are valid only while a holder of
    // the picture or its storage remains.
    pic->storage = std::move(storage);
    return pic;
}

}  // namespace

Yuv rgb_to_yuv(uint8_t r, uint8_t g, uint8_t b) {
    // Fixed point with 8 fraction bits, where 128 rounds to nearest: white gives (220 * 255 + 128)
    // >> 8 = 219, plus 16 is 235.
    const int y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    const int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    const int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
    return {clamp8(y), clamp8(u), clamp8(v)};
}

void ImageView::fill(Yuv c) {
    // Goes row by row because a view's stride may exceed its width; bytes past the width are left
    // alone.
    for (uint32_t y = 0; y < height; ++y) std::memset(plane[0] + size_t(y) * stride[0], c.y, width);
    for (uint32_t y = 0; y < chroma_height(); ++y) {
        std::memset(plane[1] + size_t(y) * stride[1], c.u, chroma_width());
        std::memset(plane[2] + size_t(y) * stride[2], c.v, chroma_width());
    }
}

PictureRef make_picture(uint32_t width, uint32_t height, const std::function<void(ImageView&)>& fill,
                        uint64_t pts) {
    ImageView view;
    auto bytes = allocate_planes(width, height, view);
    // The buffer may still hold an earlier picture's pixels, so `fill` must write every sample. It
    // runs before the picture exists, so no reader sees a half-drawn one.
    fill(view);
    return picture_over(view, std::move(bytes), pts);
}

PictureRef make_solid_picture(uint32_t width, uint32_t height, Yuv colour, uint64_t pts) {
    return make_picture(width, height, [colour](ImageView& v) { v.fill(colour); }, pts);
}

// The pixels start out undefined; draw over the whole image before sharing or copying it.
Image::Image(uint32_t width, uint32_t height) { bytes_ = allocate_planes(width, height, view_); }

PictureRef Image::share(uint64_t pts) const {
    // The last holder's release pairs with the acquire in shared().
    shares_->fetch_add(1, std::memory_order_relaxed);
    // The picture holds the counter jointly with the image, so its release can still count down
    // after the image is gone.
    std::shared_ptr<std::atomic<int>> shares = shares_;
    // This deleter frees no pixels itself. It lowers the count when the last copy of the picture's
    // storage goes, while the captured `bytes` keeps the buffer alive even if the image is
    // destroyed first.
    std::shared_ptr<const void> storage(bytes_.get(), [bytes = bytes_, shares](const void*) {
        shares->fetch_sub(1, std::memory_order_release);
    });
    return picture_over(view_, std::move(storage), pts);
}

PictureRef Image::snapshot(uint64_t pts) const {
    const ImageView& src = view_;
    return make_picture(
        src.width, src.height,
        [&src](ImageView& dst) {
            // Each plane is copied in one block, which relies on source and copy both having the
            // packed layout of allocate_planes(), with equal strides and no padding.
            std::memcpy(dst.plane[0], src.plane[0], size_t(src.stride[0]) * src.height);
            const size_t chroma = size_t(src.stride[1]) * src.chroma_height();
            std::memcpy(dst.plane[1], src.plane[1], chroma);
            std::memcpy(dst.plane[2], src.plane[2], chroma);
        },
        pts);
}

}  // namespace mpi::core
