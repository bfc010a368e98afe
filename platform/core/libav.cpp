/*
 * Ties the lifetime of libav objects to unique pointers by giving each type its matching release
 * function. The constructors return an empty pointer when libav cannot allocate. Codec contexts
 * are created through a function that first lowers libav's log level.
 */
#include "core/libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <mutex>

namespace mpi::core {
namespace {

void quiet_libav() {
    static std::once_flag once;
    // The level is global to the process and is set once, so a level chosen elsewhere later is not
    // overwritten by the next context. Fatal messages still get through.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

}  // namespace

// The libav functions that take a pointer's address also null it; here that clears only the local
// copy `p`, as the unique pointer has already given it up.
void LibavFree::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void LibavFree::operator()(AVCodecParserContext* p) const { av_parser_close(p); }
void LibavFree::operator()(AVFrame* p) const { av_frame_free(&p); }
void LibavFree::operator()(AVPacket* p) const { av_packet_free(&p); }
void LibavFree::operator()(SwrContext* p) const { swr_free(&p); }
void LibavFree::operator()(SwsContext* p) const { sws_freeContext(p); }

CodecContextPtr new_codec_context(const AVCodec* codec) {
    quiet_libav();
    if (!codec) return nullptr;
    return CodecContextPtr(avcodec_alloc_context3(codec));
}

FramePtr new_frame() { return FramePtr(av_frame_alloc()); }
PacketPtr new_packet() { return PacketPtr(av_packet_alloc()); }

// `sws` gives up ownership for the call and takes back whatever it returns, so a context is
// neither freed twice nor leaked. On failure `sws` ends up empty. The returned pointer is borrowed
// and lasts until a later call replaces the context or `sws` is destroyed.
SwsContext* cached_scaler(SwsPtr& sws, int src_width, int src_height, int src_format, int dst_width, int dst_height,
                          int dst_format, int flags) {
    // The cached context is freed by the call when it does not fit.
    sws.reset(sws_getCachedContext(sws.release(), src_width, src_height, AVPixelFormat(src_format), dst_width,
                                   dst_height, AVPixelFormat(dst_format), flags, nullptr, nullptr, nullptr));
    return sws.get();
}

}  // namespace mpi::core
