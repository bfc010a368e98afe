// The libavcodec encoder behind one encoder channel: H.264 (libx264), H.265
// (libx265), JPEG and MJPEG (mjpeg), ProRes (prores_ks), set up from the
// channel's attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/libav.h"
#include "core/picture.h"
#include "hi_venc.h"

struct AVFrame;

namespace mpi::venc {

// One unit of a coded picture: for H.264 and H.265 a NAL unit with its start
// code, for the others the whole picture.
struct Unit {
    uint32_t offset = 0;  // into EncodedPicture::bytes
    uint32_t length = 0;
    VENC_DATA_TYPE_U type{};
};

struct EncodedPicture {
    std::vector<uint8_t> bytes;
    std::vector<Unit> units;
    H264E_REF_TYPE_E ref_type = BASE_IDRSLICE;
    uint64_t pts = 0;  // of the picture it codes
};

using EncodedSink = std::function<void(EncodedPicture&&)>;

class Encoder {
public:
    explicit Encoder(const VENC_CHN_ATTR_S& attr);

    bool ok() const { return ctx_ != nullptr; }
    // `picture` has the channel's size and is limited-range YUV 4:2:0.
    // Pictures come out in coding order, possibly later than they went in.
    void encode(const core::PictureRef& picture, bool force_intra, const EncodedSink& out);
    // Codes every picture still held back; the encoder takes no more pictures.
    void flush(const EncodedSink& out);

private:
    // The frame the coder takes: H.264 and H.265 share the picture's planes
    // (the coders copy what they keep); the others convert into frame_.
    AVFrame* frame_for(const core::PictureRef& picture);
    void fill_frame(const core::Picture& picture);
    void receive(const EncodedSink& out);

    VENC_CHN_ATTR_S attr_;
    core::CodecContextPtr ctx_;
    core::FramePtr frame_;   // converted pictures
    core::FramePtr shared_;  // pictures handed over as they are
    core::PacketPtr packet_;
    core::SwsPtr sws_;       // ProRes: 4:2:0 8-bit to 4:2:2 10-bit
    int64_t next_pts_ = 0;
    std::map<int64_t, uint64_t> source_pts_;  // coder time stamp -> the picture's own
};

}  // namespace mpi::venc
