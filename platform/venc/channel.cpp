/*
 * Carries pictures into an encoder channel and coded streams out of it. Bound sources come in
 * through offer and users through send; both end in take_in, which applies the queue limit, the
 * frame-rate control and the counted run before the worker is woken. A coded stream waits in
 * waiting_, moves to held_ when get_stream hands it out, and gives its buffer space back in
 * release_stream. lock_ guards this shared state, and the condition variables let the worker,
 * senders and readers sleep on it.
 */
#include "venc/channel.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "core/frame_export.h"
#include "core/frame_import.h"
#include "core/phys_memory.h"
#include "venc/attr_check.h"

namespace mpi::venc {
namespace {

bool is_video(PAYLOAD_TYPE_E t) { return t == PT_H264 || t == PT_H265; }

// The modes in which a QP map sent with a picture is copied; in others copy_maps ignores it.
bool qp_map_mode(VENC_RC_MODE_E m) { return m == VENC_RC_MODE_H264QPMAP || m == VENC_RC_MODE_H265QPMAP; }

// Bytes of a QP map: one byte per 16x16 block, each row of blocks padded to
// 32 bytes per 512 pixels of width.
size_t qp_map_size(uint32_t w, uint32_t h) { return size_t((w + 511) / 512) * 32 * ((h + 15) / 16); }

// Bytes of a skip-weight map, by the block layout of the payload.
size_t skip_weight_size(PAYLOAD_TYPE_E t, uint32_t w, uint32_t h) {
    // For 1920x1080: 4 units of 512 pixels give 64 bytes a row, times 68 rows of 16 lines, 4352
    // bytes.
    if (t == PT_H264) return size_t((w + 511) / 512) * 16 * ((h + 15) / 16);
    // For 1920x1080: one unit of 2048 pixels gives 16 bytes a row, times 17 rows of 64 lines, 272
    // bytes.
    return size_t((w + 2047) / 2048) * 16 * ((h + 63) / 64);
}

}  // namespace

HI_S32 Channel::create(const VENC_CHN_ATTR_S& attr) {
    std::unique_lock<std::mutex> l(lock_);
    if (exists_) return HI_ERR_VENC_EXIST;
    if (HI_S32 r = check_attr(attr)) return r;
    if (!buffer_.allocate(attr.stVencAttr.u32BufSize)) return HI_ERR_VENC_NOMEM;
    // Non-blocking, so that reading an empty counter in signal_fd returns at once and does not
    // stall with lock_ held.
    event_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (event_fd_ < 0) {
        buffer_.free();
        return HI_ERR_VENC_NOMEM;
    }
    attr_ = attr;
    // The object can be created again after a release, so counters and run state from the earlier
    // use are cleared.
    flush_ = false;
    left_to_take_ = -1;
    counted_run_ = false;
    rate_.reset();
    next_seq_ = 0;
    received_ = dropped_ = encoded_ = 0;
    rc_seen_ = false;
    last_rc_ = {};
    // Started last, so the worker finds the attributes, buffer and descriptor in place.
    start_worker();
    return HI_SUCCESS;
}

void Channel::wake_all() {
    input_cv_.notify_all();
    space_cv_.notify_all();
    stream_cv_.notify_all();
}

void Channel::release() {
    std::lock_guard<std::mutex> l(lock_);
    // Streams the user still holds go as well, because their bytes lie in the buffer freed below.
    input_.clear();
    waiting_.clear();
    held_.clear();
    coding_ = 0;
    buffer_.free();
    close(event_fd_);
    event_fd_ = -1;
}

HI_S32 Channel::get_attr(VENC_CHN_ATTR_S* attr) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VENC_UNEXIST;
    *attr = attr_;
    return HI_SUCCESS;
}

HI_S32 Channel::start_receiving(const VENC_RECV_PIC_PARAM_S& param) {
    // -1 means no limit and a positive number a counted run; 0 and anything below -1 are refused.
    if (param.s32RecvPicNum == 0 || param.s32RecvPicNum < -1) return HI_ERR_VENC_ILLEGAL_PARAM;
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VENC_UNEXIST;
    receiving_ = true;
    left_to_take_ = param.s32RecvPicNum;
    counted_run_ = param.s32RecvPicNum > 0;
    rate_.reset();
    return HI_SUCCESS;
}

// Ends intake but leaves input_ as it is, so pictures already queued can still be coded. Senders
// waiting for room wake and see that the channel no longer receives.
void Channel::stop_locked() {
    receiving_ = false;
    flush_ = true;
    input_cv_.notify_all();
    space_cv_.notify_all();
}

HI_S32 Channel::stop_receiving() {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VENC_UNEXIST;
    if (receiving_) stop_locked();
    return HI_SUCCESS;
}

