// ADEC unit: decoder channels 0-31 and the registered outside decoders. Each
// channel queues the packets sent to it for its worker (audio/adec_worker.cpp)
// and keeps the decoded frames that no output channel took.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/adec_channel.h"
#include "audio/codec_registry.h"
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "hi_adec.h"
#include "mpi_test_audio.h"

namespace mpi::audio {
namespace {

CodecRegistry<ADEC_DECODER_S>& registry() {
    static auto* r = new CodecRegistry<ADEC_DECODER_S>(
        ADEC_MAX_DECODER_NUM, {HI_ERR_ADEC_NULL_PTR, HI_ERR_ADEC_ILLEGAL_PARAM, HI_ERR_ADEC_EXIST, HI_ERR_ADEC_NOMEM,
                               HI_ERR_ADEC_UNEXIST, HI_ERR_ADEC_BUSY});
    return *r;
}

void shut_down();

}  // namespace

AdecChannel& adec_channel(int chn) {
    static AdecChannel* channels = [] {
        auto* c = new AdecChannel[ADEC_MAX_CHN_NUM];  // never freed: threads may outlive exit()
        core::on_sys_exit(core::kExitAdec, shut_down);
        return c;
    }();
    return channels[chn];
}

namespace {

AdecChannel& channel(int chn) { return adec_channel(chn); }

HI_S32 open_decoder(AdecChannel& c, const ADEC_CHN_ATTR_S& a) {
    if (a.u32BufSize < 2 || a.u32BufSize > MAX_AUDIO_FRAME_NUM || a.enMode < 0 || a.enMode >= ADEC_MODE_BUTT)
        return HI_ERR_ADEC_ILLEGAL_PARAM;
    if (!a.pCodecAttr) return HI_ERR_ADEC_NULL_PTR;
    if (is_builtin(a.enType)) {
        if (!builtin_attr_valid(a.enType, a.pCodecAttr)) return HI_ERR_ADEC_ILLEGAL_PARAM;
        c.builtin = BuiltinCodec::decoder(a.enType, a.pCodecAttr);
        return c.builtin ? HI_SUCCESS : HI_ERR_ADEC_NOMEM;
    }
    auto record = registry().acquire(a.enType);
    if (!record) return HI_ERR_ADEC_NOT_SUPPORT;
    void* instance = nullptr;
    if (HI_S32 r = record->pfnOpenDecoder(a.pCodecAttr, &instance)) {
        registry().release(a.enType);
        return r;
    }
    c.outside = record;
    c.instance = instance;
    return HI_SUCCESS;
}

HI_S32 destroy(int chn) {
    AdecChannel& c = channel(chn);
    std::lock_guard<std::mutex> admin(c.admin);
    std::thread worker;
    {
        std::lock_guard<std::mutex> l(c.lock);
        if (!c.exists) return HI_ERR_ADEC_UNEXIST;
        c.exists = false;
        c.stopping = true;
        worker = std::move(c.worker);
    }
    c.changed.notify_all();
    if (worker.joinable()) worker.join();
    if (c.outside) {
        c.outside->pfnCloseDecoder(c.instance);
        registry().release(c.outside->enType);
    }
    std::lock_guard<std::mutex> l(c.lock);
    c.outside.reset();
    c.instance = nullptr;
    c.builtin.reset();
    c.input.clear();
    c.frames.clear();
    return HI_SUCCESS;
}

void shut_down() {
    for (int chn = 0; chn < ADEC_MAX_CHN_NUM; ++chn) {
        destroy(chn);
        std::lock_guard<std::mutex> l(channel(chn).lock);
        channel(chn).taken.clear();
    }
}

HI_S32 check_chn(ADEC_CHN chn) {
    if (chn < 0 || chn >= ADEC_MAX_CHN_NUM) return HI_ERR_ADEC_INVALID_CHNID;
    if (!core::sys_running()) return HI_ERR_ADEC_NOT_READY;
    return HI_SUCCESS;
}

}  // namespace

void clear_decoder_registry() { registry().clear(); }

}  // namespace mpi::audio

using namespace mpi::core;
using namespace mpi::audio;

