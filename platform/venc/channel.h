// One encoder channel of the host model: its attributes, the bounded queue of
// pictures taken in (from bound sources or sent by the user), the worker that
// codes them, the stream buffer where coded pictures wait to be got, and the
// descriptor that is readable while one waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "core/frame_rate.h"
#include "core/picture.h"
#include "core/worker_channel.h"
#include "hi_venc.h"
#include "venc/encoder.h"
#include "venc/stream_buffer.h"

namespace mpi::venc {

class Channel : public core::WorkerChannel {
public:
    // Pictures queued for coding at most; a bound source's picture beyond
    // them is dropped, a sender waits.
    static constexpr size_t kMaxQueued = 4;

    using WorkerChannel::WorkerChannel;

    // The caller serialises creation and destruction per channel.
    HI_S32 create(const VENC_CHN_ATTR_S& attr);

    HI_S32 get_attr(VENC_CHN_ATTR_S* attr);
    HI_S32 start_receiving(const VENC_RECV_PIC_PARAM_S& param);
    HI_S32 stop_receiving();
    HI_S32 status(VENC_CHN_STATUS_S* status);
    HI_S32 fd();
    HI_S32 get_stream(VENC_STREAM_S* stream, HI_S32 milli_sec);
    HI_S32 release_stream(const VENC_STREAM_S& stream);
    HI_S32 stream_buf_info(VENC_STREAM_BUF_INFO_S* info);
    HI_S32 send(const USER_FRAME_INFO_S& frame, HI_S32 milli_sec);
    // A picture from a bound source: taken or dropped, never waited for.
    void offer(const core::PictureRef& picture);

    struct Snapshot {
        bool exists = false;
        bool receiving = false;
        VENC_CHN_ATTR_S attr{};
        uint32_t pictures_received = 0, pictures_dropped = 0, pictures_encoded = 0;
        uint32_t streams_waiting = 0, streams_held = 0;
        bool rc_info_seen = false;
        USER_RC_INFO_S last_rc_info{};
    };
    Snapshot snapshot() {
        std::lock_guard<std::mutex> l(lock_);
        Snapshot v;
        v.exists = exists_;
        if (!exists_) return v;
        v.receiving = receiving_;
        v.attr = attr_;
        v.pictures_received = received_;
        v.pictures_dropped = dropped_;
        v.pictures_encoded = encoded_;
        v.streams_waiting = uint32_t(waiting_.size());
        v.streams_held = uint32_t(held_.size());
        v.rc_info_seen = rc_seen_;
        v.last_rc_info = last_rc_;
        return v;
    }

private:
    struct Input {
        core::PictureRef picture;
        bool force_intra = false;
        std::vector<uint8_t> qp_map, skip_weight;  // copies of the maps sent with the picture
    };
    struct Stream {
        uint32_t seq;
        uint32_t offset;  // into the stream buffer
        EncodedPicture coded;
    };

    // Caller holds lock_. Takes a picture in while the channel receives and
    // the queue has room, after the frame-rate control.
    enum class Intake { kTaken, kSkipped, kFull, kNotReceiving };
    Intake take_in(Input&& input);
    void stop_locked();
    void signal_fd(bool readable);
    HI_S32 copy_maps(const USER_RC_INFO_S& rc, Input* input);

    void wake_all() override;
    void release() override;
    HI_S32 no_channel() const override { return HI_ERR_VENC_UNEXIST; }

    // The worker (venc/worker.cpp).
    void run() override;
    void store(EncodedPicture&& coded);  // caller holds lock_

    std::condition_variable input_cv_;   // the worker waits for pictures
    std::condition_variable space_cv_;   // senders wait for room
    std::condition_variable stream_cv_;  // GetStream waits for streams

    bool flush_ = false;        // the worker codes what its coder holds back
    int64_t left_to_take_ = -1; // pictures still to take; -1: no limit
    bool counted_run_ = false;
    VENC_CHN_ATTR_S attr_{};
    core::RateGate rate_;

    std::deque<Input> input_;
    uint32_t coding_ = 0;       // pictures taken off the queue and not yet coded
    StreamBuffer buffer_;
    std::deque<Stream> waiting_, held_;
    uint32_t next_seq_ = 0;
    int event_fd_ = -1;

    uint32_t received_ = 0, dropped_ = 0, encoded_ = 0;
    bool rc_seen_ = false;
    USER_RC_INFO_S last_rc_{};
};

}  // namespace mpi::venc
