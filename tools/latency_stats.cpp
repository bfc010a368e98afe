/*
 * Matches the number read from each output frame to a stamped picture, then classes the frame as
 * new, repeat or regression against the newest picture so far. Frames outside the span still move
 * that newest picture on but add nothing to the totals. The sorted latencies of the new pictures
 * then give the percentiles.
 */
#include "latency_stats.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// The value at fraction q of the sorted values, by nearest rank.
double rank(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    // Adding 0.999999 before truncating rounds a fractional rank up: 5 values at q = 0.5 give
    // 3.499999, so rank 3, the middle value.
    size_t i = size_t(q * double(sorted.size()) + 0.999999);
    i = std::clamp<size_t>(i, 1, sorted.size());
    return sorted[i - 1];
}

}  // namespace

LatencySummary summarise_latency(const std::vector<PayloaderStamp>& stamps, const std::vector<ShownFrame>& frames,
                                 uint64_t modulus, int64_t from_ns, int64_t to_ns) {
    // The stamps of each shown value, in time order.
    std::map<uint64_t, std::vector<PayloaderStamp>> by_value;
    for (const PayloaderStamp& s : stamps) by_value[s.number % modulus].push_back(s);
    for (auto& [value, list] : by_value)
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.ns < b.ns; });

    LatencySummary out;
    std::vector<double> latencies;
    std::set<uint64_t> shown;
    bool any = false;
    uint64_t newest = 0;
    for (const ShownFrame& f : frames) {
        const bool counted = f.read_ns >= from_ns && f.read_ns < to_ns;
        out.frames += counted;
        if (f.number < 0) {
            out.unreadable += counted;
            continue;
        }
        // Pictures `modulus` apart share one list. It is in time order, so the last stamp not
        // later than the read wins: with modulus 100, a 5 read after the stamps of pictures 5 and
        // 105 is taken as 105.
        const auto it = by_value.find(uint64_t(f.number) % modulus);
        const PayloaderStamp* stamp = nullptr;
        if (it != by_value.end())
            for (const PayloaderStamp& s : it->second)
                if (s.ns <= f.read_ns) stamp = &s;
        if (stamp == nullptr) {
            out.unmatched += counted;
            continue;
        }
        const uint64_t picture = stamp->number;
        if (counted) shown.insert(picture);
        if (!any || picture > newest) {
            // A picture first seen before the span has already set `newest`, so inside the span it
            // is a repeat and yields no latency.
            if (counted) {
                ++out.new_pictures;
                latencies.push_back(double(f.read_ns - stamp->ns) / 1e6);
            }
            newest = picture;
            any = true;
        } else if (picture == newest) {
            out.repeats += counted;
        } else {
            out.regressions += counted;
        }
    }
    if (!shown.empty()) {
        // A set, so a picture stamped twice counts once.
        std::set<uint64_t> sent;
        for (const PayloaderStamp& s : stamps)
            if (s.number >= *shown.begin() && s.number <= *shown.rbegin()) sent.insert(s.number);
        for (uint64_t n : sent) out.never_shown += !shown.count(n);
    }
    std::sort(latencies.begin(), latencies.end());
    out.seconds = double(to_ns - from_ns) / 1e9;
    out.new_per_second = out.seconds > 0 ? double(out.new_pictures) / out.seconds : 0;
    if (!latencies.empty()) {
        out.min_ms = latencies.front();
        out.max_ms = latencies.back();
        out.median_ms = rank(latencies, 0.5);
        out.p90_ms = rank(latencies, 0.9);
    }
    return out;
}
