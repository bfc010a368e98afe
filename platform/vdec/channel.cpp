/*
 * Manages the life of a decoder channel and the hand-over of data between callers and its worker.
 * create checks attributes, reserves frame buffers and starts the worker; with user pools,
 * attach_pools reserves them later, and start_receiving refuses until that is done. send copies
 * stream data into a bounded queue for the worker, while decoded pictures wait in ready_ until
 * get_frame moves them to taken_ and release_frame frees their buffers. State is guarded by lock_,
 * and blocking calls sleep on condition variables with predicates that also watch for the
 * channel's end.
 */
#include "vdec/channel.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/phys_memory.h"
#include "hi_vb.h"
#include "vdec/codec.h"
#include "vdec/frames.h"

namespace mpi::vdec {
namespace {

bool is_supported(PAYLOAD_TYPE_E type) { return is_video(type) || type == PT_JPEG || type == PT_MJPEG; }

bool size_valid(HI_U32 v) { return v >= VDEC_MIN_PIC_SIZE && v <= VDEC_MAX_PIC_SIZE; }

HI_S32 check_attr(const VDEC_CHN_ATTR_S& a) {
    if (!is_supported(a.enType)) return HI_ERR_VDEC_NOT_SUPPORT;
    if (a.enMode < 0 || a.enMode >= VIDEO_MODE_BUTT) return HI_ERR_VDEC_ILLEGAL_PARAM;
    if (!size_valid(a.u32PicWidth) || !size_valid(a.u32PicHeight)) return HI_ERR_VDEC_ILLEGAL_PARAM;
    if (a.u32StreamBufSize == 0 || a.u32FrameBufSize == 0 || a.u32FrameBufCnt == 0) return HI_ERR_VDEC_ILLEGAL_PARAM;
    if (is_video(a.enType)) {
        const VDEC_ATTR_VIDEO_S& v = a.stVdecVideoAttr;
        if (v.u32RefFrameNum > VDEC_MAX_REF_FRAME_NUM) return HI_ERR_VDEC_ILLEGAL_PARAM;
        // Enabling the TMV buffers without giving them a size is refused here, so tmv_needed can
        // rely on the switch and the size together.
        if (v.bTemporalMvpEnable && v.u32TmvBufSize == 0) return HI_ERR_VDEC_ILLEGAL_PARAM;
    }
    return HI_SUCCESS;
}

HI_S32 check_param(const VDEC_CHN_PARAM_S& p, PAYLOAD_TYPE_E type) {
    // The payload type is fixed at creation; parameters for another type are refused.
    if (p.enType != type || p.u32DisplayFrameNum > VDEC_MAX_DISPLAY_FRAME_NUM) return HI_ERR_VDEC_ILLEGAL_PARAM;
    if (is_video(type)) {
        const VDEC_VIDEO_PARAM_S& v = p.stVdecVideoParam;
        const bool ok = v.enDecMode >= 0 && v.enDecMode < VIDEO_DEC_MODE_BUTT && v.enOutputOrder >= 0 &&
                        v.enOutputOrder < VIDEO_OUTPUT_ORDER_BUTT && v.enCompressMode >= 0 &&
                        v.enCompressMode < COMPRESS_MODE_BUTT && v.enVideoFormat >= 0 &&
                        v.enVideoFormat < VIDEO_FORMAT_BUTT;
        return ok ? HI_SUCCESS : HI_ERR_VDEC_ILLEGAL_PARAM;
    }
    FrameLayout layout;
    // Used only to learn whether the pixel format is supported. The 16 by 16 size is a dummy and
    // the layout is thrown away.
    if (!output_layout(p.stVdecPictureParam.enPixelFormat, 16, 16, &layout)) return HI_ERR_VDEC_NOT_SUPPORT;
    return p.stVdecPictureParam.u32Alpha <= 255 ? HI_SUCCESS : HI_ERR_VDEC_ILLEGAL_PARAM;
}

VDEC_CHN_PARAM_S default_param(PAYLOAD_TYPE_E type) {
    VDEC_CHN_PARAM_S p{};
    p.enType = type;
    p.u32DisplayFrameNum = 2;
    if (is_video(type)) {
        p.stVdecVideoParam = {VIDEO_DEC_MODE_IPB, VIDEO_OUTPUT_ORDER_DISP, COMPRESS_MODE_NONE, VIDEO_FORMAT_LINEAR,
                              {0, 0}};
    } else {
        p.stVdecPictureParam = {PIXEL_FORMAT_YVU_SEMIPLANAR_420, 255};
    }
    return p;
}

HI_S32 block_error(int err) {
    // Only an unknown pool id counts as the caller's mistake. Any other error, including pools not
    // yet initialised, is reported as lack of memory.
    return err == HI_ERRNO_UNEXIST ? HI_ERR_VDEC_ILLEGAL_PARAM : HI_ERR_VDEC_NOMEM;
}

}  // namespace

template <class Pred>
bool Channel::wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& l, HI_S32 milli_sec, Pred ready) {
    // Zero polls once, a negative time waits without limit and a positive one waits that many
    // milliseconds. The result is the predicate's last value, so false means time ran out. The
    // lock is released during a wait, so callers must look at the channel's state again
    // afterwards.
    if (milli_sec == 0) return ready();
    if (milli_sec < 0) {
        cv.wait(l, ready);
        return true;
    }
    return cv.wait_for(l, std::chrono::milliseconds(milli_sec), ready);
}

