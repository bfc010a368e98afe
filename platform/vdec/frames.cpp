/*
 * Turns decoded frames into 8-bit 4:2:0 pictures, and those pictures into packed or semi-planar
 * images in a caller's buffer. A frame goes through to_picture() first; to_buffer() then writes
 * the result using a layout from output_layout(), which must have been computed for the same
 * format and size. Both the layout and the conversion look formats up in one table, so they agree
 * on what is supported. The converter keeps a separate scaler for each direction between calls, so
 * two threads must not use one converter at the same time.
 */
#include "vdec/frames.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace mpi::vdec {
namespace {

enum class Alpha { kNone, kTopBit, kLastByte };

struct OutputFormat {
    PIXEL_FORMAT_E format;
    AVPixelFormat av;
    uint32_t bytes_per_pixel;  // 0 for the YUV formats
    Alpha alpha;
};

// The 24-bit and 32-bit rows look swapped because libav names bytes in memory order while the
// platform names them from the top of the word: RGB_888 lies in memory as B, G, R. The 16-bit
// libav names describe the word itself, so there the names match. The 1555 rows use formats
// without alpha, whose top bit set_alpha() fills in.
constexpr OutputFormat kOutputFormats[] = {
    {PIXEL_FORMAT_YVU_SEMIPLANAR_420, AV_PIX_FMT_NV21, 0, Alpha::kNone},
    {PIXEL_FORMAT_YUV_400, AV_PIX_FMT_GRAY8, 0, Alpha::kNone},
    {PIXEL_FORMAT_RGB_565, AV_PIX_FMT_RGB565LE, 2, Alpha::kNone},
    {PIXEL_FORMAT_BGR_565, AV_PIX_FMT_BGR565LE, 2, Alpha::kNone},
    {PIXEL_FORMAT_RGB_888, AV_PIX_FMT_BGR24, 3, Alpha::kNone},
    {PIXEL_FORMAT_BGR_888, AV_PIX_FMT_RGB24, 3, Alpha::kNone},
    {PIXEL_FORMAT_ARGB_1555, AV_PIX_FMT_RGB555LE, 2, Alpha::kTopBit},
    {PIXEL_FORMAT_ABGR_1555, AV_PIX_FMT_BGR555LE, 2, Alpha::kTopBit},
    {PIXEL_FORMAT_ARGB_8888, AV_PIX_FMT_BGRA, 4, Alpha::kLastByte},
    {PIXEL_FORMAT_ABGR_8888, AV_PIX_FMT_RGBA, 4, Alpha::kLastByte},
};

const OutputFormat* find_format(PIXEL_FORMAT_E format) {
    for (const OutputFormat& f : kOutputFormats)
        if (f.format == format) return &f;
    return nullptr;
}

// Rounds up to a multiple of a, which need not be a power of two: align(4098, 16) is 4113 / 16 *
// 16 = 4112.
uint32_t align(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// Makes a converter write limited-range YUV or grey, as the platform's pictures
// are, whatever range its source has (grey counts as full range otherwise).
void write_limited_range(SwsContext* sws) {
    int *inv_table, *table, src_range, dst_range, brightness, contrast, saturation;
    if (sws_getColorspaceDetails(sws, &inv_table, &src_range, &table, &dst_range, &brightness, &contrast,
                                 &saturation) >= 0) {
        // The 0 selects limited range for the output; the other settings go back as they were
        // read.
        sws_setColorspaceDetails(sws, inv_table, src_range, table, 0, brightness, contrast, saturation);
    }
}

SwsContext* converter(core::SwsPtr& cached, int width, int height, AVPixelFormat from, AVPixelFormat to, bool to_yuv) {
    SwsContext* sws = core::cached_scaler(cached, width, height, from, width, height, to, SWS_BILINEAR);
    // Set on every call, so it holds whether the scaler is new or reused.
    if (sws && to_yuv) write_limited_range(sws);
    return sws;
}

void set_alpha(const OutputFormat& f, uint32_t alpha, uint8_t* base, const FrameLayout& layout, uint32_t width,
               uint32_t height) {
    if (f.alpha == Alpha::kNone) return;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = base + layout.offset[0] + uint64_t(y) * layout.stride[0];
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = row + x * f.bytes_per_pixel;
            if (f.alpha == Alpha::kLastByte) {
                px[3] = static_cast<uint8_t>(alpha);
            } else {
                // In a little-endian word byte 1 holds the top bit. With a nonzero alpha 0x7C
                // becomes 0xFC; with zero the bit is cleared and the colour bits stay.
                px[1] = static_cast<uint8_t>((px[1] & 0x7F) | (alpha ? 0x80 : 0));
            }
        }
    }
}

