// One decoder channel of the ADEC unit: its queues and flags, its decoder,
// and the worker that decodes (audio/adec_worker.cpp).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/builtin_codecs.h"
#include "audio/pcm.h"
#include "hi_adec.h"

namespace mpi::audio {

// A queued packet, or the mark of the end of the stream.
struct AdecInput {
    std::vector<uint8_t> bytes;
    bool end_of_stream = false;
};

struct AdecChannel {
    std::mutex admin;  // serialises creation and destruction
    std::mutex lock;   // the queues and the flags below
    std::condition_variable changed;
    bool exists = false;
    bool stopping = false;
    bool clear_stream = false;  // the worker drops its carried stream bytes
    ADEC_CHN_ATTR_S attr{};
    std::deque<AdecInput> input;
    std::deque<std::shared_ptr<HeldFrame>> frames;
    std::map<HI_U32, std::shared_ptr<HeldFrame>> taken;
    bool end_reached = false;
    uint32_t seq = 0;
    uint64_t decoded = 0, errors = 0, resets = 0, reset_errors = 0;
    std::thread worker;

    // The decoder: used by the worker, and by GetFrmInfo under `codec_lock`.
    std::mutex codec_lock;
    std::unique_ptr<BuiltinCodec> builtin;
    std::optional<ADEC_DECODER_S> outside;
    void* instance = nullptr;
};

AdecChannel& adec_channel(int chn);

// The worker of channel `chn`: decodes until the channel's `stopping` is set.
void run_adec_worker(int chn);

}  // namespace mpi::audio