bool Channel::tmv_needed() const {
    return is_video(attr_.enType) && attr_.stVdecVideoAttr.bTemporalMvpEnable && attr_.stVdecVideoAttr.u32TmvBufSize;
}

// Runs under lock_ and takes the VB lock inside the vb calls, so the order is channel first, then
// VB.
HI_S32 Channel::reserve_buffers(int frame_pool, int tmv_pool) {
    const HI_U32 count = attr_.u32FrameBufCnt, size = attr_.u32FrameBufSize;
    // One TMV buffer more than there are reference frames: 4 references need 5.
    const HI_U32 tmv_count = attr_.stVdecVideoAttr.u32RefFrameNum + 1, tmv_size = attr_.stVdecVideoAttr.u32TmvBufSize;
    buffer_phys_.clear();
    if (source_ == VB_SOURCE_MODULE || source_ == VB_SOURCE_USER) {
        const bool module = source_ == VB_SOURCE_MODULE;
        int err = module ? vb::take_module_blocks(VB_UID_VDEC, size, count, &frame_blocks_)
                         : vb::take_pool_blocks(frame_pool, size, count, &frame_blocks_);
        if (err) return block_error(err);
        if (tmv_needed()) {
            err = module ? vb::take_module_blocks(VB_UID_VDEC, tmv_size, tmv_count, &tmv_blocks_)
                         : vb::take_pool_blocks(tmv_pool, tmv_size, tmv_count, &tmv_blocks_);
            if (err) {
                // Both sets or none: without this the frame blocks would stay lent out after a
                // failed call.
                vb::give_back(&frame_blocks_);
                return block_error(err);
            }
        }
        for (HI_U32 i = 0; i < count; ++i) buffer_phys_.push_back(vb::block_phys(frame_blocks_, i));
    } else {
        // The decoder's own memory: frame buffers only, as nothing reads TMV.
        private_phys_ = core::phys_alloc(size_t(size) * count);
        if (!private_phys_) return HI_ERR_VDEC_NOMEM;
        // The buffers lie back to back in one allocation: with a size of 4096, buffer 3 starts at
        // 12288.
        for (HI_U32 i = 0; i < count; ++i) buffer_phys_.push_back(private_phys_ + uint64_t(i) * size);
    }
    // buffer_busy_ and buffer_phys_ share their indexes, and HeldFrame::buffer refers to both.
    buffer_busy_.assign(count, false);
    buffers_reserved_ = true;
    return HI_SUCCESS;
}

void Channel::release_buffers() {
    // Works for either kind of memory: an empty Blocks record is ignored, and private_phys_ is
    // zero unless the decoder's own memory was used.
    vb::give_back(&frame_blocks_);
    vb::give_back(&tmv_blocks_);
    if (private_phys_) core::phys_free(private_phys_);
    private_phys_ = 0;
    buffer_phys_.clear();
    buffer_busy_.clear();
    buffers_reserved_ = false;
}

int Channel::free_buffer() const {
    for (size_t i = 0; i < buffer_busy_.size(); ++i)
        if (!buffer_busy_[i]) return static_cast<int>(i);
    return -1;
}

