// Test sounds and their comparison: a linear chirp, interleaved 16-bit PCM,
// and the signal-to-noise ratio of a copy that may lag the original.
#ifndef TESTS_SUPPORT_AUDIO_SIGNAL_H
#define TESTS_SUPPORT_AUDIO_SIGNAL_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace audio_test {

// `frames` sample frames of a chirp from 200 Hz to 4 kHz (at most a third of
// the rate) over one second, repeating; the right channel carries the same
// sweep a quarter-turn later so that swapped channels show.
inline std::vector<int16_t> chirp(size_t frames, int rate, int channels, double amplitude = 0.5) {
    std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
    const double f0 = 200.0, f1 = std::min(4000.0, rate / 3.0);
    for (size_t i = 0; i < frames; ++i) {
        const double t = std::fmod(static_cast<double>(i) / rate, 1.0);
        const double phase = 2 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / 2);
        for (int ch = 0; ch < channels; ++ch) {
            const double v = amplitude * std::sin(phase + ch * std::numbers::pi / 2);
            pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)] = static_cast<int16_t>(std::lround(v * 32767));
        }
    }
    return pcm;
}

// SNR in dB of `copy` against `original` (both interleaved, same channel
// count) over `count` sample frames from `first`, when the copy lags by `lag`
// sample frames.
inline double snr_at_lag(const std::vector<int16_t>& original, const std::vector<int16_t>& copy, int channels,
                         size_t lag, size_t first, size_t count) {
    const size_t ch = static_cast<size_t>(channels);
    if (first + count > original.size() / ch || lag + first + count > copy.size() / ch) {
        return -std::numeric_limits<double>::infinity();
    }
    double signal = 0, noise = 0;
    for (size_t i = first * ch; i < (first + count) * ch; ++i) {
        const double a = original[i];
        const double b = copy[i + lag * ch];
        signal += a * a;
        noise += (a - b) * (a - b);
    }
    if (noise == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(signal / noise);
}

struct Match {
    size_t lag;
    double snr_db;
};

// The lag up to max_lag frames at which the copy matches best (found on a
// short window), and the SNR at that lag over everything both hold, less
// `skip` frames at each end.
inline Match best_match(const std::vector<int16_t>& original, const std::vector<int16_t>& copy, int channels,
                        size_t max_lag, size_t skip = 2048) {
    const size_t ch = static_cast<size_t>(channels);
    constexpr size_t kWindow = 4096;
    Match best{0, -std::numeric_limits<double>::infinity()};
    for (size_t lag = 0; lag <= max_lag; ++lag) {
        const double s = snr_at_lag(original, copy, channels, lag, skip, kWindow);
        if (s > best.snr_db) best = {lag, s};
    }
    const size_t frames = std::min(original.size() / ch, copy.size() / ch - std::min(copy.size() / ch, best.lag));
    if (frames <= 2 * skip) return {best.lag, -std::numeric_limits<double>::infinity()};
    best.snr_db = snr_at_lag(original, copy, channels, best.lag, skip, frames - 2 * skip);
    return best;
}

}  // namespace audio_test

#endif
