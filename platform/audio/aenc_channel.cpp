/*
 * Encodes each incoming audio frame on the caller's thread and holds the resulting packets until a
 * reader takes them and gives them back. Sent and bound frames meet in take_frame, which runs the
 * encoder and queues what it produced; get_stream moves the oldest packet into a table keyed by
 * its data address, and release_stream erases it there. One mutex guards all of this, and a
 * condition variable wakes readers when a packet arrives or the channel goes away. Sending and
 * fetching need a successful create first, while a release is still honoured after destroy.
 */
#include "audio/aenc_channel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace mpi::audio;

namespace mpi::aenc {
namespace {

// Bytes past an outside encoder's output that must stay untouched.
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

}  // namespace

// Sets up one of two encoder kinds, builtin_ or outside_, and encode and destroy_locked tell them
// apart by which one is set. An outside record is stored only after its encoder has opened.
HI_S32 Channel::open_encoder(const AENC_CHN_ATTR_S& a) {
    if (a.u32BufSize < 2 || a.u32BufSize > MAX_AUDIO_FRAME_NUM || a.u32PtNumPerFrm < MIN_AUDIO_POINT_NUM ||
        a.u32PtNumPerFrm > MAX_AUDIO_POINT_NUM)
        return HI_ERR_AENC_ILLEGAL_PARAM;
    if (!a.pCodecAttr) return HI_ERR_AENC_NULL_PTR;
    if (is_builtin(a.enType)) {
        if (!builtin_attr_valid(a.enType, a.pCodecAttr)) return HI_ERR_AENC_ILLEGAL_PARAM;
        builtin_ = BuiltinCodec::encoder(a.enType, a.pCodecAttr, a.u32PtNumPerFrm);
        return builtin_ ? HI_SUCCESS : HI_ERR_AENC_NOMEM;
    }
    auto record = encoder_registry().acquire(a.enType);
    if (!record) return HI_ERR_AENC_NOT_SUPPORT;
    void* instance = nullptr;
    if (HI_S32 r = record->pfnOpenEncoder(a.pCodecAttr, &instance)) {
        // destroy_locked releases only what outside_ records, so a failed open has to give back
        // its own hold on the registry.
        encoder_registry().release(a.enType);
        return r;
    }
    outside_ = record;
    instance_ = instance;
    out_.assign(record->u32MaxFrmLen + kGuard, kGuardByte);
    return HI_SUCCESS;
}

HI_S32 Channel::create(const AENC_CHN_ATTR_S& a) {
    std::lock_guard<std::mutex> l(lock_);
    if (exists_) return HI_ERR_AENC_EXIST;
    if (HI_S32 r = open_encoder(a)) return r;
    attr_ = a;
    exists_ = true;
    seq_ = 0;
    frames_ = errors_ = 0;
    taken_.clear();
    return HI_SUCCESS;
}

// An outside encoder is closed before its registration is released, because the close function
// belongs to that registration. Packets in taken_ are left alone for readers that still hold them.
HI_S32 Channel::destroy_locked() {
    if (!exists_) return HI_ERR_AENC_UNEXIST;
    if (outside_) {
        outside_->pfnCloseEncoder(instance_);
        encoder_registry().release(outside_->enType);
    }
    outside_.reset();
    instance_ = nullptr;
    builtin_.reset();
    queue_.clear();
    ready_.clear();
    exists_ = false;
    changed_.notify_all();
    return HI_SUCCESS;
}

HI_S32 Channel::destroy() {
    std::lock_guard<std::mutex> l(lock_);
    return destroy_locked();
}

void Channel::shut_down() {
    std::lock_guard<std::mutex> l(lock_);
    destroy_locked();
    taken_.clear();
}

// The packet of one frame, or an error code; an empty packet when the
// encoder kept the frame for later.
HI_S32 Channel::encode(const AUDIO_FRAME_S& frame, std::vector<uint8_t>* packet) {
    if (builtin_) {
        auto f = frame_from_record(frame, 1);
        if (!f || f->points() != attr_.u32PtNumPerFrm) return HI_ERR_AENC_ILLEGAL_PARAM;
        return builtin_->encode(f->samples.data(), attr_.u32PtNumPerFrm, packet) ? HI_SUCCESS
                                                                                : HI_ERR_AENC_ENCODER_ERR;
    }
    const HI_U32 max = outside_->u32MaxFrmLen;
    // The buffer is the encoder's maximum plus the guard: with a maximum of 100, bytes 100 to 163
    // must still hold the guard value after the call. Refilling it each time keeps one overrun
    // from being reported again for the next frame.
    std::fill(out_.begin(), out_.end(), kGuardByte);
    HI_U32 len = max;
    const HI_S32 r = outside_->pfnEncodeFrm(instance_, &frame, out_.data(), &len);
    if (r != HI_SUCCESS) return r;
    bool overrun = len > max;
    for (size_t i = max; i < out_.size(); ++i) overrun = overrun || out_[i] != kGuardByte;
    if (overrun) {
        std::fprintf(stderr, "[AENC] encoder \"%s\" wrote past its %u-byte maximum\n", outside_->aszName, max);
        return HI_ERR_AENC_ENCODER_ERR;
    }
    packet->assign(out_.begin(), out_.begin() + len);
    return HI_SUCCESS;
}

// A full queue is refused before encoding, so the frame does not reach the encoder and errors_
// stays unchanged. Success without bytes counts as a frame but uses no sequence number.
HI_S32 Channel::take_frame(const AUDIO_FRAME_S& frame) {
    if (queue_.size() >= attr_.u32BufSize) return HI_ERR_AENC_BUF_FULL;
    auto p = std::make_shared<Packet>();
    const HI_S32 r = encode(frame, &p->bytes);
    if (r != HI_SUCCESS) {
        ++errors_;
        return r;
    }
    ++frames_;
    if (p->bytes.empty()) return HI_SUCCESS;
    p->pts = frame.u64TimeStamp;
    p->seq = seq_++;
    queue_.push_back(std::move(p));
    ready_.post();
    changed_.notify_all();
    return HI_SUCCESS;
}

HI_S32 Channel::send(const AUDIO_FRAME_S& frame) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_AENC_UNEXIST;
    return take_frame(frame);
}