HI_S32 Channel::create(const VDEC_CHN_ATTR_S& attr, VB_SOURCE_E source) {
    if (HI_S32 r = check_attr(attr)) return r;
    std::lock_guard<std::mutex> l(lock_);
    if (exists_) return HI_ERR_VDEC_EXIST;
    attr_ = attr;
    // Drops whatever the caller left in the video attributes, so get_attr doesn't hand it back for
    // a picture channel.
    if (!is_video(attr_.enType)) attr_.stVdecVideoAttr = VDEC_ATTR_VIDEO_S{};
    param_ = default_param(attr.enType);
    source_ = source;
    // With user pools the pool ids aren't known yet; the buffers come with attach_pools.
    if (source_ != VB_SOURCE_USER) {
        if (HI_S32 r = reserve_buffers(-1, -1)) return r;
    }
    received_ = decoded_ = 0;
    errors_ = VDEC_DECODE_ERROR_S{};
    left_bytes_ = left_packets_ = 0;
    last_picture_.reset();
    // Started last, once buffers, parameters and counters are in place, so a failed reservation
    // leaves no worker behind.
    start_worker();
    return HI_SUCCESS;
}

void Channel::wake_all() {
    // Threads may be asleep on different conditions, and the predicates in send and get_frame end
    // their wait once exists_ is false.
    input_cv_.notify_all();
    space_cv_.notify_all();
    output_cv_.notify_all();
    buffer_cv_.notify_all();
}

void Channel::release() {
    std::lock_guard<std::mutex> l(lock_);
    // Held frames refer to buffers by index, so the lists are emptied together with the buffers.
    // spare_bytes_ is kept for a later channel.
    input_.clear();
    ready_.clear();
    taken_.clear();
    left_bytes_ = left_packets_ = 0;
    release_buffers();
    last_picture_.reset();
}

HI_S32 Channel::get_attr(VDEC_CHN_ATTR_S* attr) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    *attr = attr_;
    return HI_SUCCESS;
}

HI_S32 Channel::set_param(const VDEC_CHN_PARAM_S& param) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    if (HI_S32 r = check_param(param, attr_.enType)) return r;
    param_ = param;
    return HI_SUCCESS;
}

HI_S32 Channel::get_param(VDEC_CHN_PARAM_S* param) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    *param = param_;
    return HI_SUCCESS;
}

HI_S32 Channel::attach_pools(const VDEC_CHN_POOL_S& pools) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    if (source_ != VB_SOURCE_USER || receiving_) return HI_ERR_VDEC_NOT_PERM;
    // Pools can be attached once; changing them takes a detach first.
    if (buffers_reserved_) return HI_ERR_VDEC_EXIST;
    return reserve_buffers(pools.hPicVbPool, pools.hTmvVbPool);
}

HI_S32 Channel::detach_pools() {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    if (source_ != VB_SOURCE_USER || !buffers_reserved_) return HI_ERR_VDEC_NOT_PERM;
    const bool in_use = std::find(buffer_busy_.begin(), buffer_busy_.end(), true) != buffer_busy_.end();
    // left_packets_ also counts packets being decoded, so an empty queue alone isn't enough. A
    // buffer stays busy while its picture waits in ready_ or is held by a caller.
    if (receiving_ || left_packets_ || in_use) return HI_ERR_VDEC_NOT_PERM;
    release_buffers();
    return HI_SUCCESS;
}

HI_S32 Channel::start_receiving() {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    if (!buffers_reserved_) return HI_ERR_VDEC_NOT_PERM;
    receiving_ = true;
    return HI_SUCCESS;
}

HI_S32 Channel::stop_receiving() {
    {
        std::lock_guard<std::mutex> l(lock_);
        if (!exists_) return HI_ERR_VDEC_UNEXIST;
        // Queued packets are kept; only new ones are refused.
        receiving_ = false;
    }
    // Blocked senders wake because their predicate also accepts a stopped channel, and they then
    // return HI_ERR_VDEC_NOT_PERM.
    space_cv_.notify_all();
    return HI_SUCCESS;
}

