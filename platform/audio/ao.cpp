// AO unit: output devices 0-2 with channels 0-2. Each channel queues the
// frames sent or bound to it; the device's clock plays one frame period of
// every enabled channel, through the device's volume and mute, into the
// channel's record of what was played.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "audio/aio_calls.h"
#include "audio/ao_unit.h"
#include "audio/device_clock.h"
#include "audio/pcm.h"
#include "audio/resampler.h"
#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "units.h"
#include "hi_ao.h"

using namespace mpi::audio;

namespace mpi::ao {
namespace {

// A bound decoder waits this long for room before its frame is dropped.
constexpr int kBoundWaitMs = 2000;
// Played samples kept for the test side, per channel: the latest
// kPlayedKept once twice as many have piled up.
constexpr size_t kPlayedKept = size_t(1) << 24;

// Fits the shared AioCalls template to this unit: the types, limits and error codes it works with,
// and the hooks that clear settings, reset channels and build resamplers. The hooks take no lock
// themselves, except tick(), which locks the device it plays.
struct Traits {
    using Device = mpi::ao::Device;
    using Channel = mpi::ao::Channel;
    static constexpr int kDevices = AO_DEV_MAX_NUM, kChannels = AO_MAX_CHN_NUM;
    static constexpr DeviceKind kKind = DeviceKind::kOutput;
    static constexpr AioErrors kErrors{HI_ERR_AO_INVALID_DEVID, HI_ERR_AO_INVALID_CHNID, HI_ERR_AO_NULL_PTR,
                                       HI_ERR_AO_ILLEGAL_PARAM,  HI_ERR_AO_NOT_SUPPORT,   HI_ERR_AO_NOT_PERM,
                                       HI_ERR_AO_NOT_CONFIG,     HI_ERR_AO_NOT_READY,     HI_ERR_AO_NOT_ENABLED,
                                       HI_ERR_AO_NOMEM};

