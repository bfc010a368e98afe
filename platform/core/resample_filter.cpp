#include "resample_filter.h"

#include <algorithm>
#include <cmath>

namespace mpi::core {
namespace {

// Real weights summing to 1, rounded so that they sum to kWeightOne exactly:
// what rounding leaves over goes to the largest.
std::vector<int> quantised(const std::vector<double>& w) {
    std::vector<int> q(w.size());
    int sum = 0;
    for (size_t i = 0; i < w.size(); ++i) sum += q[i] = int(std::lround(w[i] * kWeightOne));
    q[size_t(std::max_element(w.begin(), w.end()) - w.begin())] += kWeightOne - sum;
    return q;
}

// Output pixel `out` sampled between the two source pixels nearest its centre.
void bilinear(uint32_t src, double ratio, uint32_t out, uint32_t* first, std::vector<double>* w) {
    const double centre = std::clamp((out + 0.5) * ratio - 0.5, 0.0, double(src - 1));
    uint32_t p = std::min(uint32_t(centre), src > 1 ? src - 2 : 0);
    const double frac = src > 1 ? centre - p : 0.0;
    *first = p;
    *w = {1.0 - frac, frac};
}

// Output pixel `out` as the average of the source under its area.
void area(uint32_t src, double ratio, uint32_t out, uint32_t* first, std::vector<double>* w) {
    const double begin = out * ratio, end = std::min((out + 1) * ratio, double(src));
    const uint32_t p0 = uint32_t(begin), p1 = std::min(src, uint32_t(std::ceil(end)));
    *first = p0;
    w->clear();
    for (uint32_t p = p0; p < p1; ++p) w->push_back((std::min(end, p + 1.0) - std::max(begin, double(p))) / ratio);
}

}  // namespace

AxisFilter make_axis_filter(uint32_t src, uint32_t dst, Shrink shrink) {
    AxisFilter f;
    if (src == 0 || dst == 0) return f;
    const double ratio = double(src) / dst;
    const auto sample = ratio <= 2.0 || shrink == Shrink::sample ? bilinear : area;
    std::vector<uint32_t> first(dst);
    std::vector<std::vector<int>> weights(dst);
    std::vector<double> w;
    uint32_t taps = 1;
    for (uint32_t out = 0; out < dst; ++out) {
        sample(src, ratio, out, &first[out], &w);
        std::vector<int> q = quantised(w);
        // Taps that round to nothing are left out at both ends.
        while (q.size() > 1 && q.back() == 0) q.pop_back();
        while (q.size() > 1 && q.front() == 0) {
            q.erase(q.begin());
            ++first[out];
        }
        if (q.size() > kMaxTaps) return AxisFilter{};
        taps = std::max(taps, uint32_t(q.size()));
        weights[out] = std::move(q);
    }
    f.taps = taps;
    f.first = std::move(first);
    f.weights.assign(size_t(dst) * taps, 0);
    for (uint32_t out = 0; out < dst; ++out)
        std::copy(weights[out].begin(), weights[out].end(), f.weights.begin() + std::ptrdiff_t(out) * taps);
    return f;
}

}  // namespace mpi::core
