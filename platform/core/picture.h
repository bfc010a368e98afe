// Pictures as they travel between the host model's units.
//
// Every picture is 8-bit YUV 4:2:0 held as three planes (Y, U, V). Pictures are
// immutable once made and are passed by reference: a unit that forwards a
// picture never copies its pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace mpi::core {

struct Yuv {
    uint8_t y, u, v;
};

// BT.601 limited-range conversion, as the platform's output uses.
Yuv rgb_to_yuv(uint8_t r, uint8_t g, uint8_t b);

// A writable view of a YUV 4:2:0 image.
struct ImageView {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t* plane[3] = {};
    uint32_t stride[3] = {};

    uint32_t chroma_width() const { return (width + 1) / 2; }
    uint32_t chroma_height() const { return (height + 1) / 2; }
    void fill(Yuv c);
};

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* plane[3] = {};
    uint32_t stride[3] = {};
    uint64_t pts = 0;
    uint32_t time_ref = 0;
    std::shared_ptr<const void> storage;  // keeps the planes alive

    Yuv at(uint32_t x, uint32_t y) const {
        return {plane[0][y * stride[0] + x], plane[1][(y / 2) * stride[1] + x / 2],
                plane[2][(y / 2) * stride[2] + x / 2]};
    }
};

using PictureRef = std::shared_ptr<const Picture>;

// A picture with its own tightly packed planes (reused memory of the picture
// pool), filled by `fill`.
PictureRef make_picture(uint32_t width, uint32_t height, const std::function<void(ImageView&)>& fill,
                        uint64_t pts = 0);
PictureRef make_solid_picture(uint32_t width, uint32_t height, Yuv colour, uint64_t pts = 0);

// An owned, writable YUV 4:2:0 image (the compositor's canvas).
class Image {
public:
    Image() = default;
    Image(uint32_t width, uint32_t height);
    ImageView& view() { return view_; }
    const ImageView& view() const { return view_; }
    // A picture sharing nothing with this image: a snapshot of its pixels.
    PictureRef snapshot(uint64_t pts = 0) const;
    // A picture of this image's pixels themselves; the image must not be
    // drawn into while shared().
    PictureRef share(uint64_t pts = 0) const;
    // False once every picture share() handed out is gone, and then all
    // their readers' reads happened before the caller's next write.
    bool shared() const { return shares_->load(std::memory_order_acquire) > 0; }

private:
    std::shared_ptr<uint8_t[]> bytes_;
    std::shared_ptr<std::atomic<int>> shares_ = std::make_shared<std::atomic<int>>(0);
    ImageView view_;
};

}  // namespace mpi::core
