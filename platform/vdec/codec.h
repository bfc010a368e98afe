// The libavcodec decoder behind one decoder channel: a parser cuts the stream
// into access units (so partial or merged packets still decode), the decoder
// turns them into pictures. Units that the parser ends at parameter sets
// repeated between the slices of one picture are joined again, so that a
// picture always reaches the decoder whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/libav.h"
#include "hi_vdec.h"

struct AVFrame;
struct AVPacket;

namespace mpi::vdec {

using FrameSink = std::function<void(const AVFrame* frame)>;

// The parsers and decoders read up to this many bytes past the end of their
// input: stream handed to a Codec is followed by as many readable bytes.
constexpr size_t kInputPadding = 64;

// What went wrong while decoding one piece of stream.
struct DecodeErrors {
    int format = 0;       // stream the decoder could not parse
    int unsupported = 0;  // features the decoder lacks
};

class Codec {
public:
    // H.264, H.265, or JPEG/MJPEG (one picture per packet, no parser).
    // Decode order outputs each picture as soon as it is decoded.
    Codec(PAYLOAD_TYPE_E type, bool decode_order);

    bool ok() const { return ctx_ != nullptr; }
    // IPB, IP (B pictures skipped) or I (only intra pictures).
    void set_decode_mode(VIDEO_DEC_MODE_E mode);
    // Reference frames the stream's parameter sets ask for (0 before any).
    int stream_refs() const;

    // `data` is followed by kInputPadding readable bytes.
    DecodeErrors feed(const uint8_t* data, size_t size, int64_t pts, const FrameSink& out);
    // Decodes everything still buffered: the end of the stream. The codec
    // takes no more stream afterwards.
    DecodeErrors drain(const FrameSink& out);

private:
    DecodeErrors decode(AVPacket* packet, const FrameSink& out);
    DecodeErrors decode_unit(uint8_t* data, int size, int64_t pts, const FrameSink& out);
    // Gathers a unit of the parser into the picture it belongs to; decodes the
    // picture once the next one is seen to begin, in the next unit or in
    // `rest`, the stream that follows the unit.
    DecodeErrors gather(const uint8_t* unit, int size, int64_t pts, const uint8_t* rest, size_t rest_size,
                        const FrameSink& out);
    DecodeErrors decode_gathered(const FrameSink& out);

    core::CodecContextPtr ctx_;
    core::ParserPtr parser_;
    core::PacketPtr packet_;
    core::FramePtr frame_;
    bool hevc_ = false;
    std::vector<uint8_t> picture_;  // the gathered units, then kInputPadding zero bytes
    int64_t picture_pts_ = 0;
};

}  // namespace mpi::vdec
