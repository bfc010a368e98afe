// The glass-to-glass summary: pictures matched to their payloader times,
// latencies of the pictures shown for the first time, and what was not shown.
#include "latency_stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds summarise_latency hand-written payloader stamps and shown frames, and compares the counts
// and latencies it returns. Inputs are in nanoseconds, written as milliseconds times this factor,
// while the summary's latencies are in milliseconds. A table covers the ways a frame can be
// classed, and a separate test covers percentiles and the rate.
constexpr int64_t kMs = 1000000;
// Stamps keep counting past this value while frames show the number modulo it: stamp 65536 matches
// a frame showing 0.
constexpr uint64_t kModulus = 65536;

// Pictures first..first+count-1 reach the payloader one every 33 ms from t=0.
std::vector<PayloaderStamp> sent(uint64_t first, int count) {
    std::vector<PayloaderStamp> s;
    for (int i = 0; i < count; ++i) s.push_back({first + uint64_t(i), i * 33 * kMs});
    return s;
}

// Fields left out of `want` keep their defaults and are still compared, except the span and the
// rate, which the table test does not check.
struct Case {
    const char* what;
    std::vector<PayloaderStamp> stamps;
    std::vector<ShownFrame> frames;
    int64_t from_ms, to_ms;
    LatencySummary want;  // the counts and latencies checked
};

TEST(LatencyStats, Summaries) {
    // In the second case pictures leave at 0, 33, 66, 99 and 132 ms. Frames at 40, 100 and 150 ms
    // show 0, 2 and 4 for the first time, giving 40, 34 and 18 ms. The second 0 is a repeat, the
    // late 1 a regression without a latency, and only 3 is never shown.
    const Case cases[] = {
        {"every picture shown 10 ms after it was sent",
         sent(0, 4),
         {{10 * kMs, 0}, {43 * kMs, 1}, {76 * kMs, 2}, {109 * kMs, 3}},
         0, 1000,
         {.frames = 4, .new_pictures = 4, .min_ms = 10, .median_ms = 10, .p90_ms = 10, .max_ms = 10}},
        {"a repeat, a skipped picture and a step back",
         sent(0, 5),
         {{40 * kMs, 0}, {50 * kMs, 0}, {100 * kMs, 2}, {110 * kMs, 1}, {150 * kMs, 4}},
         0, 1000,
         {.frames = 5, .new_pictures = 3, .repeats = 1, .regressions = 1, .never_shown = 1, .min_ms = 18,
          .median_ms = 34, .p90_ms = 40, .max_ms = 40}},
        {"unreadable frames and numbers never sent",
         sent(0, 2),
         {{5 * kMs, -1}, {10 * kMs, 0}, {20 * kMs, 7}, {40 * kMs, 1}},
         0, 1000,
         {.frames = 4, .unreadable = 1, .unmatched = 1, .new_pictures = 2, .min_ms = 7, .median_ms = 7, .p90_ms = 10,
          .max_ms = 10}},
        {"shown numbers wrap at the modulus",
         sent(kModulus - 2, 4),
         {{1 * kMs, int64_t(kModulus - 2)}, {34 * kMs, int64_t(kModulus - 1)}, {67 * kMs, 0}, {100 * kMs, 1}},
         0, 1000,
         {.frames = 4, .new_pictures = 4, .min_ms = 1, .median_ms = 1, .p90_ms = 1, .max_ms = 1}},
        {"a picture logged twice is matched to its latest time before the frame",
         {{5, 0}, {5, 20 * kMs}, {6, 40 * kMs}},
         {{30 * kMs, 5}, {45 * kMs, 6}},
         0, 1000,
         {.frames = 2, .new_pictures = 2, .min_ms = 5, .median_ms = 5, .p90_ms = 10, .max_ms = 10}},
        {"frames before the span only tell what was shown already",
         sent(0, 3),
         {{10 * kMs, 0}, {40 * kMs, 1}, {60 * kMs, 1}, {80 * kMs, 2}},
         50, 1000,
         {.frames = 2, .new_pictures = 1, .repeats = 1, .min_ms = 14, .median_ms = 14, .p90_ms = 14, .max_ms = 14}},
    };
    for (const Case& c : cases) {
        const LatencySummary s = summarise_latency(c.stamps, c.frames, kModulus, c.from_ms * kMs, c.to_ms * kMs);
        // Names the case in a failure, which would otherwise give only the line shared by all
        // cases.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.frames, c.want.frames);
        EXPECT_EQ(s.unreadable, c.want.unreadable);
        EXPECT_EQ(s.unmatched, c.want.unmatched);
        EXPECT_EQ(s.new_pictures, c.want.new_pictures);
        EXPECT_EQ(s.repeats, c.want.repeats);
        EXPECT_EQ(s.regressions, c.want.regressions);
        EXPECT_EQ(s.never_shown, c.want.never_shown);
        EXPECT_DOUBLE_EQ(s.min_ms, c.want.min_ms);
        EXPECT_DOUBLE_EQ(s.median_ms, c.want.median_ms);
        EXPECT_DOUBLE_EQ(s.p90_ms, c.want.p90_ms);
        EXPECT_DOUBLE_EQ(s.max_ms, c.want.max_ms);
    }
}

TEST(LatencyStats, PercentilesAndRateOverTheSpan) {
    // Ten pictures shown with latencies of 1 to 10 ms over a span of 2 s.
    std::vector<PayloaderStamp> stamps;
    std::vector<ShownFrame> frames;
    for (int i = 0; i < 10; ++i) {
        stamps.push_back({uint64_t(i), i * 100 * kMs});
        // Picture i is shown i + 1 ms after its stamp: the last is sent at 900 ms and shown at
        // 910.
        frames.push_back({i * 100 * kMs + (i + 1) * kMs, i});
    }
    const LatencySummary s = summarise_latency(stamps, frames, kModulus, 0, 2000 * kMs);
    // Percentiles are values that occurred, not interpolated ones: of ten sorted latencies the
    // median is the fifth, not 5.5, and the 90th percentile is the ninth.
    EXPECT_DOUBLE_EQ(s.median_ms, 5);
    EXPECT_DOUBLE_EQ(s.p90_ms, 9);
    EXPECT_DOUBLE_EQ(s.seconds, 2);
    // Ten new pictures over the whole 2 s span, although the last appears at 910 ms.
    EXPECT_DOUBLE_EQ(s.new_per_second, 5);
}

}  // namespace
