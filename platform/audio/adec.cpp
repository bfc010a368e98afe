// ADEC unit: decoder channels 0-31. Each channel queues the packets sent to
// it and decodes them on a worker of its own, with a built-in codec or a
// registered outside decoder; the frames go to the bound output channels or
// to the channel's frame queue.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/builtin_codecs.h"
#include "audio/codec_registry.h"
#include "audio/pcm.h"
#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "hi_adec.h"
#include "mpi_test_audio.h"

namespace mpi::audio {
namespace {

// Stream bytes kept while no whole frame can be found in them; past this the
// bytes are dropped as undecodable.
constexpr size_t kStreamHeld = 64 * 1024;
// Samples past an outside decoder's output that must stay untouched.
constexpr size_t kGuard = 32;
constexpr uint16_t kGuardWord = 0xA5A5;
constexpr size_t kOutRoom = size_t(MAX_AUDIO_POINT_NUM) * ADEC_MAX_OUT_CHN_NUM;

struct Item {
    std::vector<uint8_t> bytes;
    bool end_of_stream = false;
};

struct AdecChannel {
    std::mutex admin;  // serialises creation and destruction
    std::mutex lock;   // the queues and the flags below
    std::condition_variable changed;
    bool exists = false;
    bool stopping = false;
    bool clear_stream = false;  // the worker drops its carried stream bytes
    ADEC_CHN_ATTR_S attr{};
    std::deque<Item> input;
    std::deque<std::shared_ptr<HeldFrame>> frames;
    std::map<HI_U32, std::shared_ptr<HeldFrame>> taken;
    bool end_reached = false;
    uint32_t seq = 0;
    uint64_t decoded = 0, errors = 0, resets = 0, reset_errors = 0;
    std::thread worker;

