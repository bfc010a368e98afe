// Our own scaler of YUV 4:2:0 pictures: each plane is filtered first down
// its columns (source rows blended into one row), then along that row, with
// the filters of resample_filter.h. Scaling costs mostly the reading of the
// source from memory, so the columns are sampled bilinearly: an output row
// reads only the one or two source rows nearest it. Along a row, where every
// byte is read anyway, a picture that shrinks by more than half is averaged.
#pragma once

#include <cstdint>
#include <vector>

#include "picture.h"
#include "resample_filter.h"
#include "resample_rows.h"

namespace mpi::core {

class Resampler {
public:
    explicit Resampler(Simd simd = resample_simd()) : simd_(simd) {}

    // Scales the whole of `src` into the whole of `dst`; false, with nothing
    // drawn, for sizes whose filters would need more taps than it has.
    bool scale(const Picture& src, const ImageView& dst);

private:
    struct PlanePlan {
        AxisFilter columns;
        RowFilter rows;
    };
    bool plan(uint32_t src_w, uint32_t src_h, uint32_t dst_w, uint32_t dst_h);
    void scale_plane(const uint8_t* src, uint32_t src_stride, uint32_t src_w, uint32_t src_h, uint8_t* dst,
                     uint32_t dst_stride, const PlanePlan& plan);

    const Simd simd_;
    uint32_t planned_[4] = {};  // the sizes planned for
    bool usable_ = false;       // for those sizes
    PlanePlan luma_, chroma_;
    std::vector<uint8_t> row_;  // one blended source row, and what the row filter may read past it
};

}  // namespace mpi::core
