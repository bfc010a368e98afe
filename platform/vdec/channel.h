// One decoder channel of the host model: its attributes and buffers, the
// bounded input queue that SendStream fills, the worker that decodes it, and
// the pictures waiting in its frame buffers for GetFrame.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/picture.h"
#include "vb/blocks.h"
#include "hi_vdec.h"
#include "mpi_test_vdec.h"

struct AVFrame;

namespace mpi::vdec {

class Codec;
class FrameConverter;

inline bool is_video(PAYLOAD_TYPE_E type) { return type == PT_H264 || type == PT_H265; }

class Channel {
public:
    // The most packets queued at once, whatever their size.
    static constexpr uint32_t kMaxQueuedPackets = 1024;

    explicit Channel(int id) : id_(id) {}

    // Creation and destruction; the caller serialises them per channel.
    HI_S32 create(const VDEC_CHN_ATTR_S& attr, VB_SOURCE_E source);
    HI_S32 destroy();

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

    mpi_test::VdecChannelInfo view();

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

    // The worker (vdec/worker.cpp).
    void run();
    void decode_packet(Packet& packet, Codec& codec, FrameConverter& converter);
    void emit(const AVFrame* frame, int stream_refs, FrameConverter& converter);
    bool bound() const;

    const int id_;
    std::mutex lock_;
    std::condition_variable input_cv_;   // the worker waits for packets
    std::condition_variable space_cv_;   // senders wait for room
    std::condition_variable output_cv_;  // GetFrame waits for pictures
    std::condition_variable buffer_cv_;  // the worker waits for a free frame buffer

    bool exists_ = false;
    bool quit_ = false;
    bool receiving_ = false;
    bool buffers_reserved_ = false;
    VDEC_CHN_ATTR_S attr_{};
    VDEC_CHN_PARAM_S param_{};
    VB_SOURCE_E source_ = VB_SOURCE_MODULE;

    vb::Blocks frame_blocks_, tmv_blocks_;
    uint64_t private_phys_ = 0;  // frame buffers in the decoder's own memory
    std::vector<uint64_t> buffer_phys_;
    std::vector<bool> buffer_busy_;

    std::deque<Packet> input_;
    uint64_t left_bytes_ = 0;    // queued and in decoding
    uint32_t left_packets_ = 0;
    std::deque<HeldFrame> ready_;
    std::vector<HeldFrame> taken_;

    uint32_t received_ = 0;
    uint32_t decoded_ = 0;
    VDEC_DECODE_ERROR_S errors_{};
    core::PictureRef last_picture_;

    std::thread worker_;
};

}  // namespace mpi::vdec
