// AENC unit: encoder channels 0-31. A frame sent or bound to a channel is
// encoded at once, by a built-in codec or a registered outside encoder, into
// one packet of the channel's stream queue.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/builtin_codecs.h"
#include "audio/codec_registry.h"
#include "audio/pcm.h"
#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "hi_aenc.h"
#include "mpi_test_audio.h"

namespace mpi::audio {
namespace {

// Bytes past an outside encoder's output that must stay untouched.
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

struct Packet {
    std::vector<uint8_t> bytes;
    uint64_t pts = 0;
    uint32_t seq = 0;
};

struct AencChannel {
    std::mutex lock;
    std::condition_variable changed;  // a packet arrived, or the channel went away
    bool exists = false;
    AENC_CHN_ATTR_S attr{};
    std::unique_ptr<BuiltinCodec> builtin;
    std::optional<AENC_ENCODER_S> outside;
    void* instance = nullptr;
    std::vector<uint8_t> out;  // an outside encoder's output buffer
    std::deque<std::shared_ptr<Packet>> queue;
    std::map<const HI_U8*, std::shared_ptr<Packet>> taken;
    ReadySignal ready;
    uint32_t seq = 0;
    uint64_t frames = 0, errors = 0;
};

CodecRegistry<AENC_ENCODER_S>& registry() {
    static auto* r = new CodecRegistry<AENC_ENCODER_S>(
        AENC_MAX_ENCODER_NUM, {HI_ERR_AENC_NULL_PTR, HI_ERR_AENC_ILLEGAL_PARAM, HI_ERR_AENC_EXIST, HI_ERR_AENC_NOMEM,
                               HI_ERR_AENC_UNEXIST, HI_ERR_AENC_BUSY});
    return *r;
}

void shut_down();

AencChannel& channel(int chn) {
    static AencChannel* channels = [] {
        auto* c = new AencChannel[AENC_MAX_CHN_NUM];  // never freed: threads may outlive exit()
        core::on_sys_exit(core::kExitAenc, shut_down);
        return c;
    }();
    return channels[chn];
}

// Caller holds the channel lock. The packet of one frame, or an error code;
// an empty packet when the encoder kept the frame for later.
HI_S32 encode(AencChannel& c, const AUDIO_FRAME_S& frame, std::vector<uint8_t>* packet) {
    if (c.builtin) {
        auto f = frame_from_record(frame, 1);
        if (!f || f->points() != c.attr.u32PtNumPerFrm) return HI_ERR_AENC_ILLEGAL_PARAM;
        return c.builtin->encode(f->samples.data(), c.attr.u32PtNumPerFrm, packet) ? HI_SUCCESS
                                                                                  : HI_ERR_AENC_ENCODER_ERR;
    }
    const HI_U32 max = c.outside->u32MaxFrmLen;
    std::fill(c.out.begin(), c.out.end(), kGuardByte);
    HI_U32 len = max;
    const HI_S32 r = c.outside->pfnEncodeFrm(c.instance, &frame, c.out.data(), &len);
    if (r != HI_SUCCESS) return r;
    bool overrun = len > max;
    for (size_t i = max; i < c.out.size(); ++i) overrun = overrun || c.out[i] != kGuardByte;
    if (overrun) {
        std::fprintf(stderr, "[AENC] encoder \"%s\" wrote past its %u-byte maximum\n", c.outside->aszName, max);
        return HI_ERR_AENC_ENCODER_ERR;
    }
    packet->assign(c.out.begin(), c.out.begin() + len);
    return HI_SUCCESS;
}

// Caller holds the channel lock.
HI_S32 take_frame(AencChannel& c, const AUDIO_FRAME_S& frame) {
    if (c.queue.size() >= c.attr.u32BufSize) return HI_ERR_AENC_BUF_FULL;
    auto p = std::make_shared<Packet>();
    const HI_S32 r = encode(c, frame, &p->bytes);
    if (r != HI_SUCCESS) {
        ++c.errors;
        return r;
    }
    ++c.frames;
    if (p->bytes.empty()) return HI_SUCCESS;
    p->pts = frame.u64TimeStamp;
    p->seq = c.seq++;
    c.queue.push_back(std::move(p));
    c.ready.post();
    c.changed.notify_all();
    return HI_SUCCESS;
}

// Sound bound to an encoder channel (from an input channel).
class BoundSound : public core::AudioReceiver {
public:
    void receive_audio(const MPP_CHN_S& sink, const core::AudioRef& frame, bool) override {
        auto held = make_held_frame(*frame, 0);
        AencChannel& c = channel(sink.s32ChnId);
        std::lock_guard<std::mutex> l(c.lock);
        if (c.exists && take_frame(c, held->record) == HI_ERR_AENC_BUF_FULL) ++c.errors;
    }
};

[[maybe_unused]] const bool g_registered = [] {
    core::register_audio_receiver(HI_ID_AENC, new BoundSound);
    return true;
}();

// Caller holds the channel lock.
HI_S32 destroy(AencChannel& c) {
    if (!c.exists) return HI_ERR_AENC_UNEXIST;
    if (c.outside) {
        c.outside->pfnCloseEncoder(c.instance);
        registry().release(c.outside->enType);
    }
    c.outside.reset();
    c.instance = nullptr;
    c.builtin.reset();
    c.queue.clear();
    c.ready.clear();
    c.exists = false;
    c.changed.notify_all();
    return HI_SUCCESS;
}

void shut_down() {
    for (int chn = 0; chn < AENC_MAX_CHN_NUM; ++chn) {
        AencChannel& c = channel(chn);
        std::lock_guard<std::mutex> l(c.lock);
        destroy(c);
        c.taken.clear();
    }
}

HI_S32 check_chn(AENC_CHN chn) {
    if (chn < 0 || chn >= AENC_MAX_CHN_NUM) return HI_ERR_AENC_INVALID_CHNID;
    if (!core::sys_running()) return HI_ERR_AENC_NOT_READY;
    return HI_SUCCESS;
}

HI_S32 create(AencChannel& c, const AENC_CHN_ATTR_S& a) {
    if (a.u32BufSize < 2 || a.u32BufSize > MAX_AUDIO_FRAME_NUM || a.u32PtNumPerFrm < MIN_AUDIO_POINT_NUM ||
        a.u32PtNumPerFrm > MAX_AUDIO_POINT_NUM)
        return HI_ERR_AENC_ILLEGAL_PARAM;
    if (!a.pCodecAttr) return HI_ERR_AENC_NULL_PTR;
    if (is_builtin(a.enType)) {
        if (!builtin_attr_valid(a.enType, a.pCodecAttr)) return HI_ERR_AENC_ILLEGAL_PARAM;
        c.builtin = BuiltinCodec::encoder(a.enType, a.pCodecAttr, a.u32PtNumPerFrm);
        if (!c.builtin) return HI_ERR_AENC_NOMEM;
    } else {
        auto record = registry().acquire(a.enType);
        if (!record) return HI_ERR_AENC_NOT_SUPPORT;
        void* instance = nullptr;
        if (HI_S32 r = record->pfnOpenEncoder(a.pCodecAttr, &instance)) {
            registry().release(a.enType);
            return r;
        }
        c.outside = record;
        c.instance = instance;
        c.out.assign(record->u32MaxFrmLen + kGuard, kGuardByte);
    }
    c.attr = a;
    c.exists = true;
    c.seq = 0;
    c.frames = c.errors = 0;
    c.taken.clear();
    return HI_SUCCESS;
}

}  // namespace

void clear_encoder_registry() { registry().clear(); }

}  // namespace mpi::audio

