// The AO unit's state: output devices 0-2 with channels 0-2.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "audio/aio_device.h"
#include "audio/pcm.h"
#include "audio/resampler.h"
#include "hi_ao.h"

namespace mpi::ao {

struct Channel {
    bool enabled = false;
    uint32_t resample_rate = 0;  // input rate while resampling
    std::unique_ptr<audio::Resampler> resampler;
    bool vqe_set = false, vqe_enabled = false;
    AO_VQE_CONFIG_S vqe{};
    std::deque<std::vector<int16_t>> queue;  // frames at the device's rate and channel count
    size_t front_used = 0;                   // samples of the front frame already played
    std::vector<int16_t> played;
    uint64_t played_total = 0, underruns = 0;
};

struct Device : audio::AioDeviceRecord<Channel, AO_MAX_CHN_NUM> {
    explicit Device(int dev) : AioDeviceRecord(audio::DeviceKind::kOutput, dev) {}
    HI_S32 volume_db = 0;
    bool muted = false;
    AUDIO_FADE_S fade{};
    double mute_gain = 1.0;
    double gain_step = 1.0;  // change of the mute gain per point while it ramps
};

using Ao = audio::AioDevices<Device, AO_DEV_MAX_NUM>;

Ao& unit();

}  // namespace mpi::ao
