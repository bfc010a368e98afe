// Test-side interface of the audio units: what the input devices hear, what
// the output devices played, the devices' clocks, and the state of devices,
// channels and registered codecs. Only tests include this header.
#pragma once

#include <cstdint>
#include <vector>

#include "hi_adec.h"
#include "hi_aenc.h"
#include "hi_ai.h"
#include "hi_ao.h"
#include "mpi_test.h"

namespace mpi_test {

// ---- device clocks ----------------------------------------------------------
// A device's clock runs in real time from its enable. A held clock takes and
// plays nothing until released; `speed` runs it that many times faster
// (tests that move much sound). Settings last until SYS exit or
// reset_audio_clocks().
void ai_hold_clock(int dev, bool hold);
void ao_hold_clock(int dev, bool hold);
void ai_clock_speed(int dev, double speed);
void ao_clock_speed(int dev, double speed);
void reset_audio_clocks();

// ---- AI ---------------------------------------------------------------------
// Sound arriving at input channel `chn` of device `dev` (interleaved left,
// right for a stereo device), at the device's rate. Each clock tick of an
// enabled channel takes one frame of it; a channel with less than a frame
// waiting takes nothing, so a channel that is fed nothing produces no frames.
void ai_feed(int dev, int chn, const std::vector<int16_t>& samples);

struct AiDeviceInfo {
    bool attr_set = false;
    AIO_ATTR_S attr{};
    bool enabled = false;
};
struct AiChannelInfo {
    bool enabled = false;
    uint32_t resample_rate = 0;  // output rate while resampling, else 0
    int vqe_kind = 0;            // settings held: 0 none, 1 record, 2 talk
    bool vqe_enabled = false;
    AI_RECORDVQE_CONFIG_S record_vqe{};
    AI_TALKVQE_CONFIG_S talk_vqe{};
    int talk_ao_dev = -1, talk_ao_chn = -1;
    AI_CHN_PARAM_S param{};
    size_t fed_samples = 0;      // fed samples (per channel) not yet taken
    uint64_t frames = 0;         // frames produced since the channel was enabled
    uint32_t queued = 0;         // frames in the user queue
    uint32_t taken = 0;          // frames taken with GetFrame and not released
    uint64_t dropped = 0;        // frames a full user queue dropped
};
AiDeviceInfo ai_device(int dev);
AiChannelInfo ai_channel(int dev, int chn);
// Waits until the channel has produced `frames` frames; false after `ms`.
bool ai_wait_frames(int dev, int chn, uint64_t frames, int ms);

// ---- AO ---------------------------------------------------------------------
// Takes what channel `chn` of device `dev` has played since the last call
// (or since it was enabled):
// samples at the device's rate (interleaved for a stereo device), after
// volume and mute. Silence played while the channel's queue was empty is not
// included.
std::vector<int16_t> ao_take_played(int dev, int chn);
// Waits until the channel has played `samples` samples (per channel) since
// it was enabled; false after `ms`.
bool ao_wait_played(int dev, int chn, uint64_t samples, int ms);

struct AoDeviceInfo {
    bool attr_set = false;
    AIO_ATTR_S attr{};
    bool enabled = false;
    int32_t volume_db = 0;
    bool muted = false;
    AUDIO_FADE_S fade{};     // the fade setting of the last mute or unmute
    double mute_gain = 1.0;  // 1 unmuted, 0 muted; in between while fading
};
struct AoChannelInfo {
    bool enabled = false;
    uint32_t resample_rate = 0;  // input rate while resampling, else 0
    bool vqe_set = false;
    bool vqe_enabled = false;
    AO_VQE_CONFIG_S vqe{};
    uint32_t queued = 0;          // frames waiting to be played
    uint64_t played = 0;          // samples (per channel) played since enabled
    uint64_t underruns = 0;       // ticks since then that found the queue short
};
AoDeviceInfo ao_device(int dev);
AoChannelInfo ao_channel(int dev, int chn);

// ---- AENC and ADEC ----------------------------------------------------------
struct AencChannelInfo {
    bool exists = false;
    AENC_CHN_ATTR_S attr{};
    uint64_t frames = 0;        // frames encoded
    uint32_t queued = 0;        // packets waiting to be taken
    uint32_t taken = 0;         // packets taken and not released
    uint64_t errors = 0;        // frames the encoder refused or failed
};
struct AdecChannelInfo {
    bool exists = false;
    ADEC_CHN_ATTR_S attr{};
    uint32_t queued = 0;        // packets waiting to be decoded
    uint64_t frames = 0;        // frames decoded
    uint64_t errors = 0;        // decode calls that failed
    uint64_t resets = 0;        // decoder resets (ends of stream)
    uint64_t reset_errors = 0;  // resets that failed
};
AencChannelInfo aenc_channel(int chn);
AdecChannelInfo adec_channel(int chn);
// Payload types of the registered outside encoders and decoders.
std::vector<int> aenc_registered();
std::vector<int> adec_registered();
// Forgets every registration (no channel may use one): a test's fresh start.
void audio_unregister_all();

}  // namespace mpi_test
