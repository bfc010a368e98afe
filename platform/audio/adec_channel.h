// One decoder channel of the ADEC unit: the packets queued for its worker,
// its decoder (built in or registered from outside), the decoded frames that
// no output channel took, and the worker that decodes (audio/adec_worker.cpp).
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
#include "core/worker_channel.h"
#include "hi_adec.h"

namespace mpi::adec {

using audio::BuiltinCodec;
using audio::CodecRegistry;
using audio::HeldFrame;

// The decoders registered from outside the unit.
audio::CodecRegistry<ADEC_DECODER_S>& decoder_registry();

class Channel : public core::WorkerChannel {
public:
    using WorkerChannel::WorkerChannel;

    // The caller serialises creation and destruction (and frame_info, which
    // reaches the decoder) per channel.
    HI_S32 create(const ADEC_CHN_ATTR_S& attr);
    HI_S32 send(const AUDIO_STREAM_S& stream, bool block);
    HI_S32 clear();
    HI_S32 end_of_stream(bool instant);
    HI_S32 frame_info(void* info);
    HI_S32 get_frame(AUDIO_FRAME_INFO_S* info, bool block);
    HI_S32 release_frame(const AUDIO_FRAME_INFO_S& info);
    HI_S32 status(ADEC_CHN_STATE_S* state);
    // Ends the channel and forgets the frames still taken.
    void shut_down() override;

    struct Counters {
        uint64_t decoded = 0, errors = 0, resets = 0, reset_errors = 0;
    };
    struct Snapshot {
        bool exists = false;
        ADEC_CHN_ATTR_S attr{};
        uint32_t queued = 0;  // packets
        Counters counters;
    };
    Snapshot snapshot() {
        std::lock_guard<std::mutex> l(lock_);
        return {exists_, attr_, uint32_t(input_.size()), counters_};
    }

private:
    // A queued packet, or the mark of the end of the stream.
    struct Input {
        std::vector<uint8_t> bytes;
        bool end_of_stream = false;
    };

    HI_S32 open_decoder(const ADEC_CHN_ATTR_S& attr);
    void wake_all() override { changed_.notify_all(); }
    void release() override;
    HI_S32 no_channel() const override { return HI_ERR_ADEC_UNEXIST; }

    // The worker (audio/adec_worker.cpp).
    void run() override;
    void count(uint64_t Counters::*counter);
    void emit(std::vector<int16_t> samples, uint32_t channels);
    bool decode_outside(std::vector<uint8_t>& bytes, size_t* used);
    void decode_bytes(std::vector<uint8_t>& bytes, bool whole);
    void reset_decoder();

    std::condition_variable changed_;
    bool clear_stream_ = false;  // the worker drops its carried stream bytes
    ADEC_CHN_ATTR_S attr_{};
    std::deque<Input> input_;
    std::deque<std::shared_ptr<HeldFrame>> frames_;
    std::map<HI_U32, std::shared_ptr<HeldFrame>> taken_;
    bool end_reached_ = false;
    uint32_t seq_ = 0;
    Counters counters_;

    // The decoder: used by the worker, and by frame_info under `codec_lock_`.
    std::mutex codec_lock_;
    std::unique_ptr<BuiltinCodec> builtin_;
    std::optional<ADEC_DECODER_S> outside_;
    void* instance_ = nullptr;
};

}  // namespace mpi::adec
