// Test-side interface of the RGN unit: the live regions, their canvases and
// where they are attached, and their blending.
#pragma once

#include <optional>
#include <vector>

#include "../core/picture.h"
#include "../rgn/overlays.h"
#include "hi_region.h"

namespace mpi_test {

struct RgnAttachment {
    MPP_CHN_S chn;
    RGN_CHN_ATTR_S attr;
};

struct RgnRegion {
    RGN_HANDLE handle;
    RGN_ATTR_S attr;
    std::vector<HI_U16> pixels;  // the canvas, width x height ARGB1555 pixels
    HI_U32 bitmaps_set;          // how many bitmaps the region has received
    std::vector<RgnAttachment> attachments;
};

// The live regions, in handle order.
std::vector<RgnRegion> rgn_regions();
std::optional<RgnRegion> rgn_region(RGN_HANDLE handle);

// Blends the regions shown on the given windows into the canvas, as the
// output compositor does.
using mpi::core::ImageView;
using mpi::rgn::WindowPlacement;
void paint_overlays(ImageView& canvas, const std::vector<WindowPlacement>& windows);

}  // namespace mpi_test
