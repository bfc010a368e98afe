// Helpers shared by the audio units: checks of device attributes, frames
// between the platform's records and the model's, frames handed out to the
// caller, and the descriptor that tells a waiting caller a frame is ready.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio_frame.h"
#include "hi_audio.h"

namespace mpi::audio {

bool valid_rate(uint32_t rate);

enum class AttrVerdict { kOk, kIllegal, kNotSupported };
// Device attributes as AI and AO accept them.
AttrVerdict check_aio_attr(const AIO_ATTR_S& attr);

// The sound of a caller's frame record (16-bit, at most MAX_AUDIO_POINT_NUM
// samples per channel, buffers present); nullopt when the record is unusable.
// `channels` 1 takes the left buffer only, 2 needs a stereo record.
std::optional<core::AudioFrame> frame_from_record(const AUDIO_FRAME_S& record, uint32_t channels);

// A frame handed to the caller: the record points into the buffers, which
// live as long as this object.
struct HeldFrame {
    std::vector<int16_t> left, right;
    AUDIO_FRAME_S record{};
};
std::shared_ptr<HeldFrame> make_held_frame(const core::AudioFrame& frame, uint32_t seq);

// Splits interleaved sound into frames of a fixed number of points.
class Rechunker {
public:
    Rechunker(uint32_t points, uint32_t channels) : points_(points), channels_(channels) {}
    void push(const int16_t* samples, size_t count);
    // The next whole frame, or nullopt.
    std::optional<std::vector<int16_t>> pop();
    size_t buffered_points() const { return buffer_.size() / channels_; }

private:
    uint32_t points_;
    uint32_t channels_;
    std::vector<int16_t> buffer_;
};

// An eventfd that is readable while items wait: one count per item. The
// descriptor is made when first asked for or posted to.
class ReadySignal {
public:
    ReadySignal() = default;
    ~ReadySignal();
    ReadySignal(const ReadySignal&) = delete;
    ReadySignal& operator=(const ReadySignal&) = delete;
    int fd();
    void post();
    void take();
    void clear();

private:
    int fd_ = -1;
};

// Mono from stereo (the left channel) or stereo from mono (both channels the
// same); other counts pass unchanged.
std::vector<int16_t> convert_channels(const std::vector<int16_t>& samples, uint32_t from, uint32_t to);

}  // namespace mpi::audio
