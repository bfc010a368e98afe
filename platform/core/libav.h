// libavcodec, libswscale and libswresample objects of the model's coders,
// each owned by a unique pointer, and the settings every coder shares.
#pragma once

#include <memory>

struct AVCodec;
struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace mpi::core {

struct LibavFree {
    void operator()(AVCodecContext* p) const;
    void operator()(AVCodecParserContext* p) const;
    void operator()(AVFrame* p) const;
    void operator()(AVPacket* p) const;
    void operator()(SwrContext* p) const;
    void operator()(SwsContext* p) const;
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, LibavFree>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, LibavFree>;
using FramePtr = std::unique_ptr<AVFrame, LibavFree>;
using PacketPtr = std::unique_ptr<AVPacket, LibavFree>;
using SwrPtr = std::unique_ptr<SwrContext, LibavFree>;
using SwsPtr = std::unique_ptr<SwsContext, LibavFree>;

// A context for `codec`; null when there is no codec or no memory. The coders
// report failures through their own results and status, so libav's own
// messages are kept off the console from the first context on.
CodecContextPtr new_codec_context(const AVCodec* codec);
FramePtr new_frame();
PacketPtr new_packet();

// The converter in `sws` when it already converts these sizes and formats
// (AVPixelFormat values), else a new one put in its place; null on failure.
SwsContext* cached_scaler(SwsPtr& sws, int src_width, int src_height, int src_format, int dst_width, int dst_height,
                          int dst_format, int flags);

}  // namespace mpi::core