    // The decoder: used by the worker, and by GetFrmInfo under `codec_lock`.
    std::mutex codec_lock;
    std::unique_ptr<BuiltinCodec> builtin;
    std::optional<ADEC_DECODER_S> outside;
    void* instance = nullptr;
};

CodecRegistry<ADEC_DECODER_S>& registry() {
    static auto* r = new CodecRegistry<ADEC_DECODER_S>(
        ADEC_MAX_DECODER_NUM, {HI_ERR_ADEC_NULL_PTR, HI_ERR_ADEC_ILLEGAL_PARAM, HI_ERR_ADEC_EXIST, HI_ERR_ADEC_NOMEM,
                               HI_ERR_ADEC_UNEXIST, HI_ERR_ADEC_BUSY});
    return *r;
}

void shut_down();

AdecChannel& channel(int chn) {
    static AdecChannel* channels = [] {
        auto* c = new AdecChannel[ADEC_MAX_CHN_NUM];  // never freed: threads may outlive exit()
        core::on_sys_exit(core::kExitAdec, shut_down);
        return c;
    }();
    return channels[chn];
}

void count(AdecChannel& c, uint64_t AdecChannel::*counter) {
    std::lock_guard<std::mutex> l(c.lock);
    ++(c.*counter);
}

// Hands decoded sound on: to the bound outputs, else to the frame queue.
void emit(int chn, AdecChannel& c, std::vector<int16_t> samples, uint32_t channels) {
    auto f = std::make_shared<core::AudioFrame>();
    f->channels = channels;
    f->samples = std::move(samples);
    count(c, &AdecChannel::decoded);
    if (core::deliver_audio({HI_ID_ADEC, 0, chn}, f, true) > 0) return;
    // Unbound: the frame waits for GetFrame, and the worker for room.
    std::unique_lock<std::mutex> l(c.lock);
    c.changed.wait(l, [&] { return c.stopping || c.clear_stream || c.frames.size() < c.attr.u32BufSize; });
    if (c.stopping || c.clear_stream) return;
    c.frames.push_back(make_held_frame(*f, c.seq++));
    c.changed.notify_all();
}

// One call of an outside decoder on `bytes` from `*used`; false when it
// found nothing to decode there (the bytes are kept for more).
bool decode_outside(int chn, AdecChannel& c, std::vector<uint8_t>& bytes, size_t* used) {
    static thread_local std::vector<uint16_t> out(kOutRoom + kGuard);
    std::fill(out.begin(), out.end(), kGuardWord);
    HI_U8* cursor = bytes.data() + *used;
    HI_S32 left = HI_S32(bytes.size() - *used);
    HI_U32 len = HI_U32(kOutRoom * 2), chns = 0;
    HI_S32 r;
    {
        std::lock_guard<std::mutex> l(c.codec_lock);
        r = c.outside->pfnDecodeFrm(c.instance, &cursor, &left, out.data(), &len, &chns);
    }
    const size_t advanced = size_t(cursor - (bytes.data() + *used));
    if (cursor < bytes.data() + *used || advanced > bytes.size() - *used) {
        std::fprintf(stderr, "[ADEC] decoder \"%s\" moved its input cursor out of the input\n", c.outside->aszName);
        *used = bytes.size();
        count(c, &AdecChannel::errors);
        return false;
    }
    *used += advanced;
    if (r != HI_SUCCESS) {
        if (advanced == 0) return false;
        if (r != HI_ERR_ADEC_BUF_LACK) count(c, &AdecChannel::errors);  // a bad frame skipped
        return true;
    }
    bool overrun = false;
    for (size_t i = kOutRoom; i < out.size(); ++i) overrun = overrun || out[i] != kGuardWord;
    const size_t points = len / 2;
    if (overrun || chns < 1 || chns > ADEC_MAX_OUT_CHN_NUM || len % 2 || points > MAX_AUDIO_POINT_NUM) {
        std::fprintf(stderr, "[ADEC] decoder \"%s\" put out a frame the unit cannot take\n", c.outside->aszName);
        count(c, &AdecChannel::errors);
        return advanced > 0;
    }
    if (points > 0) {
        // One channel's block after the other: interleave them.
        const auto* s = reinterpret_cast<const int16_t*>(out.data());
        std::vector<int16_t> samples(points * chns);
        for (size_t i = 0; i < points; ++i)
            for (uint32_t k = 0; k < chns; ++k) samples[i * chns + k] = s[k * points + i];
        emit(chn, c, std::move(samples), chns);
    }
    return advanced > 0 || points > 0;
}

// Decodes what the carried bytes hold; in pack mode (or at the end of the
// stream) everything, in stream mode whole units, keeping the rest.
void decode_bytes(int chn, AdecChannel& c, std::vector<uint8_t>& bytes, bool whole) {
    if (c.builtin) {
        const size_t unit = c.builtin->unit();
        const size_t n = whole ? bytes.size() : bytes.size() / unit * unit;
        std::vector<int16_t> samples;
        if (!c.builtin->decode(bytes.data(), n, &samples)) count(c, &AdecChannel::errors);
        bytes.erase(bytes.begin(), bytes.begin() + n);
        for (size_t at = 0; at < samples.size(); at += MAX_AUDIO_POINT_NUM) {
            const size_t end = std::min(samples.size(), at + MAX_AUDIO_POINT_NUM);
            emit(chn, c, std::vector<int16_t>(samples.begin() + at, samples.begin() + end), 1);
        }
    } else {
        size_t used = 0;
        while (used < bytes.size() && decode_outside(chn, c, bytes, &used)) {
        }
        bytes.erase(bytes.begin(), bytes.begin() + used);
    }
    if (whole || bytes.size() > kStreamHeld) {
        if (!bytes.empty() && !whole) count(c, &AdecChannel::errors);
        bytes.clear();
    }
}

void reset_decoder(AdecChannel& c) {
    HI_S32 r = HI_SUCCESS;
    {
        std::lock_guard<std::mutex> l(c.codec_lock);
        if (c.builtin) {
            c.builtin->reset();
        } else {
            r = c.outside->pfnResetDecoder(c.instance);
        }
    }
    std::lock_guard<std::mutex> l(c.lock);
    ++c.resets;
    if (r != HI_SUCCESS) ++c.reset_errors;
}

void run(int chn) {
    AdecChannel& c = channel(chn);
    std::vector<uint8_t> carried;  // stream-mode bytes not decoded yet
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> l(c.lock);
            c.changed.wait(l, [&] { return c.stopping || !c.input.empty(); });
            if (c.stopping) return;
            item = std::move(c.input.front());
            c.input.pop_front();
            if (c.clear_stream) carried.clear();
            c.clear_stream = false;
            c.end_reached = false;
        }
        c.changed.notify_all();  // room for a waiting sender
        const bool pack = c.attr.enMode == ADEC_MODE_PACK;
        if (item.end_of_stream) {
            decode_bytes(chn, c, carried, true);
            reset_decoder(c);
            std::lock_guard<std::mutex> l(c.lock);
            c.end_reached = c.input.empty();
            continue;
        }
        if (pack) {
            decode_bytes(chn, c, item.bytes, true);
        } else {
            carried.insert(carried.end(), item.bytes.begin(), item.bytes.end());
            decode_bytes(chn, c, carried, false);
        }
    }
}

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
                {chn, a ? int64_t(a->enType) : -1, a ? int64_t(a->u32BufSize) : -1, a ? int64_t(a->enMode) : -1},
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
                    c.worker = std::thread(run, chn);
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
