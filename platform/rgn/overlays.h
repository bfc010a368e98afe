// The overlay regions as the output compositor draws them.
#pragma once

#include <cstdint>
#include <vector>

#include "../core/picture.h"
#include "hi_video.h"

namespace mpi::rgn {

// Where one enabled output window lies on the composed picture.
struct WindowPlacement {
    int layer;
    int window;
    RECT_S rect;
};

// Changes whenever what the overlays show may have changed.
uint64_t overlay_generation();
// Blends the regions shown on the given windows into the canvas, each window's
// in layer order.
void paint_overlays(core::ImageView& canvas, const std::vector<WindowPlacement>& windows);

}  // namespace mpi::rgn
