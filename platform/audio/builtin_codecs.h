// The codecs built into AENC and ADEC, over libavcodec: G.711 A-law and
// mu-law, G.726 at 16-40 kbit/s, IMA ADPCM (headerless, the state carried
// from packet to packet) and 16-bit LPCM. All code mono sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/libav.h"
#include "hi_video.h"

struct AVCodec;

namespace mpi::audio {

bool is_builtin(PAYLOAD_TYPE_E type);

// Checks a built-in payload's attribute record (AENC_ATTR_*_S / ADEC_ATTR_*_S,
// which have the same layout); false for an unusable record.
bool builtin_attr_valid(PAYLOAD_TYPE_E type, const void* attr);

// The one word of a built-in payload's attribute record, as the call trace
// shows it: the G.726 rate code or the ADPCM type; -1 for the other payloads
// and for no record.
int64_t builtin_codec_word(PAYLOAD_TYPE_E type, const void* attr);

class BuiltinCodec {
public:
    // Null when libavcodec cannot open the codec. `points`: samples per frame
    // of an encoder.
    static std::unique_ptr<BuiltinCodec> encoder(PAYLOAD_TYPE_E type, const void* attr, uint32_t points);
    static std::unique_ptr<BuiltinCodec> decoder(PAYLOAD_TYPE_E type, const void* attr);

    // One frame of `points` mono samples into one packet.
    bool encode(const int16_t* samples, uint32_t points, std::vector<uint8_t>* packet);
    // Everything decodable in the bytes, appended to `samples`.
    bool decode(const uint8_t* data, size_t size, std::vector<int16_t>* samples);
    // The decoder forgets its state, as at the start of a stream.
    void reset();
    // The bytes that code a whole number of samples: a stream is cut only at
    // multiples of it.
    size_t unit() const { return unit_; }

private:
    BuiltinCodec() = default;
    // Takes `ctx` (null when it could not be made) and opens it.
    static std::unique_ptr<BuiltinCodec> open(const AVCodec* codec, core::CodecContextPtr ctx, size_t unit);
    core::CodecContextPtr ctx_;
    core::FramePtr frame_;
    core::PacketPtr packet_;
    size_t unit_ = 1;
};

}  // namespace mpi::audio
