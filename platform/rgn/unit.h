// The RGN unit's state: the overlay regions, their canvases and where they
// are attached.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "core/picture.h"
#include "hi_region.h"

namespace mpi::rgn {

struct Attachment {
    MPP_CHN_S chn;
    RGN_CHN_ATTR_S attr;
};

// Pixels side by side on one row of a region's canvas, alike in their
// foreground bit.
struct Run {
    uint32_t begin, end;  // [begin, end)
    bool foreground;
};

struct Region {
    RGN_ATTR_S attr{};
    std::vector<HI_U16> pixels;     // the canvas, ARGB1555, width x height
    std::vector<core::Yuv> colour;  // the canvas pixels as the output blends them
    std::vector<Run> runs;         // of each canvas row in turn, left to right, covering it
    std::vector<uint32_t> row_runs;  // per canvas row, its first run; then the number of runs
    HI_U32 bitmaps_set = 0;
    std::vector<Attachment> attachments;

    HI_U32 width() const { return attr.unAttr.stOverlayEx.stSize.u32Width; }
    HI_U32 height() const { return attr.unAttr.stOverlayEx.stSize.u32Height; }
};

struct Rgn {
    std::mutex lock;
    std::map<RGN_HANDLE, Region> regions;
    uint64_t generation = 0;  // counts the calls that may change what the overlays show
};

// Never destroyed: the compositor may outlive exit().
Rgn& unit();

}  // namespace mpi::rgn