extern "C" {

HI_S32 HI_MPI_ADEC_RegisterDecoder(HI_S32* handle, const ADEC_DECODER_S* d) {
    return gate("HI_MPI_ADEC_RegisterDecoder", {d ? int64_t(d->enType) : -1}, [&]() -> HI_S32 {
        if (!handle || !d) return HI_ERR_ADEC_NULL_PTR;
        if (!d->pfnOpenDecoder || !d->pfnDecodeFrm || !d->pfnGetFrmInfo || !d->pfnCloseDecoder ||
            !d->pfnResetDecoder)
            return HI_ERR_ADEC_NULL_PTR;
        if (!std::memchr(d->aszName, '\0', MAX_DECODER_NAME_LEN)) return HI_ERR_ADEC_ILLEGAL_PARAM;
        return registry().add(*d, handle);
    });
}

HI_S32 HI_MPI_ADEC_UnRegisterDecoder(HI_S32 handle) {
    return gate("HI_MPI_ADEC_UnRegisterDecoder", {handle}, [&]() -> HI_S32 { return registry().remove(handle); });
}

HI_S32 HI_MPI_ADEC_CreateChn(ADEC_CHN chn, const ADEC_CHN_ATTR_S* a) {
    return gate("HI_MPI_ADEC_CreateChn",
                {chn, a ? int64_t(a->enType) : -1, a ? int64_t(a->u32BufSize) : -1, a ? int64_t(a->enMode) : -1,
                 a ? builtin_codec_word(a->enType, a->pCodecAttr) : -1},
                [&]() -> HI_S32 {
                    if (HI_S32 r = check_chn(chn)) return r;
                    if (!a) return HI_ERR_ADEC_NULL_PTR;
                    AdecChannel& c = channel(chn);
                    std::lock_guard<std::mutex> admin(c.admin);
                    {
                        std::lock_guard<std::mutex> l(c.lock);
                        if (c.exists) return HI_ERR_ADEC_EXIST;
                    }
                    if (HI_S32 r = open_decoder(c, *a)) return r;
                    std::lock_guard<std::mutex> l(c.lock);
                    c.attr = *a;
                    c.exists = true;
                    c.stopping = false;
                    c.clear_stream = false;
                    c.end_reached = false;
                    c.seq = 0;
                    c.decoded = c.errors = c.resets = c.reset_errors = 0;
                    c.taken.clear();
                    c.worker = std::thread(run_adec_worker, chn);
                    return HI_SUCCESS;
                });
}

HI_S32 HI_MPI_ADEC_DestroyChn(ADEC_CHN chn) {
    return gate("HI_MPI_ADEC_DestroyChn", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        return destroy(chn);
    });
}

