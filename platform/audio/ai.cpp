// AI unit: input devices 0-1 with channels 0-15. A device's clock takes one
// frame per enabled channel from the sound the test side fed it, resamples it
// when asked, hands it to the bound sinks and keeps it in the channel's user
// queue for GetFrame.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "audio/aio_calls.h"
#include "audio/ai_unit.h"
#include "audio/device_clock.h"
#include "audio/pcm.h"
#include "audio/resampler.h"
#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "units.h"
#include "hi_ai.h"
#include "hi_ao.h"

using namespace mpi::audio;

namespace mpi::ai {
namespace {

// Plugs the input side into AioCalls, which does the checking and locking and calls these hooks at
// each change of state. All hooks that touch a device or channel expect the device lock to be
// held, except tick, which takes it itself.
struct Traits {
    using Device = mpi::ai::Device;
    using Channel = mpi::ai::Channel;
    static constexpr int kDevices = AI_DEV_MAX_NUM, kChannels = AI_MAX_CHN_NUM;
    static constexpr DeviceKind kKind = DeviceKind::kInput;
    static constexpr AioErrors kErrors{HI_ERR_AI_INVALID_DEVID, HI_ERR_AI_INVALID_CHNID, HI_ERR_AI_NULL_PTR,
                                       HI_ERR_AI_ILLEGAL_PARAM,  HI_ERR_AI_NOT_SUPPORT,   HI_ERR_AI_NOT_PERM,
                                       HI_ERR_AI_NOT_CONFIG,     HI_ERR_AI_NOT_READY,     HI_ERR_AI_NOT_ENABLED,
                                       HI_ERR_AI_NOMEM};

    static Device& device(int dev) { return *unit().devices[dev]; }
    static void tick(int dev);
    // Timestamps restart at 0 with each enable, while the device's sequence number runs on.
    static void device_started(Device& d) { d.pts = 0; }
    // Runs at unit shutdown only. A plain disable goes through reset_channel, which keeps the
    // channel parameters and the taken frames.
    static void clear_settings(Device& d) {
        for (Channel& c : d.channels) {
            c.param = {};
            c.taken.clear();
        }
    }
    static void reset_channel(Channel& c);
    static void channel_started(Channel& c) { c.frames = c.dropped = 0; }
    static bool channel_in_use(const Device& d, int chn) { return uint32_t(chn) < channel_count(d.attr); }
    // Input sound goes from the device's rate to the rate asked for, so the device rate is the
    // source here.
    static std::unique_ptr<Resampler> make_resampler(const Device& d, AUDIO_SAMPLE_RATE_E rate) {
        return std::make_unique<Resampler>(d.attr.enSamplerate, rate, channels_of(d.attr));
    }
    static void resampling_started(const Device& d, Channel& c) {
        c.resampled = std::make_unique<Rechunker>(d.attr.u32PtNumPerFrm, channels_of(d.attr));
    }
    static void resampling_stopped(Channel& c) { c.resampled.reset(); }
    static bool vqe_configured(const Channel& c) { return c.vqe_kind != 0; }