HI_S32 Channel::status(VENC_CHN_STATUS_S* s) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VENC_UNEXIST;
    *s = VENC_CHN_STATUS_S{};
    s->u32LeftPics = uint32_t(input_.size()) + coding_;
    for (const Stream& st : waiting_) s->u32LeftStreamBytes += uint32_t(st.coded.bytes.size());
    s->u32LeftStreamFrames = uint32_t(waiting_.size());
    // The pack count of the oldest stream, which is the room get_stream will ask for in pstPack.
    s->u32CurPacks = waiting_.empty() ? 0 : uint32_t(waiting_.front().coded.units.size());
    if (counted_run_) {
        // In a run of 3 with one picture taken and still queued, 2 are left to receive and 3 left
        // to encode. The end flag also waits until the last stream has been fetched.
        s->u32LeftRecvPics = uint32_t(left_to_take_ > 0 ? left_to_take_ : 0);
        s->u32LeftEncPics = s->u32LeftRecvPics + s->u32LeftPics;
        s->bJpegSnapEnd = (s->u32LeftEncPics == 0 && waiting_.empty()) ? HI_TRUE : HI_FALSE;
    }
    return HI_SUCCESS;
}

HI_S32 Channel::fd() {
    std::lock_guard<std::mutex> l(lock_);
    return exists_ ? event_fd_ : HI_ERR_VENC_UNEXIST;
}

// Keeps the descriptor readable exactly while a stream waits. Caller holds lock_.
void Channel::signal_fd(bool readable) {
    // An eventfd write adds to its counter and a read sets it back to zero, so one read clears the
    // signal however many streams had raised it.
    uint64_t v = 1;
    if (readable) {
        (void)!write(event_fd_, &v, sizeof v);
    } else {
        (void)!read(event_fd_, &v, sizeof v);
    }
}

HI_S32 Channel::get_stream(VENC_STREAM_S* stream, HI_S32 ms) {
    if (!stream->pstPack) return HI_ERR_VENC_NULL_PTR;
    std::unique_lock<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VENC_UNEXIST;
    // The wait gives up lock_, so the channel may be destroyed meanwhile; hence exists_ in the
    // condition and the second test after it.
    core::wait_up_to(stream_cv_, l, ms, [&] { return !exists_ || !waiting_.empty(); });
    if (!exists_) return HI_ERR_VENC_UNEXIST;
    if (waiting_.empty()) return HI_ERR_VENC_BUF_EMPTY;
    Stream& st = waiting_.front();
    const std::vector<Unit>& units = st.coded.units;
    // On entry the count is the capacity of pstPack. If it is too small the stream stays at the
    // front, and the caller can try again with more room.
    if (stream->u32PackCount < units.size()) return HI_ERR_VENC_ILLEGAL_PARAM;
    for (size_t i = 0; i < units.size(); ++i) {
        VENC_PACK_S& p = stream->pstPack[i];
        p = VENC_PACK_S{};
        // Both addresses point into the stream buffer itself, so the packs are not copied and stay
        // usable only until the stream is released.
        p.u64PhyAddr = buffer_.phys() + st.offset + units[i].offset;
        p.pu8Addr = buffer_.host(st.offset + units[i].offset);
        p.u32Len = units[i].length;
        p.u64PTS = st.coded.pts;
        p.bFrameEnd = i + 1 == units.size() ? HI_TRUE : HI_FALSE;
        p.DataType = units[i].type;
    }
    stream->u32PackCount = uint32_t(units.size());
    stream->u32Seq = st.seq;
    const uint32_t bytes = uint32_t(st.coded.bytes.size());
    switch (attr_.stVencAttr.enType) {
        case PT_H264: stream->stH264Info = {bytes, st.coded.ref_type, 0}; break;
        case PT_H265: stream->stH265Info = {bytes, st.coded.ref_type, 0}; break;
        case PT_PRORES: stream->stProresInfo = {bytes}; break;
        default: stream->stJpegInfo = {bytes, 0}; break;
    }
    // st and units refer to the front element, so the move has to follow their last use.
    held_.push_back(std::move(st));
    waiting_.pop_front();
    if (waiting_.empty()) signal_fd(false);
    return HI_SUCCESS;
}

HI_S32 Channel::release_stream(const VENC_STREAM_S& stream) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VENC_UNEXIST;
    if (held_.empty() || !stream.pstPack) return HI_ERR_VENC_ILLEGAL_PARAM;
    // Streams go back oldest first, whole, as they were got.
    const Stream& st = held_.front();
    // Sequence number, pack count and first address must all match the oldest held stream, so a
    // stream returned out of turn changes nothing.
    if (stream.u32Seq != st.seq || stream.u32PackCount != st.coded.units.size() ||
        stream.pstPack[0].u64PhyAddr != buffer_.phys() + st.offset + st.coded.units[0].offset) {
        return HI_ERR_VENC_ILLEGAL_PARAM;
    }
    held_.pop_front();
    buffer_.release_oldest();
    return HI_SUCCESS;
}

