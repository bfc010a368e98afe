// From the payloader's log of numbered pictures and the output probe's
// readings of one window, how long pictures took to reach the screen and how
// many of them were shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One picture reaching the server's RTP payloader.
struct PayloaderStamp {
    uint64_t number;
    int64_t ns;  // CLOCK_MONOTONIC
};

// One output frame: when its last byte was read, and the picture number its
// window showed (-1: none readable).
struct ShownFrame {
    int64_t read_ns;
    int64_t number;
};

struct LatencySummary {
    size_t frames = 0;        // output frames read in the span
    size_t unreadable = 0;    // ... whose window showed no readable number
    size_t unmatched = 0;     // ... showing a number the payloader never logged before them
    size_t new_pictures = 0;  // ... showing a later picture than any before (the latencies)
    size_t repeats = 0;       // ... showing the newest picture shown again
    size_t regressions = 0;   // ... showing an earlier picture than one already shown
    size_t never_shown = 0;   // pictures between the first and last shown that no frame showed
    double seconds = 0;
    double new_per_second = 0;
    double min_ms = 0, median_ms = 0, p90_ms = 0, max_ms = 0;
};

// Frames are taken in reading order; those read in [from_ns, to_ns) are
// counted, the ones before only tell which pictures were already shown. A
// shown number (modulo `modulus`) is the picture of the latest stamp with
// that number logged before the frame was read.
LatencySummary summarise_latency(const std::vector<PayloaderStamp>& stamps, const std::vector<ShownFrame>& frames,
                                 uint64_t modulus, int64_t from_ns, int64_t to_ns);