    // The index is not checked here, so dev must already be valid. The calls below first take
    // their lock through Calls and return on its error before they reach the device.
    static Device& device(int dev) { return *unit().devices[dev]; }
    static void tick(int dev);
    static void device_started(Device&) {}
    // Back to 0 dB, which is a gain of 1, and fully audible. gain_step may keep its old value: it
    // matters only while mute_gain differs from its target, and SetMute sets it before any fade.
    static void clear_settings(Device& d) {
        d.volume_db = 0;
        d.muted = false;
        d.fade = {};
        d.mute_gain = 1.0;
        for (Channel& c : d.channels) c.vqe_set = false;
    }
    // Drops queued sound and the resampler but keeps `played` and its counters, so the record can
    // still be read after the channel stops; channel_started() empties it. front_used is an offset
    // into the front frame and has to go to 0 whenever the queue is emptied.
    static void reset_channel(Channel& c) {
        c.enabled = false;
        c.resample_rate = 0;
        c.resampler.reset();
        c.vqe_enabled = false;
        c.queue.clear();
        c.front_used = 0;
    }
    static void channel_started(Channel& c) {
        c.played.clear();
        c.played_total = c.underruns = 0;
    }
    static bool channel_in_use(const Device&, int) { return true; }
    // Converts from the sender's rate to the device's, so the queue holds sound at the device's
    // rate only.
    static std::unique_ptr<Resampler> make_resampler(const Device& d, AUDIO_SAMPLE_RATE_E rate) {
        return std::make_unique<Resampler>(rate, d.attr.enSamplerate, channels_of(d.attr));
    }
    static void resampling_started(const Device&, Channel&) {}
    static void resampling_stopped(Channel&) {}
    static bool vqe_configured(const Channel& c) { return c.vqe_set; }
};

using Calls = AioCalls<Traits>;

Device& device(int dev) { return Calls::device(dev); }

// A volume above 0 dB can push a sample out of the 16-bit range, so it is clamped before the cast
// rather than wrapping. At +6 dB a sample of 20000 becomes about 39905 and is stored as 32767.
int16_t saturate(double v) { return int16_t(std::clamp(std::lround(v), -32768L, 32767L)); }

// Caller holds the device lock: the gain of each of the next `points` points.
std::vector<double> next_gains(Device& d, uint32_t points) {
    // Decibels to an amplitude factor: 0 dB gives 1, 20 dB gives 10 and -6 dB about 0.5.
    const double volume = std::pow(10.0, d.volume_db / 20.0);
    const double target = d.muted ? 0.0 : 1.0;
    std::vector<double> gains(points);
    for (double& g : gains) {
        // Moves one step towards the target and stops exactly on it, so the two tests cannot undo
        // each other. The state lives in the device and a fade carries on over as many periods as
        // it needs. With a step of 0.125 a mute gives 0.875 to the first point and 0 to the
        // eighth.
        if (d.mute_gain < target) d.mute_gain = std::min(target, d.mute_gain + d.gain_step);
        if (d.mute_gain > target) d.mute_gain = std::max(target, d.mute_gain - d.gain_step);
        g = volume * d.mute_gain;
    }
    return gains;
}

// Runs on the device's clock and plays one period of each enabled channel. It takes the device
// lock, so a thread that stops the clock and waits for it must have let go of that lock.
void Traits::tick(int dev) {
    Device& d = device(dev);
    {
        std::lock_guard<std::mutex> l(d.lock);
        // Tested under the lock, since the device may have been disabled while this tick waited
        // for it.
        if (!d.enabled) return;
        const uint32_t ch = channels_of(d.attr), points = d.attr.u32PtNumPerFrm;
        // Computed once per period and shared by the channels, so they fade together. It is done
        // even when no channel is enabled or has sound, which keeps a fade running in real time.
        const std::vector<double> gains = next_gains(d, points);
        for (Channel& c : d.channels) {
            if (!c.enabled) continue;
            uint32_t done = 0;
            // Queued frames need not be as long as a period. With mono periods of 320 points, two
            // frames of 160 are used up in one tick, while a frame of 480 leaves front_used at 320
            // and its last 160 points for the next tick.
            while (done < points && !c.queue.empty()) {
                const std::vector<int16_t>& f = c.queue.front();
                // `done` counts points and front_used counts samples: each point takes `ch`
                // samples, all with the same gain. This needs frames whose size is a multiple of
                // `ch`.
                for (; c.front_used < f.size() && done < points; ++done)
                    for (uint32_t k = 0; k < ch; ++k) c.played.push_back(saturate(f[c.front_used++] * gains[done]));
                if (c.front_used >= f.size()) {
                    c.queue.pop_front();
                    c.front_used = 0;
                }
            }
            // A period that falls short counts as one underrun, however many points are missing.
            // No silence is written for the gap, so `played` holds only sound that was queued.
            if (done < points) ++c.underruns;
            c.played_total += done;
            // Waiting for twice the limit means the costly erase at the front runs rarely, not at
            // every tick. kPlayedKept is even, so a stereo record still begins with a left sample.
            // played_total counts points and is not reduced.
            if (c.played.size() > 2 * kPlayedKept) c.played.erase(c.played.begin(), c.played.end() - kPlayedKept);
        }
    }
    // Wakes senders waiting in enqueue(), after the lock is released so that they can take it at
    // once.
    d.changed.notify_all();
}

// Queues sound of the device's channel count; waits for room as `ms` says
// (0 not at all, -1 without limit). Caller holds the device lock in `l`.
HI_S32 enqueue(Device& d, int chn, std::vector<int16_t> samples, HI_S32 ms, std::unique_lock<std::mutex>& l) {
    // Also true once the device or channel is off; otherwise a sender waiting without limit would
    // sleep on with nothing left to drain the queue.
    auto room = [&] {
        return !d.enabled || !d.channels[chn].enabled || d.channels[chn].queue.size() < d.attr.u32FrmNum;
    };
    // Both waits release the lock while they sleep. Whether the timed wait ran out is not looked
    // at, because the tests below read the state afresh: a queue that is still full gives
    // BUF_FULL.
    if (ms < 0) {
        d.changed.wait(l, room);
    } else if (ms > 0) {
        d.changed.wait_for(l, std::chrono::milliseconds(ms), room);
    }
    Channel& c = d.channels[chn];
    if (!d.enabled || !c.enabled) return HI_ERR_AO_NOT_ENABLED;
    if (c.queue.size() >= d.attr.u32FrmNum) return HI_ERR_AO_BUF_FULL;
    const uint32_t ch = channels_of(d.attr);
    // Resampling comes after the tests, so a refused frame leaves the resampler's state untouched.
    // It counts points, not samples: 640 stereo samples are 320 points. A result with no samples
    // is not queued, as it would take up one of the u32FrmNum places, and the call still succeeds.
    if (c.resampler) samples = c.resampler->convert(samples.data(), samples.size() / ch);
    if (!samples.empty()) c.queue.push_back(std::move(samples));
    return HI_SUCCESS;
}

// Sound bound to an output channel (from an input or a decoder).
class BoundSound : public core::AudioReceiver {
public:
    // The sender gets no result: a frame that finds the device or channel off, or the queue still
    // full after the wait, is dropped. Its samples are taken to be at the device's rate, or at the
    // channel's input rate while it resamples.
    void receive_audio(const MPP_CHN_S& sink, const core::AudioRef& frame, bool wait) override {
        Device& d = device(sink.s32DevId);
        std::unique_lock<std::mutex> l(d.lock);
        if (!d.enabled) return;
        auto samples = convert_channels(frame->samples, frame->channels, channels_of(d.attr));
        enqueue(d, sink.s32ChnId, std::move(samples), wait ? kBoundWaitMs : 0, l);
    }
};

// One receiver serves every sink, since it has no fields of its own and each call names the device
// and channel.
BoundSound& bound_sound() { return core::lasting<BoundSound>(); }

}  // namespace

Ao& unit() { return core::lasting<Ao>(); }

const core::UnitDescriptor descriptor{
    .name = "AO",
    .module = HI_ID_AO,
    .sink = {true, 2, 2},
    .audio_receiver = []() -> core::AudioReceiver* { return &bound_sound(); },
    .sound_from = {HI_ID_AI, HI_ID_ADEC},
    .sound = true,
    .exit_order = 46,
    .shut_down = Calls::shut_down,
};

}  // namespace mpi::ao

