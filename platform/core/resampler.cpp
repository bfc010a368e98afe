#include "resampler.h"

#include <algorithm>

namespace mpi::core {

bool Resampler::plan(uint32_t src_w, uint32_t src_h, uint32_t dst_w, uint32_t dst_h) {
    const uint32_t sizes[4] = {src_w, src_h, dst_w, dst_h};
    if (std::equal(sizes, sizes + 4, planned_)) return usable_;
    std::copy(sizes, sizes + 4, planned_);
    const auto half = [](uint32_t v) { return (v + 1) / 2; };
    AxisFilter lw = make_axis_filter(src_w, dst_w, Shrink::average);
    AxisFilter cw = make_axis_filter(half(src_w), half(dst_w), Shrink::average);
    AxisFilter lh = make_axis_filter(src_h, dst_h, Shrink::sample);
    AxisFilter ch = make_axis_filter(half(src_h), half(dst_h), Shrink::sample);
    usable_ = lw.outputs() && lh.outputs() && cw.outputs() && ch.outputs();
    if (!usable_) return false;
    luma_ = {std::move(lh), RowFilter(std::move(lw), simd_)};
    chroma_ = {std::move(ch), RowFilter(std::move(cw), simd_)};
    row_.assign(size_t(src_w) + RowFilter::kReadPast, 0);
    return true;
}

void Resampler::scale_plane(const uint8_t* src, uint32_t src_stride, uint32_t src_w, uint32_t src_h, uint8_t* dst,
                            uint32_t dst_stride, const PlanePlan& plan) {
    const AxisFilter& columns = plan.columns;
    const auto row = [&](uint32_t y) { return src + size_t(y) * src_stride; };
    const uint8_t* rows[kMaxTaps];
    for (uint32_t y = 0; y < columns.outputs(); ++y) {
        uint8_t* out = dst + size_t(y) * dst_stride;
        // The rows the next output row blends, far from this one's (a picture
        // shrunk several times), are fetched ahead: the processor only
        // foresees reads that follow on from each other. The first of them is
        // fetched bit by bit as this row is filtered (when the row filter
        // reads the source in place), so that its reading overlaps the work.
        const uint8_t* ahead[kMaxTaps];
        uint32_t n_ahead = 0;
        if (y + 1 < columns.outputs() && columns.first[y + 1] > columns.first[y] + 2) {
            const int16_t* w = columns.weights_of(y + 1);
            for (uint32_t t = 0; t < columns.taps && columns.first[y + 1] + t < src_h; ++t)
                if (w[t] != 0) ahead[n_ahead++] = row(columns.first[y + 1] + t);
        }
        // One whole source row with another after it is filtered in place:
        // what the row filter reads past its end lies in the next row.
        const bool in_place = columns.weights_of(y)[0] == kWeightOne && columns.first[y] + 1 < src_h &&
                              src_w >= RowFilter::kReadPast;
        for (uint32_t k = in_place ? 1 : 0; k < n_ahead; ++k)
            for (uint32_t x = 0; x < src_w; x += 64) __builtin_prefetch(ahead[k] + x);
        if (in_place) {
            plan.rows.run(row(columns.first[y]), out, n_ahead ? ahead[0] : nullptr);
            continue;
        }
        for (uint32_t t = 0; t < columns.taps; ++t)  // taps past the last row weigh 0
            rows[t] = row(std::min(columns.first[y] + t, src_h - 1));
        blend_rows(rows, columns.weights_of(y), columns.taps, src_w, row_.data(), simd_);
        plan.rows.run(row_.data(), out);
    }
}

bool Resampler::scale(const Picture& src, const ImageView& dst) {
    if (!plan(src.width, src.height, dst.width, dst.height)) return false;
    scale_plane(src.plane[0], src.stride[0], src.width, src.height, dst.plane[0], dst.stride[0], luma_);
    const uint32_t cw = (src.width + 1) / 2, ch = (src.height + 1) / 2;
    for (int p = 1; p < 3; ++p) scale_plane(src.plane[p], src.stride[p], cw, ch, dst.plane[p], dst.stride[p], chroma_);
    return true;
}

}  // namespace mpi::core
