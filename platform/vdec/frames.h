// Pictures out of the decoder: as the model's pictures for the bound sinks,
// and as frames in platform memory in a channel's output pixel format.
#pragma once

#include <cstdint>

#include "core/libav.h"
#include "core/picture.h"
#include "hi_video.h"

struct AVFrame;

namespace mpi::vdec {

using core::ImageView;
using core::Picture;
using core::PictureRef;

// How a picture of one output format lies in a frame buffer. Semi-planar
// formats keep the chroma plane right after the luma rows; packed RGB rows
// are 16-byte aligned. Packed formats name their components from the most
// significant bits of a little-endian pixel word (ARGB8888 is B, G, R, A in
// memory).
struct FrameLayout {
    uint32_t planes = 0;
    uint32_t stride[2] = {};
    uint64_t offset[2] = {};
    uint64_t size = 0;  // bytes the picture needs
};

// False for formats a decoder cannot output.
bool output_layout(PIXEL_FORMAT_E format, uint32_t width, uint32_t height, FrameLayout* layout);

class FrameConverter {
public:
    // 8-bit YUV 4:2:0 planes; shares the decoder's planes when they already are.
    PictureRef to_picture(const AVFrame* frame);
    // Writes the picture into a frame buffer at `base` laid out by `layout`;
    // formats with alpha get `alpha` (one bit of it for the 1555 formats).
    void to_buffer(const Picture& picture, PIXEL_FORMAT_E format, uint32_t alpha, uint8_t* base,
                   const FrameLayout& layout);

private:
    core::SwsPtr picture_sws_;
    core::SwsPtr buffer_sws_;
};

}  // namespace mpi::vdec