using namespace mpi::core;
using namespace mpi::ao;

extern "C" {

HI_S32 HI_MPI_AO_SetPubAttr(AUDIO_DEV dev, const AIO_ATTR_S* a) {
    // These words are worked out before set_pub_attr() runs, so each one has to cope with a null
    // record itself and shows -1 for it.
    return gate("HI_MPI_AO_SetPubAttr",
                {dev, a ? int64_t(a->enSamplerate) : -1, a ? int64_t(a->enSoundmode) : -1,
                 a ? int64_t(a->u32PtNumPerFrm) : -1, a ? int64_t(a->u32ChnCnt) : -1},
                [&] { return Calls::set_pub_attr(dev, a); });
}

HI_S32 HI_MPI_AO_GetPubAttr(AUDIO_DEV dev, AIO_ATTR_S* a) {
    return gate("HI_MPI_AO_GetPubAttr", {dev}, [&] { return Calls::get_pub_attr(dev, a); });
}

HI_S32 HI_MPI_AO_Enable(AUDIO_DEV dev) {
    return gate("HI_MPI_AO_Enable", {dev}, [&] { return Calls::enable(dev); });
}

HI_S32 HI_MPI_AO_Disable(AUDIO_DEV dev) {
    return gate("HI_MPI_AO_Disable", {dev}, [&] { return Calls::disable(dev); });
}

HI_S32 HI_MPI_AO_EnableChn(AUDIO_DEV dev, AO_CHN chn) {
    return gate("HI_MPI_AO_EnableChn", {dev, chn}, [&] { return Calls::enable_channel(dev, chn); });
}

HI_S32 HI_MPI_AO_DisableChn(AUDIO_DEV dev, AO_CHN chn) {
    return gate("HI_MPI_AO_DisableChn", {dev, chn}, [&] { return Calls::disable_channel(dev, chn); });
}

HI_S32 HI_MPI_AO_EnableReSmp(AUDIO_DEV dev, AO_CHN chn, AUDIO_SAMPLE_RATE_E rate) {
    return gate("HI_MPI_AO_EnableReSmp", {dev, chn, rate}, [&] { return Calls::enable_resampling(dev, chn, rate); });
}

HI_S32 HI_MPI_AO_DisableReSmp(AUDIO_DEV dev, AO_CHN chn) {
    return gate("HI_MPI_AO_DisableReSmp", {dev, chn}, [&] { return Calls::disable_resampling(dev, chn); });
}

HI_S32 HI_MPI_AO_SetVqeAttr(AUDIO_DEV dev, AO_CHN chn, const AO_VQE_CONFIG_S* v) {
    return gate("HI_MPI_AO_SetVqeAttr", {dev, chn, v ? int64_t(v->u32OpenMask) : -1}, [&] {
        // The first function refuses a configuration that asks for echo cancellation (AEC) on an
        // output. The second stores it and sets vqe_set, which vqe_configured() reports to the
        // shared calls.
        return Calls::set_vqe(
            dev, chn, v,
            [](const AO_VQE_CONFIG_S& q) { return vqe_common_ok(q, false) && !(q.u32OpenMask & VQE_MASK_AEC); },
            [](Channel& c, const AO_VQE_CONFIG_S& q) {
                c.vqe = q;
                c.vqe_set = true;
            });
    });
}

HI_S32 HI_MPI_AO_GetVqeAttr(AUDIO_DEV dev, AO_CHN chn, AO_VQE_CONFIG_S* v) {
    return gate("HI_MPI_AO_GetVqeAttr", {dev, chn}, [&] {
        return Calls::get_vqe(dev, chn, v, [](const Channel& c) { return c.vqe_set; }, &Channel::vqe);
    });
}

HI_S32 HI_MPI_AO_EnableVqe(AUDIO_DEV dev, AO_CHN chn) {
    return gate("HI_MPI_AO_EnableVqe", {dev, chn}, [&] { return Calls::enable_vqe(dev, chn); });
}

HI_S32 HI_MPI_AO_DisableVqe(AUDIO_DEV dev, AO_CHN chn) {
    return gate("HI_MPI_AO_DisableVqe", {dev, chn}, [&] { return Calls::disable_vqe(dev, chn); });
}

HI_S32 HI_MPI_AO_SendFrame(AUDIO_DEV dev, AO_CHN chn, const AUDIO_FRAME_S* frm, HI_S32 ms) {
    return gate("HI_MPI_AO_SendFrame", {dev, chn, frm ? int64_t(frm->u32Len) : -1, ms}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_channel(dev, chn, l)) return r;
        if (!frm) return HI_ERR_AO_NULL_PTR;
        Device& d = device(dev);
        // With anything below -1 refused here, a negative time in enqueue() means only "no limit".
        // The sound mode must be the device's own; this path does not convert channels.
        if (ms < -1 || frm->enSoundmode != d.attr.enSoundmode) return HI_ERR_AO_ILLEGAL_PARAM;
        // Copies the samples out of the caller's planes before any wait, so the queue keeps no
        // pointer into the caller's memory.
        auto f = frame_from_record(*frm, channels_of(d.attr));
        if (!f) return HI_ERR_AO_ILLEGAL_PARAM;
        return enqueue(d, chn, std::move(f->samples), ms, l);
    });
}

