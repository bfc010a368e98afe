#include "audio/resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace mpi::audio {

Resampler::Resampler(uint32_t in_rate, uint32_t out_rate, uint32_t channels)
    : in_rate_(in_rate), out_rate_(out_rate), channels_(channels) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, int(channels));
    if (swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, int(out_rate), &layout, AV_SAMPLE_FMT_S16,
                            int(in_rate), 0, nullptr) < 0 ||
        swr_init(swr_) < 0) {
        swr_free(&swr_);
    }
    av_channel_layout_uninit(&layout);
}

Resampler::~Resampler() { swr_free(&swr_); }

std::vector<int16_t> Resampler::convert(const int16_t* samples, size_t points) {
    if (!swr_) return {};
    const int room = swr_get_out_samples(swr_, int(points));
    std::vector<int16_t> out(size_t(room > 0 ? room : 0) * channels_);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
    const uint8_t* src = reinterpret_cast<const uint8_t*>(samples);
    const int got = swr_convert(swr_, &dst, room, &src, int(points));
    out.resize(size_t(got > 0 ? got : 0) * channels_);
    return out;
}

}  // namespace mpi::audio