using namespace mpi::core;
using namespace mpi::audio;

extern "C" {

HI_S32 HI_MPI_AENC_RegisterEncoder(HI_S32* handle, const AENC_ENCODER_S* e) {
    return gate("HI_MPI_AENC_RegisterEncoder", {e ? int64_t(e->enType) : -1}, [&]() -> HI_S32 {
        if (!handle || !e) return HI_ERR_AENC_NULL_PTR;
        if (!e->pfnOpenEncoder || !e->pfnEncodeFrm || !e->pfnCloseEncoder) return HI_ERR_AENC_NULL_PTR;
        if (e->u32MaxFrmLen == 0 || e->u32MaxFrmLen > MAX_AUDIO_STREAM_LEN ||
            !std::memchr(e->aszName, '\0', MAX_ENCODER_NAME_LEN))
            return HI_ERR_AENC_ILLEGAL_PARAM;
        return registry().add(*e, handle);
    });
}

HI_S32 HI_MPI_AENC_UnRegisterEncoder(HI_S32 handle) {
    return gate("HI_MPI_AENC_UnRegisterEncoder", {handle}, [&]() -> HI_S32 { return registry().remove(handle); });
}

HI_S32 HI_MPI_AENC_CreateChn(AENC_CHN chn, const AENC_CHN_ATTR_S* a) {
    return gate("HI_MPI_AENC_CreateChn",
                {chn, a ? int64_t(a->enType) : -1, a ? int64_t(a->u32PtNumPerFrm) : -1,
                 a ? int64_t(a->u32BufSize) : -1, a ? builtin_codec_word(a->enType, a->pCodecAttr) : -1},
                [&]() -> HI_S32 {
                    if (HI_S32 r = check_chn(chn)) return r;
                    if (!a) return HI_ERR_AENC_NULL_PTR;
                    AencChannel& c = channel(chn);
                    std::lock_guard<std::mutex> l(c.lock);
                    if (c.exists) return HI_ERR_AENC_EXIST;
                    return create(c, *a);
                });
}

HI_S32 HI_MPI_AENC_DestroyChn(AENC_CHN chn) {
    return gate("HI_MPI_AENC_DestroyChn", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        AencChannel& c = channel(chn);
        std::lock_guard<std::mutex> l(c.lock);
        return destroy(c);
    });
}

