/*
 * Turns raw pictures into coded H.264, H.265, JPEG, MJPEG or ProRes pictures through libavcodec.
 * The constructor reduces the channel's attributes to coder settings and opens the coder; when
 * that fails ctx_ stays empty, and encode and flush do nothing. Each picture is shared with or
 * converted for the coder, sent under a counting time stamp, and whatever packets are ready are
 * then drained, cut into units and passed to the sink. The coder may hold pictures back and
 * reorder them, so source_pts_ leads from the counter back to the picture's own time stamp. A
 * flush ends the stream.
 */
#include "venc/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "venc/attr_check.h"
#include "venc/settings.h"

namespace mpi::venc {
namespace {

// Asking for an encoder by name fixes the library used, whatever else the libavcodec build offers
// for the same codec.
const char* encoder_name(PAYLOAD_TYPE_E type) {
    switch (type) {
        case PT_H264: return "libx264";
        case PT_H265: return "libx265";
        case PT_JPEG:
        case PT_MJPEG: return "mjpeg";
        case PT_PRORES: return "prores_ks";
        default: return nullptr;
    }
}

// These types share the picture's planes with the coder and have their output split into NAL
// units; the others are converted first and come out as one unit.
bool is_video(PAYLOAD_TYPE_E t) { return t == PT_H264 || t == PT_H265; }

// Quality scale of the JPEG coder (1 best) for a quality factor of 1-99.
int jpeg_qscale(HI_U32 qfactor) { return std::clamp(1 + int(100 - qfactor) * 30 / 99, 1, 31); }
// Snapshots code at a fixed high quality.
constexpr int kSnapQscale = 2;
// The QP of QP-map channels before any map arrives.
constexpr int kQpMapStartQp = 30;

// The QP ratio the coders take for a difference of `delta` QP.
double qp_ratio(int delta) { return std::pow(2.0, delta / 6.0); }

// Rate control in one of three forms: a bit rate, a constant QP (qp >= 0) or a fixed JPEG quality
// (qscale > 0). The constructor leaves the rate fields unused for H.264 and H.265 when qp is set,
// and for JPEG when qscale is set; its ProRes branch reads none of this.
struct RcSetup {
    int64_t bit_rate = 0;  // bit/s; 0: constant quality
    int64_t max_rate = 0;
    int64_t min_rate = 0;
    int buffer = 0;
    int gop = 0;
    int qp = -1;           // constant QP when >= 0
    int i_qp = -1, b_qp = -1;
    int qscale = 0;        // JPEG coder: fixed quality when > 0
    bool crf = false;      // variable rate under the maximum
};

RcSetup rc_setup(const VENC_CHN_ATTR_S& a) {
    const VENC_RC_ATTR_S& rc = a.stRcAttr;
    RcSetup s;
    // Rates arrive in units of 1000 bit/s, and the buffer holds `stat` seconds of stream: 4000
    // with a stat of 2 gives 4000000 bit/s and a buffer of 8000000 bits. The product is taken in
    // 64 bits and capped because the codec context has an int there: 100000 with 60 would be
    // 6000000000 and becomes 2147483647.
    auto rate = [&](HI_U32 kbit, HI_U32 stat, bool constant) {
        s.bit_rate = int64_t(kbit) * 1000;
        s.max_rate = s.bit_rate;
        s.min_rate = constant ? s.bit_rate : 0;
        s.buffer = int(std::min<int64_t>(s.bit_rate * stat, INT32_MAX));
        s.crf = !constant;
    };
    switch (rc.enRcMode) {
        case VENC_RC_MODE_H264CBR:
        case VENC_RC_MODE_H265CBR:
            // The H.265 modes that share a case with H.264 are read through the H.264 member as
            // well, so the two attribute structures must keep the same layout.
            s.gop = int(rc.stH264Cbr.u32Gop);
            rate(rc.stH264Cbr.u32BitRate, rc.stH264Cbr.u32StatTime, true);
            break;
        case VENC_RC_MODE_H264VBR:
        case VENC_RC_MODE_H264AVBR:
        case VENC_RC_MODE_H265VBR:
        case VENC_RC_MODE_H265AVBR:
            s.gop = int(rc.stH264Vbr.u32Gop);
            rate(rc.stH264Vbr.u32MaxBitRate, rc.stH264Vbr.u32StatTime, false);
            break;
        case VENC_RC_MODE_H264FIXQP:
        case VENC_RC_MODE_H265FIXQP:
            s.gop = int(rc.stH264FixQp.u32Gop);
            s.qp = int(rc.stH264FixQp.u32PQp);
            s.i_qp = int(rc.stH264FixQp.u32IQp);
            s.b_qp = int(rc.stH264FixQp.u32BQp);
            break;
        case VENC_RC_MODE_H264QPMAP:
            s.gop = int(rc.stH264QpMap.u32Gop);
            s.qp = kQpMapStartQp;
            break;
        case VENC_RC_MODE_H265QPMAP:
            s.gop = int(rc.stH265QpMap.u32Gop);
            s.qp = kQpMapStartQp;
            break;
        // The JPEG coder cannot pad a small picture up to a minimum rate.
        case VENC_RC_MODE_MJPEGCBR:
            rate(rc.stMjpegCbr.u32BitRate, rc.stMjpegCbr.u32StatTime, true);
            s.min_rate = 0;
            break;
        case VENC_RC_MODE_MJPEGVBR:
            // The maximum serves as the target rate, so this mode is set up just like MJPEGCBR
            // with the same figures.
            rate(rc.stMjpegVbr.u32MaxBitRate, rc.stMjpegVbr.u32StatTime, true);
            s.min_rate = 0;
            break;
        case VENC_RC_MODE_MJPEGFIXQP: s.qscale = jpeg_qscale(rc.stMjpegFixQp.u32Qfactor); break;
        default: s.qscale = kSnapQscale; break;
    }
    return s;
}

std::string x26x_params(const VENC_CHN_ATTR_S& a, const RcSetup& rc) {
    // Intra pictures only where the GOP puts them; B pictures referenced by nothing.
    std::string p = "scenecut=0:keyint=" + std::to_string(rc.gop) + ":min-keyint=" + std::to_string(rc.gop);
    if (a.stVencAttr.enType == PT_H264) {
        p += ":b-pyramid=none:b-adapt=0";
        if (rc.qp >= 0) p += ":qp=" + std::to_string(rc.qp);
    } else {
        // Closed GOPs let each one be decoded without the pictures before it. libx265 prints
        // through a logger of its own, so its level has to be set here.
        p += ":b-pyramid=0:b-adapt=0:open-gop=0:log-level=error";
        // libx265 sizes its thread pool by the machine, not by the codec context.
        p += kThreads > 1 ? ":pools=" + std::to_string(kThreads) : std::string(":pools=none:frame-threads=1");
        if (rc.qp >= 0) p += ":qp=" + std::to_string(rc.qp);
        if (rc.i_qp >= 0) p += ":ipratio=" + std::to_string(qp_ratio(rc.qp - rc.i_qp));
        if (rc.b_qp >= 0) p += ":pbratio=" + std::to_string(qp_ratio(rc.b_qp - rc.qp));
    }
    // Quality steers the rate here; the constructor leaves bit_rate unset but still sets the
    // maximum rate and the buffer, which cap it.
    if (rc.crf) p += ":crf=23";
    return p;
}

// Every value other than baseline and main, known or not, ends up as high.
const char* h264_profile(HI_U32 p) {
    switch (p) {
        case VENC_H264_PROFILE_BASELINE: return "baseline";
        case VENC_H264_PROFILE_MAIN: return "main";
        default: return "high";
    }
}

// Start codes split H.264/H.265 stream into NAL units; each unit keeps its start code.
std::vector<std::pair<uint32_t, uint32_t>> nal_units(const uint8_t* d, uint32_t size) {
    std::vector<uint32_t> starts;
    // The bound keeps d[i + 2] inside the data; fewer than three bytes skip the loop altogether.
    for (uint32_t i = 0; i + 3 <= size; ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            // A zero before the three-byte code belongs to it: in 00 00 00 01 67 the match is at
            // index 1 and the unit starts at 0. The index test keeps d[i - 1] from reading before
            // the buffer.
            starts.push_back(i > 0 && d[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        // A unit runs up to the next start code and the last one to the end of the data, so the
        // units follow each other without gaps.
        const uint32_t end = k + 1 < starts.size() ? starts[k + 1] : size;
        units.emplace_back(starts[k], end - starts[k]);
    }
    // Data without any start code is still reported, as one unit, so that non-empty output has at
    // least one.
    if (units.empty() && size > 0) units.emplace_back(0, size);
    return units;
}

// The first byte after the start code of a unit.
uint8_t nal_header(const uint8_t* unit, uint32_t length) {
    // A zero third byte means the start code is four bytes long, putting the header at 4 instead
    // of 3. A unit that ends with its start code yields 0.
    const uint32_t at = length > 3 && unit[2] == 0 ? 4 : 3;
    return at < length ? unit[at] : 0;
}

// In the quality statistics libavcodec attaches to a packet, four bytes of quality come first and
// the picture type is the byte after them, hence index 4 and the size check of 5. A packet without
// them counts as a P picture.
int picture_type(const AVPacket* pkt) {
    size_t size = 0;
    const uint8_t* stats = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    return stats && size >= 5 ? int(stats[4]) : int(AV_PICTURE_TYPE_P);
}

H264E_NALU_TYPE_E h264_slice_type(int pict_type) {
    if (pict_type == AV_PICTURE_TYPE_I) return H264E_NALU_ISLICE;
    if (pict_type == AV_PICTURE_TYPE_B) return H264E_NALU_BSLICE;
    return H264E_NALU_PSLICE;
}

H265E_NALU_TYPE_E h265_slice_type(int pict_type) {
    if (pict_type == AV_PICTURE_TYPE_I) return H265E_NALU_ISLICE;
    if (pict_type == AV_PICTURE_TYPE_B) return H265E_NALU_BSLICE;
    return H265E_NALU_PSLICE;
}

// Fills the units and the reference type of one coded H.264 or H.265 picture.
void split_video(PAYLOAD_TYPE_E type, const AVPacket* pkt, EncodedPicture* out) {
    const int pict_type = picture_type(pkt);
    bool slice_seen = false;
    for (const auto& [offset, length] : nal_units(out->bytes.data(), uint32_t(out->bytes.size()))) {
        const uint8_t h = nal_header(out->bytes.data() + offset, length);
        Unit u{offset, length, {}};
        H264E_REF_TYPE_E ref = ENHANCE_PSLICE_NOTFORREF;
        bool slice = false;
        if (type == PT_H264) {
            // The low five bits are the NAL type and 0x60 masks the reference bits. 0x65 is type
            // 5, an IDR slice; 0x41 is type 1 with reference bits set, a slice others refer to;
            // 0x01 is type 1 that nothing refers to. Types other than slices pass their number
            // straight through as the enum value.
            const int nal = h & 0x1f;
            slice = nal == 1 || nal == 5;
            u.type.enH264EType = nal == 5 ? H264E_NALU_IDRSLICE : nal == 1 ? h264_slice_type(pict_type)
                                                                           : static_cast<H264E_NALU_TYPE_E>(nal);
            ref = nal == 5 ? BASE_IDRSLICE : (h & 0x60) ? BASE_PSLICE_REFBYBASE : ENHANCE_PSLICE_NOTFORREF;
        } else {
            // H.265 keeps the type in the six bits above the lowest: 0x26 gives 19, an IDR slice.
            // Types below 32 are slices, 16 to 21 are random access points, and even types below
            // 16 are not used for reference in their sub-layer. Type 21 is no IDR slice, yet its
            // reference type is still BASE_IDRSLICE.
            const int nal = (h >> 1) & 0x3f;
            slice = nal < 32;
            const bool irap = nal >= 16 && nal <= 21;
            const bool sub_layer_non_ref = nal < 16 && nal % 2 == 0;
            u.type.enH265EType = (nal == 19 || nal == 20) ? H265E_NALU_IDRSLICE
                                 : slice                  ? h265_slice_type(pict_type)
                                                          : static_cast<H265E_NALU_TYPE_E>(nal);
            ref = irap ? BASE_IDRSLICE : sub_layer_non_ref ? ENHANCE_PSLICE_NOTFORREF : BASE_PSLICE_REFBYBASE;
        }
        // The first slice decides for the whole picture. Without any slice, ref_type keeps its
        // initial BASE_IDRSLICE.
        if (slice && !slice_seen) {
            out->ref_type = ref;
            slice_seen = true;
        }
        out->units.push_back(u);
    }
}

// A ProRes frame: size (4), "icpf" (4), then the frame header: header size
// (2), reserved (1), version (1), encoder identifier (4), width (2), height
// (2), format flags (1), aspect ratio (high 4 bits) and frame-rate code (low 4).
constexpr size_t kProresIdentifierAt = 12;
// The identifier at 12 takes 4 bytes, width and height 2 each and the flags 1: 12 + 4 + 2 + 2 + 1
// = 21.
constexpr size_t kProresRateCodeAt = 21;

// Overwrites fields of the coder's own header in place, so the frame keeps its length and the size
// stored at its start stays right. Aspect ratio 2 with rate code 4 becomes 0x24. A frame too short
// to hold the fields is left alone.
void mark_prores_header(const VENC_ATTR_PRORES_S& p, std::vector<uint8_t>* frame) {
    if (frame->size() <= kProresRateCodeAt) return;
    std::copy(p.cIdentifier, p.cIdentifier + 4, frame->begin() + kProresIdentifierAt);
    (*frame)[kProresRateCodeAt] = uint8_t((p.enAspectRatio & 0xf) << 4 | (p.enFrameRateCode & 0xf));
}

// Limited-range (16-235, 16-240) sample to full range (0-255).
uint8_t luma_full(uint8_t y) { return uint8_t(std::clamp((int(y) - 16) * 255 / 219, 0, 255)); }
// Scales around the neutral value 128, which maps to itself. 240 gives 112 * 255 / 224 + 128 =
// 255; 16 gives 1, since the division rounds toward zero.
uint8_t chroma_full(uint8_t c) { return uint8_t(std::clamp((int(c) - 128) * 255 / 224 + 128, 0, 255)); }

}  // namespace

Encoder::Encoder(const VENC_CHN_ATTR_S& attr) : attr_(attr) {
    const VENC_ATTR_S& v = attr.stVencAttr;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder_name(v.enType));
    core::CodecContextPtr ctx = core::new_codec_context(codec);
    frame_ = core::new_frame();
    shared_ = core::new_frame();
    packet_ = core::new_packet();
    // Leaving ctx_ empty is how failure is reported: ok() turns false.
    if (!ctx || !frame_ || !shared_ || !packet_) return;
    ctx_ = std::move(ctx);
    const RcSetup rc = rc_setup(attr);
    const RateCtrl rate = rate_ctrl(attr.stRcAttr);
    const int fps = rate.dst ? int(rate.dst) : 30;
    ctx_->width = int(v.u32PicWidth);
    ctx_->height = int(v.u32PicHeight);
    // One tick per picture, matching next_pts_, which counts up by one. Rate control therefore
    // sees evenly spaced pictures whatever their own time stamps say.
    ctx_->time_base = {1, fps};
    ctx_->framerate = {fps, 1};
    ctx_->thread_count = kThreads;
    ctx_->sample_aspect_ratio = {1, 1};
    switch (v.enType) {
        case PT_H264:
        case PT_H265: {
            ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
            ctx_->color_range = AVCOL_RANGE_MPEG;
            const bool b_frames = attr.stGopAttr.enGopMode == VENC_GOPMODE_BIPREDB;
            ctx_->max_b_frames = b_frames ? int(attr.stGopAttr.stBipredB.u32BFrmNum) : 0;
            ctx_->gop_size = rc.gop;
            av_opt_set(ctx_->priv_data, "preset", kPreset, 0);
            if (!b_frames) av_opt_set(ctx_->priv_data, "tune", kTune, 0);
            if (v.enType == PT_H264) {
                av_opt_set(ctx_->priv_data, "profile", h264_profile(v.u32Profile), 0);
                av_opt_set(ctx_->priv_data, "x264-params", x26x_params(attr, rc).c_str(), 0);
                if (rc.i_qp >= 0) ctx_->i_quant_factor = float(1.0 / qp_ratio(rc.qp - rc.i_qp));
                if (rc.b_qp >= 0) ctx_->b_quant_factor = float(qp_ratio(rc.b_qp - rc.qp));
            } else {
                av_opt_set(ctx_->priv_data, "profile", "main", 0);
                av_opt_set(ctx_->priv_data, "x265-params", x26x_params(attr, rc).c_str(), 0);
            }
            // With a constant QP the rate fields must stay unset, or they would compete with the
            // qp option.
            if (rc.qp < 0) {
                if (!rc.crf) ctx_->bit_rate = rc.bit_rate;
                ctx_->rc_max_rate = rc.max_rate;
                ctx_->rc_min_rate = rc.min_rate;
                ctx_->rc_buffer_size = rc.buffer;
            }
            break;
        }
        case PT_JPEG:
        case PT_MJPEG:
            ctx_->pix_fmt = AV_PIX_FMT_YUVJ420P;
            ctx_->color_range = AVCOL_RANGE_JPEG;
            if (rc.qscale > 0) {
                // The flag makes the coder take its quality from global_quality, which is in
                // lambda units: scale 2 becomes 2 * 118 = 236.
                ctx_->flags |= AV_CODEC_FLAG_QSCALE;
                ctx_->global_quality = rc.qscale * FF_QP2LAMBDA;
            } else {
                ctx_->bit_rate = rc.bit_rate;
                ctx_->rc_max_rate = rc.max_rate;
                ctx_->rc_min_rate = rc.min_rate;
                ctx_->rc_buffer_size = rc.buffer;
            }
            break;
        case PT_PRORES:
            ctx_->pix_fmt = AV_PIX_FMT_YUV422P10;
            av_opt_set_int(ctx_->priv_data, "profile", v.u32Profile, 0);
            break;
        default: break;
    }
    // av_frame_get_buffer needs format and size beforehand. H.264 and H.265 channels get this
    // buffer too, because frame_for falls back to it.
    frame_->format = ctx_->pix_fmt;
    frame_->width = ctx_->width;
    frame_->height = ctx_->height;
    if (avcodec_open2(ctx_.get(), codec, nullptr) < 0 || av_frame_get_buffer(frame_.get(), 0) < 0) ctx_.reset();
}

void Encoder::fill_frame(const core::Picture& pic) {
    // The coder may still hold a reference to the previous contents; this gives frame_ a fresh
    // buffer in that case instead of changing a picture under the coder.
    av_frame_make_writable(frame_.get());
    const PAYLOAD_TYPE_E type = attr_.stVencAttr.enType;
    if (type == PT_PRORES) {
        SwsContext* sws = core::cached_scaler(sws_, int(pic.width), int(pic.height), AV_PIX_FMT_YUV420P, ctx_->width,
                                              ctx_->height, AV_PIX_FMT_YUV422P10, SWS_BILINEAR);
        const int stride[3] = {int(pic.stride[0]), int(pic.stride[1]), int(pic.stride[2])};
        if (sws) sws_scale(sws, pic.plane, stride, 0, int(pic.height), frame_->data, frame_->linesize);
        return;
    }
    const bool full_range = type == PT_JPEG || type == PT_MJPEG;
    for (int p = 0; p < 3; ++p) {
        // Chroma planes are half size rounded up, so a width of 1919 has 960 chroma samples. Rows
        // are handled one at a time because the strides of source and frame may differ.
        const uint32_t w = p ? (pic.width + 1) / 2 : pic.width, h = p ? (pic.height + 1) / 2 : pic.height;
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* src = pic.plane[p] + size_t(y) * pic.stride[p];
            uint8_t* dst = frame_->data[p] + size_t(y) * frame_->linesize[p];
            if (!full_range) {
                std::memcpy(dst, src, w);
            } else if (p == 0) {
                for (uint32_t x = 0; x < w; ++x) dst[x] = luma_full(src[x]);
            } else {
                for (uint32_t x = 0; x < w; ++x) dst[x] = chroma_full(src[x]);
            }
        }
    }
}

AVFrame* Encoder::frame_for(const core::PictureRef& picture) {
    if (!is_video(attr_.stVencAttr.enType)) {
        fill_frame(*picture);
        return frame_.get();
    }
    // The frame holds a reference to the picture until the coder lets it go.
    av_frame_unref(shared_.get());
    // The heap copy of the reference keeps the picture's memory alive. The buffer's free callback
    // deletes it once the last holder, this frame or the coder, lets go.
    auto* keep = new core::PictureRef(picture);
    shared_->buf[0] = av_buffer_create(
        const_cast<uint8_t*>(picture->plane[0]), 0, [](void* opaque, uint8_t*) { delete static_cast<core::PictureRef*>(opaque); },
        keep, AV_BUFFER_FLAG_READONLY);
    // No buffer means the callback will never run, so the reference is deleted here and the
    // picture is copied instead.
    if (!shared_->buf[0]) {
        delete keep;
        fill_frame(*picture);
        return frame_.get();
    }
    // The unref above reset every field of the frame, so these are set anew for each picture.
    shared_->format = ctx_->pix_fmt;
    shared_->width = ctx_->width;
    shared_->height = ctx_->height;
    for (int p = 0; p < 3; ++p) {
        shared_->data[p] = const_cast<uint8_t*>(picture->plane[p]);
        shared_->linesize[p] = int(picture->stride[p]);
    }
    return shared_.get();
}

void Encoder::encode(const core::PictureRef& picture, bool force_intra, const EncodedSink& out) {
    if (!ctx_) return;
    AVFrame* frame = frame_for(picture);
    // frame_ is reused from call to call, so the type must be put back to NONE, or one forced
    // intra picture would force all later ones.
    frame->pict_type = force_intra ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame->pts = next_pts_++;
    source_pts_[frame->pts] = picture->pts;
    const int sent = avcodec_send_frame(ctx_.get(), frame);
    // The coder has taken its own reference by now; dropping this one keeps the picture from being
    // held until the next call.
    av_frame_unref(shared_.get());
    if (sent < 0) {
        source_pts_.erase(frame->pts);
        return;
    }
    receive(out);
}

void Encoder::flush(const EncodedSink& out) {
    if (!ctx_) return;
    // A null frame switches the coder to draining. A second flush is refused by the coder and
    // returns here without output.
    if (avcodec_send_frame(ctx_.get(), nullptr) < 0) return;
    receive(out);
}

void Encoder::receive(const EncodedSink& out) {
    // One picture sent can yield no packet or several. The loop ends when the coder wants more
    // input, is fully drained or reports an error.
    while (avcodec_receive_packet(ctx_.get(), packet_.get()) == 0) {
        EncodedPicture pic;
        pic.bytes.assign(packet_->data, packet_->data + packet_->size);
        // Packets come in coding order, so with B pictures the lookup has to go by time stamp and
        // not by age. Erasing the entry keeps the map down to pictures still inside the coder.
        const auto source = source_pts_.find(packet_->pts);
        if (source != source_pts_.end()) {
            pic.pts = source->second;
            source_pts_.erase(source);
        }
        const PAYLOAD_TYPE_E type = attr_.stVencAttr.enType;
        if (is_video(type)) {
            split_video(type, packet_.get(), &pic);
        } else {
            Unit u{0, uint32_t(pic.bytes.size()), {}};
            if (type == PT_PRORES) {
                mark_prores_header(attr_.stVencAttr.stAttrProres, &pic.bytes);
                u.type.enPRORESType = PRORES_PACK_PIC;
            } else {
                u.type.enJPEGEType = JPEGE_PACK_PIC;
            }
            pic.units.push_back(u);
        }
        // The bytes were copied above, so the packet can be emptied before the sink runs.
        av_packet_unref(packet_.get());
        out(std::move(pic));
    }
}

}  // namespace mpi::venc

// libx265 keeps two small blocks of its own for the life of the process; the
// leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
