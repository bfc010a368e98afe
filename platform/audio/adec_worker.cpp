// The worker of an ADEC channel: takes the queued packets, decodes them with
// the channel's built-in codec or outside decoder, and hands the frames on.
#include <algorithm>
#include <cstdio>

#include "audio/adec_channel.h"
#include "core/bind_graph.h"

using namespace mpi::audio;

namespace mpi::adec {
namespace {

// Stream bytes kept while no whole frame can be found in them; past this the
// bytes are dropped as undecodable.
constexpr size_t kStreamHeld = 64 * 1024;
// Samples past an outside decoder's output that must stay untouched.
constexpr size_t kGuard = 32;
constexpr uint16_t kGuardWord = 0xA5A5;
constexpr size_t kOutRoom = size_t(MAX_AUDIO_POINT_NUM) * ADEC_MAX_OUT_CHN_NUM;

}  // namespace

void Channel::count(uint64_t Counters::*counter) {
    std::lock_guard<std::mutex> l(lock_);
    ++(counters_.*counter);
}

// Hands decoded sound on: to the bound outputs, else to the frame queue.
void Channel::emit(std::vector<int16_t> samples, uint32_t channels) {
    auto f = std::make_shared<core::AudioFrame>();
    f->channels = channels;
    f->samples = std::move(samples);
    count(&Counters::decoded);
    if (core::deliver_audio({HI_ID_ADEC, 0, id_}, f, true, core::binding_mark()) > 0) return;
    // Unbound: the frame waits for GetFrame, and the worker for room.
    std::unique_lock<std::mutex> l(lock_);
    changed_.wait(l, [&] { return quit_ || clear_stream_ || frames_.size() < attr_.u32BufSize; });
    if (quit_ || clear_stream_) return;
    frames_.push_back(make_held_frame(*f, seq_++));
    changed_.notify_all();
}

// One call of an outside decoder on `bytes` from `*used`; false when it
// found nothing to decode there (the bytes are kept for more).
bool Channel::decode_outside(std::vector<uint8_t>& bytes, size_t* used) {
    static thread_local std::vector<uint16_t> out(kOutRoom + kGuard);
    std::fill(out.begin(), out.end(), kGuardWord);
    HI_U8* cursor = bytes.data() + *used;
    HI_S32 left = HI_S32(bytes.size() - *used);
    HI_U32 len = HI_U32(kOutRoom * 2), chns = 0;
    HI_S32 r;
    {
        std::lock_guard<std::mutex> l(codec_lock_);
        r = outside_->pfnDecodeFrm(instance_, &cursor, &left, out.data(), &len, &chns);
    }
    const size_t advanced = size_t(cursor - (bytes.data() + *used));
    if (cursor < bytes.data() + *used || advanced > bytes.size() - *used) {
        std::fprintf(stderr, "[ADEC] decoder \"%s\" moved its input cursor out of the input\n", outside_->aszName);
        *used = bytes.size();
        count(&Counters::errors);
        return false;
    }
    *used += advanced;
    if (r != HI_SUCCESS) {
        if (advanced == 0) return false;
        if (r != HI_ERR_ADEC_BUF_LACK) count(&Counters::errors);  // a bad frame skipped
        return true;
    }
    bool overrun = false;
    for (size_t i = kOutRoom; i < out.size(); ++i) overrun = overrun || out[i] != kGuardWord;
    const size_t points = len / 2;
    if (overrun || chns < 1 || chns > ADEC_MAX_OUT_CHN_NUM || len % 2 || points > MAX_AUDIO_POINT_NUM) {
        std::fprintf(stderr, "[ADEC] decoder \"%s\" put out a frame the unit cannot take\n", outside_->aszName);
        count(&Counters::errors);
        return advanced > 0;
    }
    if (points > 0) {
        // One channel's block after the other: interleave them.
        const auto* s = reinterpret_cast<const int16_t*>(out.data());
        std::vector<int16_t> samples(points * chns);
        for (size_t i = 0; i < points; ++i)
            for (uint32_t k = 0; k < chns; ++k) samples[i * chns + k] = s[k * points + i];
        emit(std::move(samples), chns);
    }
    return advanced > 0 || points > 0;
}

// Decodes what the carried bytes hold; in pack mode (or at the end of the
// stream) everything, in stream mode whole units, keeping the rest.
void Channel::decode_bytes(std::vector<uint8_t>& bytes, bool whole) {
    if (builtin_) {
        const size_t unit = builtin_->unit();
        const size_t n = whole ? bytes.size() : bytes.size() / unit * unit;
        std::vector<int16_t> samples;
        if (!builtin_->decode(bytes.data(), n, &samples)) count(&Counters::errors);
        bytes.erase(bytes.begin(), bytes.begin() + n);
        for (size_t at = 0; at < samples.size(); at += MAX_AUDIO_POINT_NUM) {
            const size_t end = std::min(samples.size(), at + MAX_AUDIO_POINT_NUM);
            emit(std::vector<int16_t>(samples.begin() + at, samples.begin() + end), 1);
        }
    } else {
        size_t used = 0;
        while (used < bytes.size() && decode_outside(bytes, &used)) {
        }
        bytes.erase(bytes.begin(), bytes.begin() + used);
    }
    if (whole || bytes.size() > kStreamHeld) {
        if (!bytes.empty() && !whole) count(&Counters::errors);
        bytes.clear();
    }
}

void Channel::reset_decoder() {
    HI_S32 r = HI_SUCCESS;
    {
        std::lock_guard<std::mutex> l(codec_lock_);
        if (builtin_) {
            builtin_->reset();
        } else {
            r = outside_->pfnResetDecoder(instance_);
        }
    }
    std::lock_guard<std::mutex> l(lock_);
    ++counters_.resets;
    if (r != HI_SUCCESS) ++counters_.reset_errors;
}

void Channel::run() {
    std::vector<uint8_t> carried;  // stream-mode bytes not decoded yet
    for (;;) {
        Input item;
        {
            std::unique_lock<std::mutex> l(lock_);
            changed_.wait(l, [&] { return quit_ || !input_.empty(); });
            if (quit_) return;
            item = std::move(input_.front());
            input_.pop_front();
            if (clear_stream_) carried.clear();
            clear_stream_ = false;
            end_reached_ = false;
        }
        changed_.notify_all();  // room for a waiting sender
        const bool pack = attr_.enMode == ADEC_MODE_PACK;
        if (item.end_of_stream) {
            decode_bytes(carried, true);
            reset_decoder();
            std::lock_guard<std::mutex> l(lock_);
            end_reached_ = input_.empty();
            continue;
        }
        if (pack) {
            decode_bytes(item.bytes, true);
        } else {
            carried.insert(carried.end(), item.bytes.begin(), item.bytes.end());
            decode_bytes(carried, false);
        }
    }
}

}  // namespace mpi::adec