HI_S32 HI_MPI_AENC_SendFrame(AENC_CHN chn, const AUDIO_FRAME_S* frm, const AEC_FRAME_S* aec) {
    (void)aec;  // the model cancels no echo
    return gate("HI_MPI_AENC_SendFrame", {chn, frm ? int64_t(frm->u32Len) : -1}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!frm) return HI_ERR_AENC_NULL_PTR;
        AencChannel& c = channel(chn);
        std::lock_guard<std::mutex> l(c.lock);
        if (!c.exists) return HI_ERR_AENC_UNEXIST;
        return take_frame(c, *frm);
    });
}

HI_S32 HI_MPI_AENC_GetStream(AENC_CHN chn, AUDIO_STREAM_S* s, HI_S32 ms) {
    return gate("HI_MPI_AENC_GetStream", {chn, ms}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!s) return HI_ERR_AENC_NULL_PTR;
        if (ms < -1) return HI_ERR_AENC_ILLEGAL_PARAM;
        AencChannel& c = channel(chn);
        std::unique_lock<std::mutex> l(c.lock);
        auto ready = [&] { return !c.exists || !c.queue.empty(); };
        if (ms < 0) {
            c.changed.wait(l, ready);
        } else {
            c.changed.wait_for(l, std::chrono::milliseconds(ms), ready);
        }
        if (!c.exists) return HI_ERR_AENC_UNEXIST;
        if (c.queue.empty()) return HI_ERR_AENC_BUF_EMPTY;
        auto p = std::move(c.queue.front());
        c.queue.pop_front();
        c.ready.take();
        s->pStream = p->bytes.data();
        s->u64PhyAddr = reinterpret_cast<uintptr_t>(p->bytes.data());
        s->u32Len = HI_U32(p->bytes.size());
        s->u64TimeStamp = p->pts;
        s->u32Seq = p->seq;
        c.taken[s->pStream] = std::move(p);
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_AENC_ReleaseStream(AENC_CHN chn, const AUDIO_STREAM_S* s) {
    return gate("HI_MPI_AENC_ReleaseStream", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!s) return HI_ERR_AENC_NULL_PTR;
        AencChannel& c = channel(chn);
        std::lock_guard<std::mutex> l(c.lock);
        // A packet taken before its channel went away can still be given back.
        return c.taken.erase(s->pStream) ? HI_SUCCESS : HI_ERR_AENC_ILLEGAL_PARAM;
    });
}

HI_S32 HI_MPI_AENC_GetFd(AENC_CHN chn) {
    HI_S32 fd = -1;
    gate("HI_MPI_AENC_GetFd", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        AencChannel& c = channel(chn);
        std::lock_guard<std::mutex> l(c.lock);
        if (!c.exists) return HI_ERR_AENC_UNEXIST;
        fd = c.ready.fd();
        return HI_SUCCESS;
    });
    return fd;
}

}  // extern "C"

namespace mpi_test {

AencChannelInfo aenc_channel(int chn) {
    if (chn < 0 || chn >= AENC_MAX_CHN_NUM) return {};
    AencChannel& c = channel(chn);
    std::lock_guard<std::mutex> l(c.lock);
    return {c.exists, c.attr, c.frames, uint32_t(c.queue.size()), uint32_t(c.taken.size()), c.errors};
}

std::vector<int> aenc_registered() { return registry().types(); }

}  // namespace mpi_test