    // The shift relies on mono being mode 0 and stereo mode 1: a count of 2 gives two mono
    // channels, or one stereo channel that consumes two samples per point.
    static uint32_t channel_count(const AIO_ATTR_S& a) { return a.u32ChnCnt >> a.enSoundmode; }
};

using Calls = AioCalls<Traits>;

Device& device(int dev) { return Calls::device(dev); }

// Caller holds the device lock.
void Traits::reset_channel(Channel& c) {
    // Resampling and VQE choices go together with the queued and fed sound, so they must be set up
    // again after a disable. The parameters and the taken table are left, which lets a reader
    // return a frame late.
    c.enabled = false;
    c.resample_rate = 0;
    c.resampler.reset();
    c.resampled.reset();
    c.vqe_kind = 0;
    c.vqe_enabled = false;
    c.queue.clear();
    c.ready.clear();
    c.fed.clear();
}

// One clock tick of a device: the frames each enabled channel produces.
void Traits::tick(int dev) {
    // Works in two stages: frames are cut and queued under the device lock, then delivered to
    // bound sinks after it is released, so a slow sink does not hold up calls on this device.
    Device& d = device(dev);
    std::vector<std::pair<int, core::AudioRef>> out;
    uint64_t mark;
    {
        std::lock_guard<std::mutex> l(d.lock);
        if (!d.enabled) return;
        // Read with the frames counted, so a bind made by anyone who has seen
        // them counted never carries them.
        mark = core::binding_mark();
        const uint32_t ch = channels_of(d.attr), points = d.attr.u32PtNumPerFrm;
        const uint64_t pts = d.pts;
        // The device's time moves on every tick, even when no channel has enough sound. 320 points
        // at 8000 Hz add 40000 microseconds, and the frames of this tick carry the value from
        // before the addition.
        d.pts += uint64_t(points) * 1000000 / d.attr.enSamplerate;
        for (int i = 0; i < AI_MAX_CHN_NUM; ++i) {
            Channel& c = d.channels[i];
            // A channel with less than a whole frame is skipped and keeps its samples for a later
            // tick. A stereo frame of 320 points needs 640 samples.
            if (!c.enabled || c.fed.size() < size_t(points) * ch) continue;
            std::vector<int16_t> taken(c.fed.begin(), c.fed.begin() + points * ch);
            c.fed.erase(c.fed.begin(), c.fed.begin() + points * ch);
            std::vector<std::vector<int16_t>> frames;
            if (c.resampler) {
                const auto converted = c.resampler->convert(taken.data(), points);
                // Resampling changes the number of points, so the result is cut again into frames
                // of the device's size. Going from 8000 to 16000 Hz, 320 points become about 640,
                // or two frames; going down, a tick may complete none.
                c.resampled->push(converted.data(), converted.size());
                while (auto f = c.resampled->pop()) frames.push_back(std::move(*f));
            } else {
                frames.push_back(std::move(taken));
            }
            for (auto& samples : frames) {
                auto f = std::make_shared<core::AudioFrame>();
                f->rate = c.resample_rate ? c.resample_rate : uint32_t(d.attr.enSamplerate);
                f->channels = ch;
                f->samples = std::move(samples);
                f->pts = pts;
                ++c.frames;
                if (c.param.u32UsrFrmDepth > 0) {
                    // With the user queue at its depth the oldest frame makes room for the new
                    // one. Each removal is matched by a take on the ready signal, which keeps the
                    // signal in step with the queue.
                    if (c.queue.size() >= c.param.u32UsrFrmDepth) {
                        c.queue.pop_front();
                        c.ready.take();
                        ++c.dropped;
                    }
                    // The held frame is built from *f, so this has to come before f is moved into
                    // the delivery list. The sequence number is shared by all channels of the
                    // device and advances only for queued frames.
                    c.queue.push_back(make_held_frame(*f, d.seq++));
                    c.ready.post();
                }
                out.emplace_back(i, std::move(f));
            }
        }
    }
    // Wakes GetFrame callers, which wait on the device's one condition variable and each recheck
    // their own channel.
    d.changed.notify_all();
    for (auto& [chn, frame] : out) core::deliver_audio({HI_ID_AI, dev, chn}, frame, false, mark);
}

}  // namespace

Ai& unit() { return core::lasting<Ai>(); }

// Shutting down disables every device first, then forgets the public attributes, so a device must
// be configured again before it can be enabled.
const core::UnitDescriptor descriptor{
    .name = "AI",
    .module = HI_ID_AI,
    .source = {true, 1, 15},
    .sound = true,
    .exit_order = 12,
    .shut_down = Calls::shut_down,
};

}  // namespace mpi::ai

using namespace mpi::core;
using namespace mpi::ai;

