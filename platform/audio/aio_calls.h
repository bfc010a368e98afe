// The device and channel calls AI and AO share, over a unit description:
//   Device, Channel, kDevices, kChannels, kKind, kErrors;
//   device(dev)                    the unit's device
//   tick(dev)                      one clock period of an enabled device
//   device_started(d)              the device was just enabled
//   clear_settings(d)              forget what the unit keeps beyond a disable
//   reset_channel(c)               the channel goes off, its sound dropped
//   channel_started(c)             the channel was just enabled
//   channel_in_use(d, chn)         the device's attributes give it this channel
//   make_resampler(d, rate)        a resampler between `rate` and the device's
//   resampling_started/stopped(c)
//   vqe_configured(c)
#pragma once

#include <memory>
#include <mutex>

#include "audio/aio_device.h"
#include "audio/pcm.h"
#include "audio/resampler.h"
#include "core/lifecycle.h"

namespace mpi::audio {

template <class Unit>
struct AioCalls {
    using Device = typename Unit::Device;
    using Channel = typename Unit::Channel;
    static constexpr const AioErrors& E = Unit::kErrors;

    static Device& device(int dev) { return Unit::device(dev); }

    static bool dev_valid(AUDIO_DEV dev) { return dev >= 0 && dev < Unit::kDevices; }
    static bool chn_valid(int chn) { return chn >= 0 && chn < Unit::kChannels; }

    static HI_S32 check_dev(AUDIO_DEV dev) {
        if (!dev_valid(dev)) return E.invalid_devid;
        if (!core::sys_running()) return E.not_ready;
        return HI_SUCCESS;
    }

    // Checks of the device calls that need an enabled device, which is locked in `l`.
    static HI_S32 lock_device(AUDIO_DEV dev, std::unique_lock<std::mutex>& l) {
        if (HI_S32 r = check_dev(dev)) return r;
        l = std::unique_lock<std::mutex>(device(dev).lock);
        return device(dev).enabled ? HI_SUCCESS : E.not_enabled;
    }

    // Checks of the channel calls that need an enabled channel (or, with
    // `need_enabled` false, one that can be enabled: resampling and VQE may be
    // set up before the channel is enabled); the device is locked in `l`.
    static HI_S32 lock_channel(AUDIO_DEV dev, int chn, std::unique_lock<std::mutex>& l, bool need_enabled = true) {
        if (HI_S32 r = check_dev(dev)) return r;
        if (!chn_valid(chn)) return E.invalid_chnid;
        if (HI_S32 r = lock_device(dev, l)) return r;
        const Device& d = device(dev);
        if (!Unit::channel_in_use(d, chn)) return E.invalid_chnid;
        if (need_enabled && !d.channels[chn].enabled) return E.not_enabled;
        return HI_SUCCESS;
    }

    // The disabling calls succeed on a channel that is off and on a disabled
    // device; `undo` runs on the channel, under the device lock, only while
    // the device is enabled.
    template <class Undo>
    static HI_S32 undo_on_channel(AUDIO_DEV dev, int chn, Undo undo) {
        if (HI_S32 r = check_dev(dev)) return r;
        if (!chn_valid(chn)) return E.invalid_chnid;
        Device& d = device(dev);
        std::lock_guard<std::mutex> l(d.lock);
        if (d.enabled) undo(d.channels[chn]);
        return HI_SUCCESS;
    }

    static void disable_device(int dev) {
        Device& d = device(dev);
        d.clock.stop();
        {
            std::lock_guard<std::mutex> l(d.lock);
            d.enabled = false;
            for (Channel& c : d.channels) Unit::reset_channel(c);
        }
        d.changed.notify_all();
    }

    static void shut_down() {
        reset_clock_settings(Unit::kKind);
        for (int dev = 0; dev < Unit::kDevices; ++dev) {
            disable_device(dev);
            Device& d = device(dev);
            std::lock_guard<std::mutex> l(d.lock);
            d.attr_set = false;
            Unit::clear_settings(d);
        }
    }

    static HI_S32 set_pub_attr(AUDIO_DEV dev, const AIO_ATTR_S* a) {
        if (HI_S32 r = check_dev(dev)) return r;
        if (!a) return E.null_ptr;
        const AttrVerdict v = check_aio_attr(*a);
        if (v == AttrVerdict::kIllegal) return E.illegal_param;
        if (v == AttrVerdict::kNotSupported) return E.not_support;
        Device& d = device(dev);
        std::lock_guard<std::mutex> l(d.lock);
        if (d.enabled) return E.not_perm;
        d.attr = *a;
        d.attr_set = true;
        return HI_SUCCESS;
    }