HI_S32 HI_MPI_AO_ClearChnBuf(AUDIO_DEV dev, AO_CHN chn) {
    return gate("HI_MPI_AO_ClearChnBuf", {dev, chn}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_channel(dev, chn, l)) return r;
        Channel& c = device(dev).channels[chn];
        c.queue.clear();
        c.front_used = 0;
        // An emptied queue is room for waiting senders, so they are woken here and need not wait
        // for the next tick. The resampler keeps its state.
        l.unlock();
        device(dev).changed.notify_all();
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_AO_QueryChnStat(AUDIO_DEV dev, AO_CHN chn, AO_CHN_STATE_S* s) {
    return gate("HI_MPI_AO_QueryChnStat", {dev, chn}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_channel(dev, chn, l)) return r;
        if (!s) return HI_ERR_AO_NULL_PTR;
        Device& d = device(dev);
        s->u32ChnTotalNum = d.attr.u32FrmNum;
        s->u32ChnBusyNum = HI_U32(d.channels[chn].queue.size());
        // The numbers are unsigned, so the busy count is capped at the total before subtracting.
        // With a total of 5, a count of 3 leaves 2 free, and one of 7 would give 0 instead of
        // wrapping round.
        s->u32ChnFreeNum = s->u32ChnTotalNum - std::min(s->u32ChnTotalNum, s->u32ChnBusyNum);
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_AO_SetVolume(AUDIO_DEV dev, HI_S32 db) {
    return gate("HI_MPI_AO_SetVolume", {dev, db}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_device(dev, l)) return r;
        if (db < AO_VOLUME_MIN || db > AO_VOLUME_MAX) return HI_ERR_AO_ILLEGAL_PARAM;
        device(dev).volume_db = db;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_AO_GetVolume(AUDIO_DEV dev, HI_S32* db) {
    return gate("HI_MPI_AO_GetVolume", {dev}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_device(dev, l)) return r;
        if (!db) return HI_ERR_AO_NULL_PTR;
        *db = device(dev).volume_db;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_AO_SetMute(AUDIO_DEV dev, HI_BOOL enable, const AUDIO_FADE_S* fade) {
    return gate("HI_MPI_AO_SetMute", {dev, enable, fade ? int64_t(fade->bFade) : -1}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_device(dev, l)) return r;
        if (enable != HI_TRUE && enable != HI_FALSE) return HI_ERR_AO_ILLEGAL_PARAM;
        // Without a record, or with bFade off, the change is immediate and the fade rates are not
        // checked.
        const bool fading = fade && fade->bFade;
        if (fading && (fade->enFadeInRate < 0 || fade->enFadeInRate >= AUDIO_FADE_RATE_BUTT ||
                       fade->enFadeOutRate < 0 || fade->enFadeOutRate >= AUDIO_FADE_RATE_BUTT))
            return HI_ERR_AO_ILLEGAL_PARAM;
        Device& d = device(dev);
        d.muted = enable == HI_TRUE;
        d.fade = fade ? *fade : AUDIO_FADE_S{};
        if (fading) {
            // The rate code is a power of two in milliseconds, picked by the direction of the
            // change. Code 3 is 8 ms; at 48000 Hz the step is 1000 / (8 * 48000) = 1/384, so a
            // full fade takes 384 points. mute_gain is left where it is, so a fade reversed
            // halfway goes on from the present gain.
            const int ms = 1 << (d.muted ? fade->enFadeOutRate : fade->enFadeInRate);
            d.gain_step = 1000.0 / (double(ms) * double(d.attr.enSamplerate));
        } else {
            // Jumping straight to the target also ends any fade still under way.
            d.mute_gain = d.muted ? 0.0 : 1.0;
        }
        return HI_SUCCESS;
    });
}

// Reports the state last asked for, not how far a fade has come. `fade` may be null, `enable` may
// not.
HI_S32 HI_MPI_AO_GetMute(AUDIO_DEV dev, HI_BOOL* enable, AUDIO_FADE_S* fade) {
    return gate("HI_MPI_AO_GetMute", {dev}, [&]() -> HI_S32 {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = Calls::lock_device(dev, l)) return r;
        if (!enable) return HI_ERR_AO_NULL_PTR;
        *enable = device(dev).muted ? HI_TRUE : HI_FALSE;
        if (fade) *fade = device(dev).fade;
        return HI_SUCCESS;
    });
}

}  // extern "C"