extern "C" {

HI_S32 HI_MPI_AI_SetPubAttr(AUDIO_DEV dev, const AIO_ATTR_S* a) {
    return gate("HI_MPI_AI_SetPubAttr",
                {dev, a ? int64_t(a->enSamplerate) : -1, a ? int64_t(a->enSoundmode) : -1,
                 a ? int64_t(a->u32PtNumPerFrm) : -1, a ? int64_t(a->u32ChnCnt) : -1},
                [&] { return Calls::set_pub_attr(dev, a); });
}

HI_S32 HI_MPI_AI_GetPubAttr(AUDIO_DEV dev, AIO_ATTR_S* a) {
    return gate("HI_MPI_AI_GetPubAttr", {dev}, [&] { return Calls::get_pub_attr(dev, a); });
}

// Needs attributes set beforehand. Enabling a device that is already on succeeds without
// restarting its clock or timestamps.
HI_S32 HI_MPI_AI_Enable(AUDIO_DEV dev) {
    return gate("HI_MPI_AI_Enable", {dev}, [&] { return Calls::enable(dev); });
}

// Stops the clock before the channels are reset, then wakes blocked readers, which return
// HI_ERR_AI_NOT_ENABLED.
HI_S32 HI_MPI_AI_Disable(AUDIO_DEV dev) {
    return gate("HI_MPI_AI_Disable", {dev}, [&] { return Calls::disable(dev); });
}

// The frame and drop counters restart only when the channel goes from off to on, so a repeated
// call leaves them alone.
HI_S32 HI_MPI_AI_EnableChn(AUDIO_DEV dev, AI_CHN chn) {
    return gate("HI_MPI_AI_EnableChn", {dev, chn}, [&] { return Calls::enable_channel(dev, chn); });
}

HI_S32 HI_MPI_AI_DisableChn(AUDIO_DEV dev, AI_CHN chn) {
    return gate("HI_MPI_AI_DisableChn", {dev, chn}, [&] { return Calls::disable_channel(dev, chn); });
}

// Works on a channel that is still off, but the device must be enabled. A second call is refused
// until resampling is disabled, even for the same rate.
HI_S32 HI_MPI_AI_EnableReSmp(AUDIO_DEV dev, AI_CHN chn, AUDIO_SAMPLE_RATE_E rate) {
    return gate("HI_MPI_AI_EnableReSmp", {dev, chn, rate}, [&] { return Calls::enable_resampling(dev, chn, rate); });
}

HI_S32 HI_MPI_AI_DisableReSmp(AUDIO_DEV dev, AI_CHN chn) {
    return gate("HI_MPI_AI_DisableReSmp", {dev, chn}, [&] { return Calls::disable_resampling(dev, chn); });
}

HI_S32 HI_MPI_AI_SetRecordVqeAttr(AUDIO_DEV dev, AI_CHN chn, const AI_RECORDVQE_CONFIG_S* v) {
    return gate("HI_MPI_AI_SetRecordVqeAttr", {dev, chn, v ? int64_t(v->u32OpenMask) : -1}, [&] {
        return Calls::set_vqe(
            dev, chn, v,
            [](const AI_RECORDVQE_CONFIG_S& r) {
                // Recording accepts 48000 Hz as well as the two lower rates, but refuses the echo
                // cancelling bit; the talk variant below takes that bit and refuses DRC instead.
                return vqe_common_ok(r, false) && !(r.u32OpenMask & VQE_MASK_AEC) && r.s32InChNum >= 1 &&
                       r.s32InChNum <= 2 && r.s32OutChNum >= 1 && r.s32OutChNum <= 2;
            },
            [](Channel& c, const AI_RECORDVQE_CONFIG_S& r) {
                c.record_vqe = r;
                // One field tells which of the two records is current, so setting one kind makes
                // the getter of the other answer HI_ERR_AI_NOT_CONFIG.
                c.vqe_kind = 1;
            });
    });
}

HI_S32 HI_MPI_AI_GetRecordVqeAttr(AUDIO_DEV dev, AI_CHN chn, AI_RECORDVQE_CONFIG_S* v) {
    return gate("HI_MPI_AI_GetRecordVqeAttr", {dev, chn}, [&] {
        return Calls::get_vqe(dev, chn, v, [](const Channel& c) { return c.vqe_kind == 1; }, &Channel::record_vqe);
    });
}

HI_S32 HI_MPI_AI_SetTalkVqeAttr(AUDIO_DEV dev, AI_CHN chn, AUDIO_DEV ao_dev, AO_CHN ao_chn,
                                const AI_TALKVQE_CONFIG_S* v) {
    return gate("HI_MPI_AI_SetTalkVqeAttr", {dev, chn, ao_dev, ao_chn, v ? int64_t(v->u32OpenMask) : -1}, [&] {
        return Calls::set_vqe(
            dev, chn, v,
            [&](const AI_TALKVQE_CONFIG_S& t) {
                // The output device and channel are checked for range only; whether they are
                // enabled plays no part.
                return ao_dev >= 0 && ao_dev < AO_DEV_MAX_NUM && ao_chn >= 0 && ao_chn < AO_MAX_CHN_NUM &&
                       vqe_common_ok(t, true) && !(t.u32OpenMask & VQE_MASK_DRC);
            },
            [&](Channel& c, const AI_TALKVQE_CONFIG_S& t) {
                c.talk_vqe = t;
                c.talk_ao_dev = ao_dev;
                c.talk_ao_chn = ao_chn;
                c.vqe_kind = 2;
            });
    });
}

HI_S32 HI_MPI_AI_GetTalkVqeAttr(AUDIO_DEV dev, AI_CHN chn, AI_TALKVQE_CONFIG_S* v) {
    return gate("HI_MPI_AI_GetTalkVqeAttr", {dev, chn}, [&] {
        return Calls::get_vqe(dev, chn, v, [](const Channel& c) { return c.vqe_kind == 2; }, &Channel::talk_vqe);
    });
}

// Either kind of record will do, but one must have been set since the channel was last reset.
// While VQE is on, both setters are refused.
HI_S32 HI_MPI_AI_EnableVqe(AUDIO_DEV dev, AI_CHN chn) {
    return gate("HI_MPI_AI_EnableVqe", {dev, chn}, [&] { return Calls::enable_vqe(dev, chn); });
}

HI_S32 HI_MPI_AI_DisableVqe(AUDIO_DEV dev, AI_CHN chn) {
    return gate("HI_MPI_AI_DisableVqe", {dev, chn}, [&] { return Calls::disable_vqe(dev, chn); });
}

HI_S32 HI_MPI_AI_SetChnParam(AUDIO_DEV dev, AI_CHN chn, const AI_CHN_PARAM_S* p) {
    return gate("HI_MPI_AI_SetChnParam", {dev, chn, p ? int64_t(p->u32UsrFrmDepth) : -1}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_channel(dev, chn, l)) return r;
        if (!p) return HI_ERR_AI_NULL_PTR;
        if (p->u32UsrFrmDepth > MAX_AUDIO_FRAME_NUM) return HI_ERR_AI_ILLEGAL_PARAM;
        Channel& c = device(dev).channels[chn];
        c.param = *p;
        // A smaller depth takes effect at once by discarding the oldest frames: with 5 queued and
        // a new depth of 2, three go. These are not added to the dropped count.
        while (c.queue.size() > p->u32UsrFrmDepth) {
            c.queue.pop_front();
            c.ready.take();
        }
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_AI_GetChnParam(AUDIO_DEV dev, AI_CHN chn, AI_CHN_PARAM_S* p) {
    return gate("HI_MPI_AI_GetChnParam", {dev, chn}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_channel(dev, chn, l)) return r;
        if (!p) return HI_ERR_AI_NULL_PTR;
        *p = device(dev).channels[chn].param;
        return HI_SUCCESS;
    });
}

