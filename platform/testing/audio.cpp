// The test view of the audio units (AI, AO, AENC, ADEC), their device clocks,
// and the AAC library.
#include <chrono>
#include <utility>

#include "aac/unit.h"
#include "audio/adec_unit.h"
#include "audio/aenc_unit.h"
#include "audio/ai_unit.h"
#include "audio/ao_unit.h"
#include "audio/device_clock.h"
#include "locked_read.h"
#include "mpi_test_aac.h"
#include "mpi_test_audio.h"

namespace mpi_test {

using mpi::audio::DeviceKind;

namespace {

// Lets a test feed, watch and steer the audio units from outside. Samples go in through a
// channel's `fed` buffer and come out of its `played` buffer, while the info functions copy a
// device's or channel's state under the device lock. The waits sleep on the device's `changed`
// condition until a running count is reached. ai() and ao() do not check their index, so callers
// test the address first and answer a bad one with an empty record, false or no action. The
// encoder and decoder channels are read through snapshot() instead.
mpi::ai::Device& ai(int dev) { return *mpi::ai::unit().devices[dev]; }
mpi::ao::Device& ao(int dev) { return *mpi::ao::unit().devices[dev]; }

// The channel defaults to 0, which is in range, so a query about the device alone uses the same
// test.
bool ai_valid(int dev, int chn = 0) { return dev >= 0 && dev < AI_DEV_MAX_NUM && chn >= 0 && chn < AI_MAX_CHN_NUM; }
bool ao_valid(int dev, int chn = 0) { return dev >= 0 && dev < AO_DEV_MAX_NUM && chn >= 0 && chn < AO_MAX_CHN_NUM; }

// Waits on a device until `done` holds; false after `ms`.
template <class Device, class Done>
bool wait_on(Device& d, int ms, Done done) {
    // wait_for tests `done` before it sleeps and calls it with the lock held, so `done` may read
    // device fields directly and a condition already met returns at once. At the timeout the last
    // test gives the result.
    std::unique_lock<std::mutex> l(d.lock);
    return d.changed.wait_for(l, std::chrono::milliseconds(ms), done);
}

}  // namespace

// ---- device clocks ----------------------------------------------------------

namespace {

template <typename Set>
void change_clock(DeviceKind kind, int dev, Set set) {
    // A device without a clock setting is passed over, so the callers need no range check of their
    // own.
    if (mpi::audio::ClockSetting* s = mpi::audio::clock_setting(kind, dev)) set(*s);
}

}  // namespace

void ai_hold_clock(int dev, bool hold) { change_clock(DeviceKind::kInput, dev, [&](auto& s) { s.held = hold; }); }
void ao_hold_clock(int dev, bool hold) { change_clock(DeviceKind::kOutput, dev, [&](auto& s) { s.held = hold; }); }
void ai_clock_speed(int dev, double speed) { change_clock(DeviceKind::kInput, dev, [&](auto& s) { s.speed = speed; }); }
void ao_clock_speed(int dev, double speed) { change_clock(DeviceKind::kOutput, dev, [&](auto& s) { s.speed = speed; }); }
void reset_audio_clocks() {
    mpi::audio::reset_clock_settings(DeviceKind::kInput);
    mpi::audio::reset_clock_settings(DeviceKind::kOutput);
}

// ---- AI ---------------------------------------------------------------------

void ai_feed(int dev, int chn, const std::vector<int16_t>& samples) {
    if (!ai_valid(dev, chn)) return;
    mpi::ai::Device& d = ai(dev);
    std::lock_guard<std::mutex> l(d.lock);
    // New samples go behind those still waiting, so several feeds are read as one stream.
    d.channels[chn].fed.insert(d.channels[chn].fed.end(), samples.begin(), samples.end());
}

AiDeviceInfo ai_device(int dev) {
    if (!ai_valid(dev)) return {};
    // The record is built by value under the lock, so it stays as it was when the device moves on.
    return locked_read(ai(dev), [](const mpi::ai::Device& d) { return AiDeviceInfo{d.attr_set, d.attr, d.enabled}; });
}

AiChannelInfo ai_channel(int dev, int chn) {
    if (!ai_valid(dev, chn)) return {};
    return locked_read(ai(dev), [&](const mpi::ai::Device& d) {
        const mpi::ai::Channel& c = d.channels[chn];
        AiChannelInfo i;
        i.enabled = c.enabled;
        i.resample_rate = c.resample_rate;
        i.vqe_kind = c.vqe_kind;
        i.vqe_enabled = c.vqe_enabled;
        i.record_vqe = c.record_vqe;
        i.talk_vqe = c.talk_vqe;
        i.talk_ao_dev = c.talk_ao_dev;
        i.talk_ao_chn = c.talk_ao_chn;
        i.param = c.param;
        // `fed` counts single values, the record counts samples per channel: 960 values give 480
        // when channels_of() is 2. Before the attributes are set there is no channel count, so the
        // divisor is 1.
        i.fed_samples = c.fed.size() / (d.attr_set ? mpi::audio::channels_of(d.attr) : 1);
        i.frames = c.frames;
        i.queued = uint32_t(c.queue.size());
        i.taken = uint32_t(c.taken.size());
        i.dropped = c.dropped;
        return i;
    });
}

bool ai_wait_frames(int dev, int chn, uint64_t frames, int ms) {
    if (!ai_valid(dev, chn)) return false;
    mpi::ai::Device& d = ai(dev);
    // This compares the channel's total, not the frames since the call. To wait for three more
    // after 10, pass 13.
    return wait_on(d, ms, [&] { return d.channels[chn].frames >= frames; });
}

// ---- AO ---------------------------------------------------------------------

std::vector<int16_t> ao_take_played(int dev, int chn) {
    if (!ao_valid(dev, chn)) return {};
    mpi::ao::Device& d = ao(dev);
    std::lock_guard<std::mutex> l(d.lock);
    // The exchange leaves the buffer empty, so the next call returns only what was played since.
    return std::exchange(d.channels[chn].played, {});
}

bool ao_wait_played(int dev, int chn, uint64_t samples, int ms) {
    if (!ao_valid(dev, chn)) return false;
    mpi::ao::Device& d = ao(dev);
    // Tests the running total rather than the size of `played`, which ao_take_played empties.
    return wait_on(d, ms, [&] { return d.channels[chn].played_total >= samples; });
}

AoDeviceInfo ao_device(int dev) {
    if (!ao_valid(dev)) return {};
    return locked_read(ao(dev), [](const mpi::ao::Device& d) {
        // The values are matched to the record by position, so their order must follow its field
        // order.
        return AoDeviceInfo{d.attr_set, d.attr, d.enabled, d.volume_db, d.muted, d.fade, d.mute_gain};
    });
}

AoChannelInfo ao_channel(int dev, int chn) {
    if (!ao_valid(dev, chn)) return {};
    return locked_read(ao(dev), [&](const mpi::ao::Device& d) {
        const mpi::ao::Channel& c = d.channels[chn];
        return AoChannelInfo{c.enabled, c.resample_rate, c.vqe_set,        c.vqe_enabled,
                             c.vqe,     uint32_t(c.queue.size()), c.played_total, c.underruns};
    });
}

// ---- AENC and ADEC ----------------------------------------------------------

AencChannelInfo aenc_channel(int chn) {
    if (!mpi::aenc::Aenc::Channels::valid(chn)) return {};
    // One snapshot supplies all the fields, so they belong to the same moment. The index is
    // checked above, before the channel is reached.
    const auto s = mpi::aenc::unit().channels[chn].snapshot();
    return {s.exists, s.attr, s.frames, s.queued, s.taken, s.errors};
}

AdecChannelInfo adec_channel(int chn) {
    if (!mpi::adec::Adec::Channels::valid(chn)) return {};
    const auto s = mpi::adec::unit().channels[chn].snapshot();
    const auto& n = s.counters;
    return {s.exists, s.attr, s.queued, n.decoded, n.errors, n.resets, n.reset_errors};
}

std::vector<int> aenc_registered() { return mpi::aenc::encoder_registry().types(); }
std::vector<int> adec_registered() { return mpi::adec::decoder_registry().types(); }

void audio_unregister_all() {
    // Both registries are emptied, so a test that needs a codec afterwards has to register it
    // again.
    mpi::aenc::encoder_registry().clear();
    mpi::adec::decoder_registry().clear();
}

// ---- AAC library ------------------------------------------------------------

void aac_report_frame_info(const AACFrameInfo& info) {
    std::lock_guard<std::mutex> l(mpi::aac::unit().lock);
    mpi::aac::unit().reported = info;
}

void aac_clear_frame_info() {
    std::lock_guard<std::mutex> l(mpi::aac::unit().lock);
    // Leaves no report at all, which differs from a report filled with zeros.
    mpi::aac::unit().reported.reset();
}

}  // namespace mpi_test
