// The coding worker of one channel: takes pictures off the queue, scales them
// to the channel's size, codes them, and stores each coded picture in the
// stream buffer for GetStream.
#include <memory>
#include <vector>

#include "core/scaler.h"
#include "venc/channel.h"
#include "venc/jpeg_thumbnail.h"

namespace mpi::venc {

void Channel::run() {
    core::Scaler scaler;
    std::unique_ptr<Encoder> encoder;
    const VENC_ATTR_S& v = attr_.stVencAttr;  // fixed while the worker runs
    const bool dcf = v.enType == PT_JPEG && v.stAttrJpege.bSupportDCF;
    for (;;) {
        Input input;
        bool flush = false;
        {
            std::unique_lock<std::mutex> l(lock_);
            input_cv_.wait(l, [&] { return quit_ || !input_.empty() || flush_; });
            if (quit_) return;
            if (!input_.empty()) {
                input = std::move(input_.front());
                input_.pop_front();
                ++coding_;
            } else {
                flush = true;
                flush_ = false;
            }
        }
        space_cv_.notify_all();
        std::vector<EncodedPicture> coded;
        const EncodedSink keep = [&](EncodedPicture&& c) { coded.push_back(std::move(c)); };
        if (flush) {
            // Receiving stopped: what the coder holds back comes out, and the
            // next picture starts a new stream.
            if (encoder) encoder->flush(keep);
            encoder.reset();
        } else {
            if (!encoder) encoder = std::make_unique<Encoder>(attr_);
            const core::PictureRef picture = scaler.scaled(input.picture, v.u32PicWidth, v.u32PicHeight);
            encoder->encode(picture, input.force_intra, keep);
            if (dcf) {
                for (EncodedPicture& c : coded) {
                    add_thumbnail(picture, &c.bytes);
                    c.units.front().length = uint32_t(c.bytes.size());
                }
            }
        }
        // The coded pictures and the end of this picture's coding show at once.
        std::lock_guard<std::mutex> l(lock_);
        for (EncodedPicture& c : coded) store(std::move(c));
        if (!flush) --coding_;
    }
}

void Channel::store(EncodedPicture&& coded) {
    ++encoded_;
    const auto at = buffer_.place(uint32_t(coded.bytes.size()));
    if (!at) {
        ++dropped_;  // the stream buffer is full: the picture is lost
        return;
    }
    std::copy(coded.bytes.begin(), coded.bytes.end(), buffer_.host(*at));
    if (waiting_.empty()) signal_fd(true);
    waiting_.push_back({next_seq_++, *at, std::move(coded)});
    stream_cv_.notify_all();
}

}  // namespace mpi::venc
