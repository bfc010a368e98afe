/*
 * Converts the rate of interleaved 16-bit sound, keeping its channel count. One libswresample
 * context serves all convert calls, so the filter's history carries from one piece to the next; if
 * the set-up fails, convert returns nothing.
 */
#include "audio/resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace mpi::audio {

Resampler::Resampler(uint32_t in_rate, uint32_t out_rate, uint32_t channels)
    : in_rate_(in_rate), channels_(channels) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, int(channels));
    SwrContext* swr = nullptr;
    const bool made = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, int(out_rate), &layout, AV_SAMPLE_FMT_S16,
                                          int(in_rate), 0, nullptr) >= 0;
    swr_.reset(swr);
    if (!made || swr_init(swr) < 0) swr_.reset();
    av_channel_layout_uninit(&layout);
}

std::vector<int16_t> Resampler::convert(const int16_t* samples, size_t points) {
    if (!swr_) return {};
    // An upper bound per channel, counting what the filter still holds; the result is cut to the
    // points really written, so 441 stereo points leave 882 samples.
    const int room = swr_get_out_samples(swr_.get(), int(points));
    std::vector<int16_t> out(size_t(room > 0 ? room : 0) * channels_);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
    const uint8_t* src = reinterpret_cast<const uint8_t*>(samples);
    const int got = swr_convert(swr_.get(), &dst, room, &src, int(points));
    out.resize(size_t(got > 0 ? got : 0) * channels_);
    return out;
}

}  // namespace mpi::audio
