// Blending one overlay region into the composed picture. Only the pixels
// whose alpha is not 0 are visited, found from the region's runs of pixels
// alike in their foreground bit: a title's see-through background costs
// nothing to blend.
#pragma once

#include <cstdint>

#include "rgn/unit.h"

namespace mpi::rgn {

// Remakes the region's runs from its pixels.
void index_runs(Region& r);

// Draws the region with its top-left corner at (ox, oy) of the canvas, only
// inside the window `win`.
void blend(core::ImageView& canvas, const Region& r, const OVERLAYEX_CHN_ATTR_S& a, int64_t ox, int64_t oy,
           const RECT_S& win);

}  // namespace mpi::rgn
