/*
 * Runs the caller's side of a decoder channel. send() queues a copy of each packet in input_, the
 * worker turns packets into frames_, and get_frame() moves a frame to taken_, where its record
 * stays until release_frame(), the next create() or shut_down(). lock_ guards these containers,
 * and changed_ wakes waiting senders, readers and the worker.
 */
#include "audio/adec_channel.h"

#include <algorithm>

using namespace mpi::audio;

namespace mpi::adec {

HI_S32 Channel::open_decoder(const ADEC_CHN_ATTR_S& a) {
    if (a.u32BufSize < 2 || a.u32BufSize > MAX_AUDIO_FRAME_NUM || a.enMode < 0 || a.enMode >= ADEC_MODE_BUTT)
        return HI_ERR_ADEC_ILLEGAL_PARAM;
    if (!a.pCodecAttr) return HI_ERR_ADEC_NULL_PTR;
    if (is_builtin(a.enType)) {
        if (!builtin_attr_valid(a.enType, a.pCodecAttr)) return HI_ERR_ADEC_ILLEGAL_PARAM;
        builtin_ = BuiltinCodec::decoder(a.enType, a.pCodecAttr);
        return builtin_ ? HI_SUCCESS : HI_ERR_ADEC_NOMEM;
    }
    // A successful acquire needs one matching release: below when opening fails, otherwise in
    // release() when the channel ends.
    auto record = decoder_registry().acquire(a.enType);
    if (!record) return HI_ERR_ADEC_NOT_SUPPORT;
    void* instance = nullptr;
    if (HI_S32 r = record->pfnOpenDecoder(a.pCodecAttr, &instance)) {
        decoder_registry().release(a.enType);
        return r;
    }
    outside_ = record;
    instance_ = instance;
    return HI_SUCCESS;
}

HI_S32 Channel::create(const ADEC_CHN_ATTR_S& a) {
    {
        std::lock_guard<std::mutex> l(lock_);
        if (exists_) return HI_ERR_ADEC_EXIST;
    }
    if (HI_S32 r = open_decoder(a)) return r;
    std::lock_guard<std::mutex> l(lock_);
    attr_ = a;
    clear_stream_ = false;
    end_reached_ = false;
    seq_ = 0;
    counters_ = Counters{};
    // Numbering restarts at 0, so frames still taken from the channel's previous life are dropped;
    // their ids could clash with new ones.
    taken_.clear();
    start_worker();
    return HI_SUCCESS;
}

// taken_ is left alone, so a frame fetched before destruction can still be read and then released.
void Channel::release() {
    if (outside_) {
        outside_->pfnCloseDecoder(instance_);
        decoder_registry().release(outside_->enType);
    }
    std::lock_guard<std::mutex> l(lock_);
    outside_.reset();
    instance_ = nullptr;
    builtin_.reset();
    input_.clear();
    frames_.clear();
}

void Channel::shut_down() {
    destroy();
    std::lock_guard<std::mutex> l(lock_);
    taken_.clear();
}

HI_S32 Channel::send(const AUDIO_STREAM_S& s, bool block) {
    std::unique_lock<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_ADEC_UNEXIST;
    if (block) changed_.wait(l, [&] { return !exists_ || input_.size() < attr_.u32BufSize; });
    // The wait also ends when the channel goes away, so existence is tested again before the queue
    // is used.
    if (!exists_) return HI_ERR_ADEC_UNEXIST;
    if (input_.size() >= attr_.u32BufSize) return HI_ERR_ADEC_BUF_FULL;
    input_.push_back({std::vector<uint8_t>(s.pStream, s.pStream + s.u32Len), false});
    end_reached_ = false;
    changed_.notify_all();
    return HI_SUCCESS;
}

HI_S32 Channel::clear() {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_ADEC_UNEXIST;
    input_.clear();
    frames_.clear();
    // The worker sees this flag at its next item and drops its carried bytes; if it is waiting for
    // room in frames_, it gives up that frame.
    clear_stream_ = true;
    changed_.notify_all();
    return HI_SUCCESS;
}

HI_S32 Channel::end_of_stream(bool instant) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_ADEC_UNEXIST;
    if (instant) {
        input_.clear();
        clear_stream_ = true;
    }
    // The mark skips the size limit, so ending a stream neither blocks nor fails on a full queue.
    input_.push_back({{}, true});
    changed_.notify_all();
    return HI_SUCCESS;
}

HI_S32 Channel::frame_info(void* info) {
    {
        std::lock_guard<std::mutex> l(lock_);
        if (!exists_) return HI_ERR_ADEC_UNEXIST;
    }
    if (!outside_) return HI_ERR_ADEC_NOT_SUPPORT;
    // Keeps this call from overlapping the worker's decode and reset calls on the same instance.
    std::lock_guard<std::mutex> codec(codec_lock_);
    return outside_->pfnGetFrmInfo(instance_, info);
}

HI_S32 Channel::get_frame(AUDIO_FRAME_INFO_S* info, bool block) {
    std::unique_lock<std::mutex> l(lock_);
    if (block) changed_.wait(l, [&] { return !exists_ || !frames_.empty(); });
    if (!exists_) return HI_ERR_ADEC_UNEXIST;
    if (frames_.empty()) return HI_ERR_ADEC_BUF_EMPTY;
    auto held = std::move(frames_.front());
    frames_.pop_front();
    changed_.notify_all();  // room for the worker
    // The record lives in the shared HeldFrame, so this pointer stays good when held moves into
    // taken_.
    info->pstFrame = &held->record;
    info->u32Id = held->record.u32Seq;
    taken_[info->u32Id] = std::move(held);
    return HI_SUCCESS;
}

HI_S32 Channel::release_frame(const AUDIO_FRAME_INFO_S& info) {
    std::lock_guard<std::mutex> l(lock_);
    return taken_.erase(info.u32Id) ? HI_SUCCESS : HI_ERR_ADEC_ILLEGAL_PARAM;
}

HI_S32 Channel::status(ADEC_CHN_STATE_S* s) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_ADEC_UNEXIST;
    s->bEndOfStream = end_reached_ ? HI_TRUE : HI_FALSE;
    s->u32BufferFrmNum = HI_U32(frames_.size());
    s->u32BufferMaxFrmNum = attr_.u32BufSize;
    s->u32BufferSize = attr_.u32BufSize;
    s->u32BufferBusySize = HI_U32(input_.size());
    // End marks can push the queue past its limit: with a size of 2, two packets and a mark make 3
    // busy, and the clamp gives 2 - 2 = 0 free instead of an unsigned wraparound.
    s->u32BufferFreeSize = attr_.u32BufSize - std::min<HI_U32>(attr_.u32BufSize, s->u32BufferBusySize);
    return HI_SUCCESS;
}

}  // namespace mpi::adec
