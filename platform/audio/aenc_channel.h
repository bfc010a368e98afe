// One encoder channel of the AENC unit: a frame sent or bound to it is
// encoded at once, by a built-in codec or a registered outside encoder, into
// one packet of its stream queue.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/builtin_codecs.h"
#include "audio/codec_registry.h"
#include "audio/pcm.h"
#include "hi_aenc.h"

namespace mpi::aenc {

using audio::BuiltinCodec;
using audio::CodecRegistry;
using audio::ReadySignal;

// The encoders registered from outside the unit.
audio::CodecRegistry<AENC_ENCODER_S>& encoder_registry();

class Channel {
public:
    explicit Channel(int /*id*/) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The caller serialises creation and destruction per channel.
    HI_S32 create(const AENC_CHN_ATTR_S& attr);
    HI_S32 destroy();
    // Ends the channel and forgets the packets still taken.
    void shut_down();

    HI_S32 send(const AUDIO_FRAME_S& frame);
    // A frame from a bound input: encoded, or counted as an error when the
    // queue is full.
    void take_bound(const AUDIO_FRAME_S& frame);
    HI_S32 get_stream(AUDIO_STREAM_S* stream, HI_S32 milli_sec);
    HI_S32 release_stream(const AUDIO_STREAM_S& stream);
    HI_S32 fd(HI_S32* fd);

    struct Snapshot {
        bool exists = false;
        AENC_CHN_ATTR_S attr{};
        uint64_t frames = 0;
        uint32_t queued = 0, taken = 0;
        uint64_t errors = 0;
    };
    Snapshot snapshot() {
        std::lock_guard<std::mutex> l(lock_);
        return {exists_, attr_, frames_, uint32_t(queue_.size()), uint32_t(taken_.size()), errors_};
    }

private:
    struct Packet {
        std::vector<uint8_t> bytes;
        uint64_t pts = 0;
        uint32_t seq = 0;
    };

    // Caller holds lock_.
    HI_S32 open_encoder(const AENC_CHN_ATTR_S& attr);
    HI_S32 destroy_locked();
    HI_S32 encode(const AUDIO_FRAME_S& frame, std::vector<uint8_t>* packet);
    HI_S32 take_frame(const AUDIO_FRAME_S& frame);

    std::mutex lock_;
    std::condition_variable changed_;  // a packet arrived, or the channel went away
    bool exists_ = false;
    AENC_CHN_ATTR_S attr_{};
    std::unique_ptr<BuiltinCodec> builtin_;
    std::optional<AENC_ENCODER_S> outside_;
    void* instance_ = nullptr;
    std::vector<uint8_t> out_;  // an outside encoder's output buffer
    std::deque<std::shared_ptr<Packet>> queue_;
    std::map<const HI_U8*, std::shared_ptr<Packet>> taken_;
    ReadySignal ready_;
    uint32_t seq_ = 0;
    uint64_t frames_ = 0, errors_ = 0;
};

}  // namespace mpi::aenc