HI_S32 Channel::stream_buf_info(VENC_STREAM_BUF_INFO_S* info) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VENC_UNEXIST;
    *info = VENC_STREAM_BUF_INFO_S{};
    info->u64PhyAddr[0] = buffer_.phys();
    info->pUserAddr[0] = buffer_.host(0);
    info->u64BufSize[0] = buffer_.size();
    return HI_SUCCESS;
}

Channel::Intake Channel::take_in(Input&& input) {
    if (!receiving_) return Intake::kNotReceiving;
    // Returns before anything is counted or moved from, so the caller can offer the same input
    // again.
    if (input_.size() >= kMaxQueued) return Intake::kFull;  // the caller drops it or waits
    ++received_;
    const RateCtrl r = rate_ctrl(attr_.stRcAttr);
    // A picture dropped by the rate control counts as received and dropped, but does not use up a
    // counted run.
    if (!rate_.pass(int(r.src), int(r.dst))) {
        ++dropped_;
        return Intake::kSkipped;
    }
    input_.push_back(std::move(input));
    // The picture is queued before the run ends, so the last one is still coded. With no limit the
    // value stays at -1.
    if (left_to_take_ > 0 && --left_to_take_ == 0) stop_locked();
    input_cv_.notify_all();
    return Intake::kTaken;
}

void Channel::offer(const core::PictureRef& picture) {
    std::lock_guard<std::mutex> l(lock_);
    if (!exists_) return;
    // take_in leaves a full queue uncounted; as nothing is retried here, the loss is counted on
    // the spot.
    if (take_in({picture, false, {}, {}}) == Intake::kFull) {
        ++received_;
        ++dropped_;
    }
}

HI_S32 Channel::copy_maps(const USER_RC_INFO_S& rc, Input* input) {
    const VENC_ATTR_S& v = attr_.stVencAttr;
    if (!is_video(v.enType)) return HI_SUCCESS;
    auto copy = [](uint64_t phys, size_t size, std::vector<uint8_t>* out) {
        // The whole map must resolve to host memory; a null result makes the call an illegal
        // parameter.
        const auto* p = static_cast<const uint8_t*>(core::phys_to_host(phys, size));
        if (!p) return false;
        out->assign(p, p + size);
        return true;
    };
    if (rc.bQpMapValid && qp_map_mode(attr_.stRcAttr.enRcMode) &&
        !copy(rc.u64QpMapPhyAddr, qp_map_size(v.u32PicWidth, v.u32PicHeight), &input->qp_map)) {
        return HI_ERR_VENC_ILLEGAL_PARAM;
    }
    if (rc.bSkipWeightValid &&
        !copy(rc.u64SkipWeightPhyAddr, skip_weight_size(v.enType, v.u32PicWidth, v.u32PicHeight), &input->skip_weight)) {
        return HI_ERR_VENC_ILLEGAL_PARAM;
    }
    return HI_SUCCESS;
}

HI_S32 Channel::send(const USER_FRAME_INFO_S& frame, HI_S32 ms) {
    const USER_RC_INFO_S& rc = frame.stUserRcInfo;
    if (rc.enFrameType < 0 || rc.enFrameType >= FRAME_TYPE_BUTT) return HI_ERR_VENC_ILLEGAL_PARAM;
    std::unique_lock<std::mutex> l(lock_);
    if (!exists_) return HI_ERR_VENC_UNEXIST;
    if (!receiving_) return HI_ERR_VENC_NOT_PERM;
    // Copied now: the caller may reuse the frame and its maps as soon as we return.
    Input input;
    input.picture = core::import_frame(frame.stUserFrame.stVFrame);
    if (!input.picture) return HI_ERR_VENC_ILLEGAL_PARAM;
    input.force_intra = rc.enFrameType == FRAME_TYPE_I;
    // Comes before last_rc_ is stored, so a frame with an unreadable map leaves the recorded
    // information alone.
    if (HI_S32 r = copy_maps(rc, &input)) return r;
    rc_seen_ = true;
    last_rc_ = rc;
    Intake in = take_in(std::move(input));
    if (in == Intake::kFull) {
        // Waits at most ms for room, then tries once more. The input is still whole, since take_in
        // does not move from it when the queue is full.
        core::wait_up_to(space_cv_, l, ms, [&] { return !exists_ || !receiving_ || input_.size() < kMaxQueued; });
        in = take_in(std::move(input));
    }
    switch (in) {
        case Intake::kFull: return HI_ERR_VENC_BUF_FULL;
        // take_in reports a stopped and a destroyed channel alike; exists_ tells them apart after
        // the wait.
        case Intake::kNotReceiving: return exists_ ? HI_ERR_VENC_NOT_PERM : HI_ERR_VENC_UNEXIST;
        // A picture skipped by the rate control is a success for the sender too.
        default: return HI_SUCCESS;
    }
}

}  // namespace mpi::venc