HI_S32 Channel::status(VDEC_CHN_STATUS_S* s) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    *s = VDEC_CHN_STATUS_S{};
    s->enType = attr_.enType;
    s->u32LeftStreamBytes = static_cast<HI_U32>(left_bytes_);
    s->u32LeftStreamFrames = left_packets_;
    s->u32LeftPics = static_cast<HI_U32>(ready_.size());
    s->bStartRecvStream = receiving_ ? HI_TRUE : HI_FALSE;
    s->u32RecvStreamFrames = received_;
    s->u32DecodeStreamFrames = decoded_;
    s->stVdecDecErr = errors_;
    return HI_SUCCESS;
}

HI_S32 Channel::send(const VDEC_STREAM_S& stream, HI_S32 milli_sec) {
    std::unique_lock<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    if (!receiving_) return HI_ERR_VDEC_NOT_PERM;
    const uint64_t len = stream.u32Len;
    // Such a packet wouldn't fit even an empty queue, so an unlimited wait for room would not end
    // by decoding.
    if (len > attr_.u32StreamBufSize) return HI_ERR_VDEC_SIZE_NOT_ENOUGH;
    const auto room = [&] {
        // With a 1000-byte buffer and 700 bytes left, 300 more fit exactly while 301 must wait.
        // Many tiny packets are held back by the packet limit instead.
        return !exists_ || !receiving_ || (left_bytes_ + len <= attr_.u32StreamBufSize && left_packets_ < kMaxQueuedPackets);
    };
    const bool woken = wait_for(space_cv_, l, milli_sec, room);
    // A true result may also mean the channel ended or stopped receiving, so both are tested
    // before the timeout.
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    if (!receiving_) return HI_ERR_VDEC_NOT_PERM;
    if (!woken) return HI_ERR_VDEC_BUF_FULL;

    Packet packet;
    // Takes over the memory of a packet already decoded, if there is one.
    if (!spare_bytes_.empty()) {
        packet.bytes = std::move(spare_bytes_.back());
        spare_bytes_.pop_back();
    }
    packet.bytes.resize(len + kInputPadding);
    // An empty packet is allowed, for example to carry just the end-of-stream mark; its address is
    // then not touched.
    if (len) std::memcpy(packet.bytes.data(), stream.pu8Addr, len);
    // Needed although resize zeroes new elements: a reused vector still holds old stream bytes
    // here.
    std::memset(packet.bytes.data() + len, 0, kInputPadding);
    packet.size = len;
    packet.pts = stream.u64PTS;
    packet.end_of_frame = stream.bEndOfFrame;
    packet.end_of_stream = stream.bEndOfStream;
    input_.push_back(std::move(packet));
    left_bytes_ += len;
    ++left_packets_;
    // Empty packets occupy the queue but aren't counted as received.
    if (len) ++received_;
    // Unlocked first, so the woken worker doesn't run straight into a held lock.
    l.unlock();
    input_cv_.notify_one();
    return HI_SUCCESS;
}

HI_S32 Channel::get_frame(VIDEO_FRAME_INFO_S* info, HI_S32 milli_sec) {
    std::unique_lock<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    // The result can be ignored, as the two checks below tell a vanished channel from a timeout.
    wait_for(output_cv_, l, milli_sec, [&] { return !exists_ || !ready_.empty(); });
    if (!exists_) return HI_ERR_VDEC_UNEXIST;
    if (ready_.empty()) return HI_ERR_VDEC_BUF_EMPTY;
    // Moving the picture doesn't free its buffer, which stays busy until release_frame.
    taken_.push_back(ready_.front());
    ready_.pop_front();
    *info = taken_.back().info;
    return HI_SUCCESS;
}

HI_S32 Channel::release_frame(const VIDEO_FRAME_INFO_S& info) {
    {
        std::lock_guard<std::mutex> l(lock_);
        if (!exists_) return HI_ERR_VDEC_UNEXIST;
        auto it = std::find_if(taken_.begin(), taken_.end(), [&](const HeldFrame& f) {
            // The address of the first plane identifies the picture, so the caller must hand it
            // back unchanged; the other fields aren't compared.
            return f.info.stVFrame.u64PhyAddr[0] == info.stVFrame.u64PhyAddr[0];
        });
        // Also the answer when the same frame is released twice, since the first release removed
        // it from taken_.
        if (it == taken_.end()) return HI_ERR_VDEC_ILLEGAL_PARAM;
        buffer_busy_[it->buffer] = false;
        taken_.erase(it);
    }
    buffer_cv_.notify_all();
    return HI_SUCCESS;
}

}  // namespace mpi::vdec
