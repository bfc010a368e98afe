// Picture scaling, for the units that show or hand out pictures at another
// size than they were made at: our own scaler (resampler.h), and libswscale
// for the sizes it does not handle.
#pragma once

#include <cstdint>

#include "libav.h"
#include "picture.h"
#include "resampler.h"

namespace mpi::core {

// Keeps its filters and conversion context between calls, so scaling a
// stream of pictures of one size to one target size sets them up once.
class Scaler {
public:
    // Scales the whole of `src` into the whole of `dst`.
    void scale(const Picture& src, const ImageView& dst);
    // `src` at width x height: `src` itself when it already has that size.
    PictureRef scaled(const PictureRef& src, uint32_t width, uint32_t height);

private:
    Resampler own_;
    SwsPtr context_;
};

}  // namespace mpi::core
