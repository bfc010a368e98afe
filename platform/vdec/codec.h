// The libavcodec decoder behind one decoder channel: the stream is split
// into whole pictures (vdec/picture_splitter.h), each handed to libavcodec as
// soon as its end is known, and the decoder turns them into pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/libav.h"
#include "hi_vdec.h"
#include "vdec/picture_splitter.h"

struct AVFrame;
struct AVPacket;

namespace mpi::vdec {

using FrameSink = std::function<void(const AVFrame* frame)>;

// What went wrong while decoding one piece of stream.
struct DecodeErrors {
    int format = 0;       // stream the decoder could not parse
    int unsupported = 0;  // features the decoder lacks
};

class PictureSplitter;

class Codec {
public:
    // H.264, H.265, or JPEG/MJPEG (one picture per packet). Decode order
    // outputs each picture as soon as it is decoded. A picture whose end
    // does not come is decoded once `max_picture_bytes` of it are held.
    Codec(PAYLOAD_TYPE_E type, bool decode_order, size_t max_picture_bytes);
    ~Codec();
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    bool ok() const { return ctx_ != nullptr; }
    // IPB, IP (B pictures skipped) or I (only intra pictures).
    void set_decode_mode(VIDEO_DEC_MODE_E mode);
    // Reference frames the stream's parameter sets ask for (0 before any).
    int stream_refs() const;

    // `data` is followed by kInputPadding readable bytes. With
    // `ends_picture` (a whole access unit in frame mode) the picture it
    // completes is decoded at once; otherwise when the next one begins.
    DecodeErrors feed(const uint8_t* data, size_t size, int64_t pts, bool ends_picture, const FrameSink& out);
    // Decodes everything still buffered: the end of the stream. The codec
    // takes no more stream afterwards.
    DecodeErrors drain(const FrameSink& out);

private:
    DecodeErrors decode(AVPacket* packet, const FrameSink& out);
    DecodeErrors decode_unit(const uint8_t* data, size_t size, int64_t pts, const FrameSink& out);

    core::CodecContextPtr ctx_;
    core::PacketPtr packet_;
    core::FramePtr frame_;
    std::unique_ptr<PictureSplitter> splitter_;  // H.264 and H.265 only
};

}  // namespace mpi::vdec
