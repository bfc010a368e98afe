// The AI unit's state: input devices 0-1 with channels 0-15.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "audio/aio_device.h"
#include "audio/pcm.h"
#include "audio/resampler.h"
#include "hi_ai.h"

namespace mpi::ai {

struct Channel {
    bool enabled = false;
    uint32_t resample_rate = 0;  // output rate while resampling
    std::unique_ptr<audio::Resampler> resampler;
    std::unique_ptr<audio::Rechunker> resampled;  // resampled sound cut into frames
    int vqe_kind = 0;
    bool vqe_enabled = false;
    AI_RECORDVQE_CONFIG_S record_vqe{};
    AI_TALKVQE_CONFIG_S talk_vqe{};
    int talk_ao_dev = -1, talk_ao_chn = -1;
    AI_CHN_PARAM_S param{};
    std::deque<int16_t> fed;  // interleaved sound waiting for the clock
    std::deque<std::shared_ptr<audio::HeldFrame>> queue;
    std::map<const HI_U8*, std::shared_ptr<audio::HeldFrame>> taken;
    audio::ReadySignal ready;
    uint64_t frames = 0, dropped = 0;
};

struct Device : audio::AioDeviceRecord<Channel, AI_MAX_CHN_NUM> {
    explicit Device(int dev) : AioDeviceRecord(audio::DeviceKind::kInput, dev) {}
    uint32_t seq = 0;
    uint64_t pts = 0;  // microseconds of sound taken so far
};

using Ai = audio::AioDevices<Device, AI_DEV_MAX_NUM>;

Ai& unit();

}  // namespace mpi::ai