    static HI_S32 get_pub_attr(AUDIO_DEV dev, AIO_ATTR_S* a) {
        if (HI_S32 r = check_dev(dev)) return r;
        if (!a) return E.null_ptr;
        Device& d = device(dev);
        std::lock_guard<std::mutex> l(d.lock);
        if (!d.attr_set) return E.not_config;
        *a = d.attr;
        return HI_SUCCESS;
    }

    static HI_S32 enable(AUDIO_DEV dev) {
        if (HI_S32 r = check_dev(dev)) return r;
        Device& d = device(dev);
        std::lock_guard<std::mutex> l(d.lock);
        if (!d.attr_set) return E.not_config;
        if (d.enabled) return HI_SUCCESS;
        d.enabled = true;
        Unit::device_started(d);
        d.clock.start(d.attr.u32PtNumPerFrm, d.attr.enSamplerate, [dev] { Unit::tick(dev); });
        return HI_SUCCESS;
    }

    static HI_S32 disable(AUDIO_DEV dev) {
        if (HI_S32 r = check_dev(dev)) return r;
        disable_device(dev);
        return HI_SUCCESS;
    }

    static HI_S32 enable_channel(AUDIO_DEV dev, int chn) {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = lock_channel(dev, chn, l, false)) return r;
        Channel& c = device(dev).channels[chn];
        if (!c.enabled) Unit::channel_started(c);
        c.enabled = true;
        return HI_SUCCESS;
    }

    static HI_S32 disable_channel(AUDIO_DEV dev, int chn) {
        const HI_S32 r = undo_on_channel(dev, chn, [](Channel& c) { Unit::reset_channel(c); });
        if (r == HI_SUCCESS) device(dev).changed.notify_all();
        return r;
    }

    static HI_S32 enable_resampling(AUDIO_DEV dev, int chn, AUDIO_SAMPLE_RATE_E rate) {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = lock_channel(dev, chn, l, false)) return r;
        if (!valid_rate(rate)) return E.illegal_param;
        Device& d = device(dev);
        Channel& c = d.channels[chn];
        if (c.resampler) return E.not_perm;
        c.resampler = Unit::make_resampler(d, rate);
        if (!c.resampler->ok()) {
            c.resampler.reset();
            return E.nomem;
        }
        Unit::resampling_started(d, c);
        c.resample_rate = rate;
        return HI_SUCCESS;
    }

    static HI_S32 disable_resampling(AUDIO_DEV dev, int chn) {
        return undo_on_channel(dev, chn, [](Channel& c) {
            c.resampler.reset();
            Unit::resampling_stopped(c);
            c.resample_rate = 0;
        });
    }

    // Keeps a VQE record that passes `valid`, through `store`, while the
    // channel's VQE is off.
    template <class Config, class Valid, class Store>
    static HI_S32 set_vqe(AUDIO_DEV dev, int chn, const Config* v, Valid valid, Store store) {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = lock_channel(dev, chn, l, false)) return r;
        if (!v) return E.null_ptr;
        if (!valid(*v)) return E.illegal_param;
        Channel& c = device(dev).channels[chn];
        if (c.vqe_enabled) return E.not_perm;
        store(c, *v);
        return HI_SUCCESS;
    }

    // Gives back the VQE record kept in `field` once `kept` says it was set.
    template <class Config, class Kept>
    static HI_S32 get_vqe(AUDIO_DEV dev, int chn, Config* v, Kept kept, Config Channel::*field) {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = lock_channel(dev, chn, l, false)) return r;
        if (!v) return E.null_ptr;
        const Channel& c = device(dev).channels[chn];
        if (!kept(c)) return E.not_config;
        *v = c.*field;
        return HI_SUCCESS;
    }

    static HI_S32 enable_vqe(AUDIO_DEV dev, int chn) {
        std::unique_lock<std::mutex> l;
        if (HI_S32 r = lock_channel(dev, chn, l, false)) return r;
        Channel& c = device(dev).channels[chn];
        if (!Unit::vqe_configured(c)) return E.not_config;
        c.vqe_enabled = true;
        return HI_SUCCESS;
    }

    static HI_S32 disable_vqe(AUDIO_DEV dev, int chn) {
        return undo_on_channel(dev, chn, [](Channel& c) { c.vqe_enabled = false; });
    }
};

}  // namespace mpi::audio
