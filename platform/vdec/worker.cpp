// The decoding worker of one channel: takes packets off the input queue,
// decodes them, and hands each picture to the bound sinks or, when nothing is
// bound, to a frame buffer for GetFrame.
#include <pthread.h>

#include <cstdio>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

#include "core/bind_graph.h"
#include "core/phys_memory.h"
#include "vdec/channel.h"
#include "vdec/codec.h"
#include "vdec/frames.h"

namespace mpi::vdec {
namespace {

// Describes a picture that already lies in a frame buffer. Only width and height come from the
// decoded frame; strides and plane addresses come from the layout, each address being the buffer's
// physical base plus the plane's offset.
VIDEO_FRAME_INFO_S frame_info(const AVFrame* frame, PIXEL_FORMAT_E format, const FrameLayout& layout, uint64_t phys,
                              int pool, uint32_t time_ref, uint64_t pts) {
    VIDEO_FRAME_INFO_S info{};
    VIDEO_FRAME_S& f = info.stVFrame;
    f.u32Width = static_cast<HI_U32>(frame->width);
    f.u32Height = static_cast<HI_U32>(frame->height);
    f.enField = VIDEO_FIELD_FRAME;
    f.enPixelFormat = format;
    f.enVideoFormat = VIDEO_FORMAT_LINEAR;
    f.enCompressMode = COMPRESS_MODE_NONE;
    f.enDynamicRange = DYNAMIC_RANGE_SDR8;
    for (uint32_t i = 0; i < layout.planes; ++i) {
        f.u32Stride[i] = layout.stride[i];
        f.u64PhyAddr[i] = phys + layout.offset[i];
    }
    f.u32TimeRef = time_ref;
    f.u64PTS = pts;
    info.u32PoolId = static_cast<HI_U32>(pool);
    info.enModId = HI_ID_VDEC;
    return info;
}

}  // namespace

// The codec and converter are locals of this thread, so they need no lock. lock_ is held just long
// enough to take one packet and copy the parameters, which leaves the queue open to other threads
// during decoding.
void Channel::run() {
    char name[16];
    std::snprintf(name, sizeof name, "vdec%d", id_);
    pthread_setname_np(pthread_self(), name);
    FrameConverter converter;
    std::unique_ptr<Codec> codec;
    for (;;) {
        Packet packet;
        VDEC_VIDEO_PARAM_S video{};
        {
            std::unique_lock<std::mutex> l(lock_);
            input_cv_.wait(l, [&] { return quit_ || !input_.empty(); });
            // Quit is tested before the queue is touched, so packets still queued at that moment
            // are not decoded.
            if (quit_) return;
            packet = std::move(input_.front());
            input_.pop_front();
            video = param_.stVdecVideoParam;
        }
        // A new stream starts with the parameters in force at its first packet.
        const bool video_type = is_video(attr_.enType);
        if (!codec) {
            codec = std::make_unique<Codec>(attr_.enType, video_type && video.enOutputOrder == VIDEO_OUTPUT_ORDER_DEC,
                                            attr_.u32StreamBufSize);
        }
        // Applied again before each packet, so a changed decode mode takes effect mid-stream,
        // while the output order stays as it was when the codec was built.
        if (video_type) codec->set_decode_mode(video.enDecMode);
        decode_packet(packet, *codec, converter);
        // decode_packet has drained the codec by now. Dropping it makes the next packet build a
        // fresh one.
        if (packet.end_of_stream) codec.reset();
    }
}

void Channel::decode_packet(Packet& packet, Codec& codec, FrameConverter& converter) {
    // Captures by reference, so it may be used only during this call. The reference count is read
    // anew for each picture.
    const FrameSink sink = [&](const AVFrame* frame) { emit(frame, codec.stream_refs(), converter); };
    DecodeErrors errors;
    // Without a usable codec the packet counts as one unsupported error and still passes through
    // the accounting below, so its bytes leave the totals.
    if (!codec.ok()) {
        errors.unsupported = 1;
    } else {
        // In frame mode a packet that ends a frame holds whole access units.
        const bool ends_picture = attr_.enMode == VIDEO_MODE_FRAME && packet.end_of_frame;
        errors = codec.feed(packet.bytes.data(), packet.size, static_cast<int64_t>(packet.pts), ends_picture, sink);
        if (packet.end_of_stream) {
            const DecodeErrors more = codec.drain(sink);
            errors.format += more.format;
            errors.unsupported += more.unsupported;
        }
    }
    {
        std::lock_guard<std::mutex> l(lock_);
        errors_.s32FormatErr += errors.format;
        errors_.s32StreamUnsprt += errors.unsupported;
        // The packet leaves the totals only after decoding, so one being decoded still counts as
        // left.
        left_bytes_ -= packet.size;
        --left_packets_;
        // Keeps the byte vector for reuse, up to kSparePackets of them; beyond that it is freed
        // with the packet.
        if (spare_bytes_.size() < kSparePackets) spare_bytes_.push_back(std::move(packet.bytes));
    }
    space_cv_.notify_all();
}

// Checks the picture against the channel's limits, then delivers or stores it. A refused picture
// raises one error counter, that of the first failed test, and is not added to decoded_.
void Channel::emit(const AVFrame* frame, int stream_refs, FrameConverter& converter) {
    const uint32_t width = static_cast<uint32_t>(frame->width), height = static_cast<uint32_t>(frame->height);
    const bool video = is_video(attr_.enType);
    PIXEL_FORMAT_E format = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    uint32_t alpha = 0;
    FrameLayout layout;
    {
        std::lock_guard<std::mutex> l(lock_);
        if (!video) {
            format = param_.stVdecPictureParam.enPixelFormat;
            alpha = param_.stVdecPictureParam.u32Alpha;
        }
        HI_S32* error = nullptr;
        if (width > attr_.u32PicWidth || height > attr_.u32PicHeight) {
            error = &errors_.s32PicSizeErrSet;
        } else if (video && stream_refs > static_cast<int>(attr_.stVdecVideoAttr.u32RefFrameNum)) {
            // This test also fills layout, which the copy into a frame buffer needs later.
            error = &errors_.s32RefErrSet;
        } else if (!output_layout(format, width, height, &layout) || layout.size > attr_.u32FrameBufSize) {
            error = &errors_.s32PicBufSizeErrSet;
        }
        if (error) {
            ++*error;
            return;
        }
    }
    const PictureRef picture = converter.to_picture(frame);
    if (!picture) return;

    if (core::deliver_if_bound({HI_ID_VDEC, 0, id_}, picture)) {
        std::lock_guard<std::mutex> l(lock_);
        ++decoded_;
        last_picture_ = picture;
        return;
    }

    // Nothing bound: the picture waits in a frame buffer until it is taken.
    int buffer;
    uint64_t phys;
    {
        std::unique_lock<std::mutex> l(lock_);
        // Blocks the worker until a buffer is free. On quit the picture is dropped uncounted.
        buffer_cv_.wait(l, [&] { return quit_ || free_buffer() >= 0; });
        if (quit_) return;
        buffer = free_buffer();
        // Marked busy under the same lock that found it free, so the copy below can run unlocked
        // without the buffer being chosen again.
        buffer_busy_[buffer] = true;
        phys = buffer_phys_[buffer];
    }
    converter.to_buffer(*picture, format, alpha, static_cast<uint8_t*>(core::phys_to_host(phys, layout.size)), layout);
    {
        std::lock_guard<std::mutex> l(lock_);
        const int pool = frame_blocks_.pool;
        ready_.push_back({static_cast<uint32_t>(buffer),
                          frame_info(frame, format, layout, phys, pool, decoded_ * 2, picture->pts)});
        ++decoded_;
        last_picture_ = picture;
    }
    output_cv_.notify_all();
}

}  // namespace mpi::vdec