HI_S32 HI_MPI_ADEC_SendStream(ADEC_CHN chn, const AUDIO_STREAM_S* s, HI_BOOL block) {
    return gate("HI_MPI_ADEC_SendStream", {chn, s ? int64_t(s->u32Len) : -1, block}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!s) return HI_ERR_ADEC_NULL_PTR;
        if (!s->pStream || s->u32Len == 0 || s->u32Len > MAX_AUDIO_STREAM_LEN) return HI_ERR_ADEC_ILLEGAL_PARAM;
        AdecChannel& c = channel(chn);
        std::unique_lock<std::mutex> l(c.lock);
        if (!c.exists) return HI_ERR_ADEC_UNEXIST;
        if (block) c.changed.wait(l, [&] { return !c.exists || c.input.size() < c.attr.u32BufSize; });
        if (!c.exists) return HI_ERR_ADEC_UNEXIST;
        if (c.input.size() >= c.attr.u32BufSize) return HI_ERR_ADEC_BUF_FULL;
        c.input.push_back({std::vector<uint8_t>(s->pStream, s->pStream + s->u32Len), false});
        c.end_reached = false;
        c.changed.notify_all();
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_ADEC_ClearChnBuf(ADEC_CHN chn) {
    return gate("HI_MPI_ADEC_ClearChnBuf", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        AdecChannel& c = channel(chn);
        std::lock_guard<std::mutex> l(c.lock);
        if (!c.exists) return HI_ERR_ADEC_UNEXIST;
        c.input.clear();
        c.frames.clear();
        c.clear_stream = true;
        c.changed.notify_all();
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_ADEC_SendEndOfStream(ADEC_CHN chn, HI_BOOL instant) {
    return gate("HI_MPI_ADEC_SendEndOfStream", {chn, instant}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        AdecChannel& c = channel(chn);
        std::lock_guard<std::mutex> l(c.lock);
        if (!c.exists) return HI_ERR_ADEC_UNEXIST;
        if (instant) {
            c.input.clear();
            c.clear_stream = true;
        }
        c.input.push_back({{}, true});
        c.changed.notify_all();
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_ADEC_GetFrmInfo(ADEC_CHN chn, HI_VOID* info) {
    return gate("HI_MPI_ADEC_GetFrmInfo", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!info) return HI_ERR_ADEC_NULL_PTR;
        AdecChannel& c = channel(chn);
        std::lock_guard<std::mutex> admin(c.admin);
        {
            std::lock_guard<std::mutex> l(c.lock);
            if (!c.exists) return HI_ERR_ADEC_UNEXIST;
        }
        if (!c.outside) return HI_ERR_ADEC_NOT_SUPPORT;
        std::lock_guard<std::mutex> codec(c.codec_lock);
        return c.outside->pfnGetFrmInfo(c.instance, info);
    });
}

HI_S32 HI_MPI_ADEC_GetFrame(ADEC_CHN chn, AUDIO_FRAME_INFO_S* info, HI_BOOL block) {
    return gate("HI_MPI_ADEC_GetFrame", {chn, block}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!info) return HI_ERR_ADEC_NULL_PTR;
        AdecChannel& c = channel(chn);
        std::unique_lock<std::mutex> l(c.lock);
        if (block) c.changed.wait(l, [&] { return !c.exists || !c.frames.empty(); });
        if (!c.exists) return HI_ERR_ADEC_UNEXIST;
        if (c.frames.empty()) return HI_ERR_ADEC_BUF_EMPTY;
        auto held = std::move(c.frames.front());
        c.frames.pop_front();
        c.changed.notify_all();  // room for the worker
        info->pstFrame = &held->record;
        info->u32Id = held->record.u32Seq;
        c.taken[info->u32Id] = std::move(held);
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_ADEC_ReleaseFrame(ADEC_CHN chn, const AUDIO_FRAME_INFO_S* info) {
    return gate("HI_MPI_ADEC_ReleaseFrame", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!info) return HI_ERR_ADEC_NULL_PTR;
        AdecChannel& c = channel(chn);
        std::lock_guard<std::mutex> l(c.lock);
        return c.taken.erase(info->u32Id) ? HI_SUCCESS : HI_ERR_ADEC_ILLEGAL_PARAM;
    });
}

HI_S32 HI_MPI_ADEC_QueryChnStat(ADEC_CHN chn, ADEC_CHN_STATE_S* s) {
    return gate("HI_MPI_ADEC_QueryChnStat", {chn}, [&]() -> HI_S32 {
        if (HI_S32 r = check_chn(chn)) return r;
        if (!s) return HI_ERR_ADEC_NULL_PTR;
        AdecChannel& c = channel(chn);
        std::lock_guard<std::mutex> l(c.lock);
        if (!c.exists) return HI_ERR_ADEC_UNEXIST;
        s->bEndOfStream = c.end_reached ? HI_TRUE : HI_FALSE;
        s->u32BufferFrmNum = HI_U32(c.frames.size());
        s->u32BufferMaxFrmNum = c.attr.u32BufSize;
        s->u32BufferSize = c.attr.u32BufSize;
        s->u32BufferBusySize = HI_U32(c.input.size());
        s->u32BufferFreeSize = c.attr.u32BufSize - std::min<HI_U32>(c.attr.u32BufSize, s->u32BufferBusySize);
        return HI_SUCCESS;
    });
}

}  // extern "C"

namespace mpi_test {

AdecChannelInfo adec_channel(int chn) {
    if (chn < 0 || chn >= ADEC_MAX_CHN_NUM) return {};
    AdecChannel& c = channel(chn);
    std::lock_guard<std::mutex> l(c.lock);
    return {c.exists, c.attr, uint32_t(c.input.size()), c.decoded, c.errors, c.resets, c.reset_errors};
}

std::vector<int> adec_registered() { return registry().types(); }

void audio_unregister_all() {
    mpi::audio::clear_encoder_registry();
    mpi::audio::clear_decoder_registry();
}

}  // namespace mpi_test
