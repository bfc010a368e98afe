// One decoder channel of the host model: its attributes and buffers, the
// bounded input queue that SendStream fills, the worker that decodes it, and
// the pictures waiting in its frame buffers for GetFrame.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "core/picture.h"
#include "core/worker_channel.h"
#include "vb/blocks.h"
#include "hi_vdec.h"

struct AVFrame;

namespace mpi::vdec {

class Codec;
class FrameConverter;

inline bool is_video(PAYLOAD_TYPE_E type) { return type == PT_H264 || type == PT_H265; }

class Channel : public core::WorkerChannel {
public:
    // The most packets queued at once, whatever their size.
    static constexpr uint32_t kMaxQueuedPackets = 1024;
    static constexpr size_t kSparePackets = 4;

    using WorkerChannel::WorkerChannel;

    // The caller serialises creation and destruction per channel.
    HI_S32 create(const VDEC_CHN_ATTR_S& attr, VB_SOURCE_E source);

    HI_S32 get_attr(VDEC_CHN_ATTR_S* attr);
    HI_S32 set_param(const VDEC_CHN_PARAM_S& param);
    HI_S32 get_param(VDEC_CHN_PARAM_S* param);
    HI_S32 attach_pools(const VDEC_CHN_POOL_S& pools);
    HI_S32 detach_pools();
    HI_S32 start_receiving();
    HI_S32 stop_receiving();
    HI_S32 status(VDEC_CHN_STATUS_S* status);
    HI_S32 send(const VDEC_STREAM_S& stream, HI_S32 milli_sec);
    HI_S32 get_frame(VIDEO_FRAME_INFO_S* info, HI_S32 milli_sec);
    HI_S32 release_frame(const VIDEO_FRAME_INFO_S& info);

    struct Snapshot {
        bool exists = false;
        bool receiving = false;
        uint32_t frame_buffers = 0;
        uint32_t tmv_buffers = 0;
        int frame_pool = -1;  // the pools they came from; -1: the decoder's own memory, or none
        int tmv_pool = -1;
        uint32_t frames_taken = 0;  // taken with GetFrame and not released yet
        core::PictureRef last_picture;
    };
    Snapshot snapshot() {
        std::lock_guard<std::mutex> l(lock_);
        Snapshot v;
        v.exists = exists_;
        v.receiving = receiving_;
        v.frame_buffers = static_cast<uint32_t>(buffer_phys_.size());
        v.tmv_buffers = static_cast<uint32_t>(tmv_blocks_.index.size());
        v.frame_pool = frame_blocks_.pool;
        v.tmv_pool = tmv_blocks_.pool;
        v.frames_taken = static_cast<uint32_t>(taken_.size());
        v.last_picture = last_picture_;
        return v;
    }

private:
    struct Packet {
        std::vector<uint8_t> bytes;  // the stream, then zero padding for the parser's reads ahead
        size_t size = 0;
        uint64_t pts = 0;
        bool end_of_frame = false;
        bool end_of_stream = false;
    };
    struct HeldFrame {
        uint32_t buffer;  // index into buffer_phys_
        VIDEO_FRAME_INFO_S info;
    };

    // Caller holds lock_.
    HI_S32 reserve_buffers(int frame_pool, int tmv_pool);
    void release_buffers();
    bool tmv_needed() const;
    int free_buffer() const;
    template <class Pred>
    bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& l, HI_S32 milli_sec, Pred ready);

    void wake_all() override;
    void release() override;
    HI_S32 no_channel() const override { return HI_ERR_VDEC_UNEXIST; }

    // The worker (vdec/worker.cpp).
    void run() override;
    void decode_packet(Packet& packet, Codec& codec, FrameConverter& converter);
    void emit(const AVFrame* frame, int stream_refs, FrameConverter& converter);

    std::condition_variable input_cv_;   // the worker waits for packets
    std::condition_variable space_cv_;   // senders wait for room
    std::condition_variable output_cv_;  // GetFrame waits for pictures
    std::condition_variable buffer_cv_;  // the worker waits for a free frame buffer

    bool buffers_reserved_ = false;
    VDEC_CHN_ATTR_S attr_{};
    VDEC_CHN_PARAM_S param_{};
    VB_SOURCE_E source_ = VB_SOURCE_MODULE;

    vb::Blocks frame_blocks_, tmv_blocks_;
    uint64_t private_phys_ = 0;  // frame buffers in the decoder's own memory
    std::vector<uint64_t> buffer_phys_;
    std::vector<bool> buffer_busy_;

    std::deque<Packet> input_;
    // Stream memory of packets decoded, for later packets: a picture's worth
    // allocated and freed on two threads would make the allocator hand pages
    // back and forth with the kernel, once a picture.
    std::vector<std::vector<uint8_t>> spare_bytes_;
    uint64_t left_bytes_ = 0;    // queued and in decoding
    uint32_t left_packets_ = 0;
    std::deque<HeldFrame> ready_;
    std::vector<HeldFrame> taken_;

    uint32_t received_ = 0;
    uint32_t decoded_ = 0;
    VDEC_DECODE_ERROR_S errors_{};
    core::PictureRef last_picture_;
};

}  // namespace mpi::vdec