// Returns the descriptor itself rather than a status, so every failure, whatever its code, reaches
// the caller as -1.
HI_S32 HI_MPI_AI_GetFd(AUDIO_DEV dev, AI_CHN chn) {
    HI_S32 fd = -1;
    gate("HI_MPI_AI_GetFd", {dev, chn}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_channel(dev, chn, l)) return r;
        fd = device(dev).channels[chn].ready.fd();
        return HI_SUCCESS;
    });
    return fd;
}

HI_S32 HI_MPI_AI_GetFrame(AUDIO_DEV dev, AI_CHN chn, AUDIO_FRAME_S* frm, AEC_FRAME_S* aec, HI_S32 ms) {
    return gate("HI_MPI_AI_GetFrame", {dev, chn, ms}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_channel(dev, chn, l)) return r;
        if (!frm) return HI_ERR_AI_NULL_PTR;
        // A wait of -1 has no limit, 0 only checks the queue, and a positive value is a limit in
        // milliseconds.
        if (ms < -1) return HI_ERR_AI_ILLEGAL_PARAM;
        Device& d = device(dev);
        // At depth 0 the tick queues nothing, so the call is refused here rather than left to wait
        // for a frame.
        if (d.channels[chn].param.u32UsrFrmDepth == 0) return HI_ERR_AI_NOT_PERM;
        auto ready = [&] { return !d.enabled || !d.channels[chn].enabled || !d.channels[chn].queue.empty(); };
        if (ms < 0) {
            d.changed.wait(l, ready);
        } else {
            d.changed.wait_for(l, std::chrono::milliseconds(ms), ready);
        }
        Channel& c = d.channels[chn];
        // The wait gives up the lock, so the device or channel may have been disabled meanwhile
        // and both are checked again before the queue is used.
        if (!d.enabled || !c.enabled) return HI_ERR_AI_NOT_ENABLED;
        if (c.queue.empty()) return HI_ERR_AI_BUF_EMPTY;
        auto held = std::move(c.queue.front());
        c.queue.pop_front();
        c.ready.take();
        *frm = held->record;
        // std::move only casts here, so the address is still readable as the key; the pointer
        // changes hands in the assignment. The table then keeps the samples alive while the caller
        // uses its copy of the record.
        c.taken[held->record.u64VirAddr[0]] = std::move(held);
        if (aec) aec->bValid = HI_FALSE;  // the model keeps no echo reference
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_AI_ReleaseFrame(AUDIO_DEV dev, AI_CHN chn, const AUDIO_FRAME_S* frm, const AEC_FRAME_S* aec) {
    (void)aec;
    return gate("HI_MPI_AI_ReleaseFrame", {dev, chn}, [&]() -> HI_S32 {
        // Skips lock_channel on purpose, since that would refuse a disabled device or channel. The
        // first plane's address identifies the frame, so a copy of the record works too, and a
        // second release finds nothing and fails.
        if (HI_S32 r = Calls::check_dev(dev)) return r;
        if (!Calls::chn_valid(chn)) return HI_ERR_AI_INVALID_CHNID;
        if (!frm) return HI_ERR_AI_NULL_PTR;
        Device& d = device(dev);
        std::lock_guard<std::mutex> l(d.lock);
        // A frame taken before its channel went away can still be given back.
        return d.channels[chn].taken.erase(frm->u64VirAddr[0]) ? HI_SUCCESS : HI_ERR_AI_ILLEGAL_PARAM;
    });
}

}  // extern "C"
