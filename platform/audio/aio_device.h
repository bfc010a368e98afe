// What an input device and an output device have in common: the public
// attributes, the on/off state, the clock and the channels, plus the error
// codes each unit answers with.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio/device_clock.h"
#include "hi_audio.h"

namespace mpi::audio {

// A unit's own code for each failure its device and channel calls share.
struct AioErrors {
    HI_S32 invalid_devid, invalid_chnid, null_ptr, illegal_param, not_support, not_perm, not_config, not_ready,
        not_enabled, nomem;
};

template <class Channel, int kChannels>
struct AioDeviceRecord {
    AioDeviceRecord(DeviceKind kind, int dev) : clock(kind, dev) {}
    std::mutex lock;
    std::condition_variable changed;  // sound moved, or a channel went away
    bool attr_set = false;
    AIO_ATTR_S attr{};
    bool enabled = false;
    Channel channels[kChannels];
    DeviceClock clock;
};

// A unit's devices, each made with its number.
template <class Device, int kDevices>
struct AioDevices {
    AioDevices() {
        for (int dev = 0; dev < kDevices; ++dev) devices[dev] = std::make_unique<Device>(dev);
    }
    std::unique_ptr<Device> devices[kDevices];
};

inline uint32_t channels_of(const AIO_ATTR_S& a) { return a.enSoundmode == AUDIO_SOUND_MODE_STEREO ? 2 : 1; }

// The checks every VQE record passes (talk VQE runs only at 8 and 16 kHz).
template <class Config>
bool vqe_common_ok(const Config& c, bool talk) {
    const bool rate_ok = c.s32WorkSampleRate == 8000 || c.s32WorkSampleRate == 16000 ||
                         (!talk && c.s32WorkSampleRate == 48000);
    return (c.u32OpenMask & ~HI_U32(VQE_MASK_ALL)) == 0 && rate_ok && c.s32FrameSample >= 80 &&
           c.s32FrameSample <= 4096 && c.enWorkstate >= 0 && c.enWorkstate < VQE_WORKSTATE_BUTT;
}

}  // namespace mpi::audio