uint64_t frame_pts(const AVFrame* frame) {
    const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    return pts == AV_NOPTS_VALUE ? 0 : static_cast<uint64_t>(pts);
}

}  // namespace

// For 1920x1080 semi-planar the stride is 1920, chroma starts at 2073600 and the size is 2073600 +
// 1920 * 540 = 3110400. An odd height rounds its chroma rows up, 1081 giving 541. On an unknown
// format the layout is left untouched.
bool output_layout(PIXEL_FORMAT_E format, uint32_t width, uint32_t height, FrameLayout* layout) {
    const OutputFormat* f = find_format(format);
    if (!f) return false;
    *layout = FrameLayout{};
    if (f->bytes_per_pixel) {
        layout->planes = 1;
        layout->stride[0] = align(width * f->bytes_per_pixel, 16);
        layout->size = uint64_t(layout->stride[0]) * height;
        return true;
    }
    layout->stride[0] = align(width, 64);
    layout->size = uint64_t(layout->stride[0]) * height;
    layout->planes = 1;
    if (format == PIXEL_FORMAT_YVU_SEMIPLANAR_420) {
        layout->planes = 2;
        layout->stride[1] = layout->stride[0];
        layout->offset[1] = layout->size;
        layout->size += uint64_t(layout->stride[1]) * ((height + 1) / 2);
    }
    return true;
}

PictureRef FrameConverter::to_picture(const AVFrame* frame) {
    const uint32_t width = static_cast<uint32_t>(frame->width), height = static_cast<uint32_t>(frame->height);
    if (frame->format == AV_PIX_FMT_YUV420P) {
        // The clone adds a reference to the same planes, so they outlive the decoder's release of
        // its own frame.
        std::shared_ptr<AVFrame> ref(core::FramePtr(av_frame_clone(frame)));
        if (!ref) return nullptr;
        auto picture = std::make_shared<Picture>();
        picture->width = width;
        picture->height = height;
        for (int i = 0; i < 3; ++i) {
            picture->plane[i] = ref->data[i];
            picture->stride[i] = static_cast<uint32_t>(ref->linesize[i]);
        }
        picture->pts = frame_pts(frame);
        // The plane pointers set above stay valid only as long as this reference is held.
        picture->storage = std::move(ref);
        return picture;
    }
    // Everything else is converted, including the full-range 4:2:0 that JPEG decoding yields,
    // which has a libav format of its own. Null is returned if no scaler can be had.
    SwsContext* sws = converter(picture_sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                AV_PIX_FMT_YUV420P, true);
    if (!sws) return nullptr;
    return core::make_picture(
        width, height,
        [&](ImageView& view) {
            uint8_t* dst[4] = {view.plane[0], view.plane[1], view.plane[2], nullptr};
            int dst_stride[4] = {int(view.stride[0]), int(view.stride[1]), int(view.stride[2]), 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
        },
        frame_pts(frame));
}

// Returns without touching the buffer when the format is unknown or no scaler is available, and
// the caller gets no sign of it.
void FrameConverter::to_buffer(const Picture& picture, PIXEL_FORMAT_E format, uint32_t alpha, uint8_t* base,
                               const FrameLayout& layout) {
    const OutputFormat* f = find_format(format);
    if (!f) return;
    const int width = static_cast<int>(picture.width), height = static_cast<int>(picture.height);
    SwsContext* sws = converter(buffer_sws_, width, height, AV_PIX_FMT_YUV420P, f->av, f->bytes_per_pixel == 0);
    if (!sws) return;
    const uint8_t* src[4] = {picture.plane[0], picture.plane[1], picture.plane[2], nullptr};
    const int src_stride[4] = {int(picture.stride[0]), int(picture.stride[1]), int(picture.stride[2]), 0};
    uint8_t* dst[4] = {base + layout.offset[0], layout.planes > 1 ? base + layout.offset[1] : nullptr, nullptr,
                       nullptr};
    const int dst_stride[4] = {int(layout.stride[0]), int(layout.stride[1]), 0, 0};
    sws_scale(sws, src, src_stride, 0, height, dst, dst_stride);
    // Has to follow the scaling, which writes whole pixels and would overwrite the alpha.
    set_alpha(*f, alpha, base, layout, picture.width, picture.height);
}

}  // namespace mpi::vdec