void Channel::take_bound(const AUDIO_FRAME_S& frame) {
    std::lock_guard<std::mutex> l(lock_);
    // take_frame counts encoder failures itself but not a full queue, and a bound source gets no
    // return code.
    if (exists_ && take_frame(frame) == HI_ERR_AENC_BUF_FULL) ++errors_;
}

HI_S32 Channel::get_stream(AUDIO_STREAM_S* s, HI_S32 ms) {
    std::unique_lock<std::mutex> l(lock_);
    auto ready = [&] { return !exists_ || !queue_.empty(); };
    if (ms < 0) {
        changed_.wait(l, ready);
    } else {
        changed_.wait_for(l, std::chrono::milliseconds(ms), ready);
    }
    if (!exists_) return HI_ERR_AENC_UNEXIST;
    if (queue_.empty()) return HI_ERR_AENC_BUF_EMPTY;
    auto p = std::move(queue_.front());
    queue_.pop_front();
    ready_.take();
    s->pStream = p->bytes.data();
    s->u64PhyAddr = reinterpret_cast<uintptr_t>(p->bytes.data());
    s->u32Len = HI_U32(p->bytes.size());
    s->u64TimeStamp = p->pts;
    s->u32Seq = p->seq;
    // Empty packets are never queued, so the data address is a usable key, and moving the pointer
    // leaves the bytes where pStream points.
    taken_[s->pStream] = std::move(p);
    return HI_SUCCESS;
}

HI_S32 Channel::release_stream(const AUDIO_STREAM_S& s) {
    std::lock_guard<std::mutex> l(lock_);
    // A packet taken before its channel went away can still be given back.
    return taken_.erase(s.pStream) ? HI_SUCCESS : HI_ERR_AENC_ILLEGAL_PARAM;
}

HI_S32 Channel::fd(HI_S32* fd) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_AENC_UNEXIST;
    *fd = ready_.fd();
    return HI_SUCCESS;
}

}  // namespace mpi::aenc
