/*
 * Draws a region by first clipping it to its window and the canvas, then blending luma per pixel
 * and chroma per 2x2 block. Both passes find their pixels through the region's runs, so
 * index_runs() must have been called since the pixels last changed. The canvas is changed in
 * place, which makes the order of overlapping regions matter.
 */
#include "rgn/blend.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace mpi::rgn {
namespace {

constexpr HI_U16 kForegroundBit = 0x8000;

// Rounds to nearest: alpha 0 gives `under` unchanged and RGN_ALPHA_MAX gives `over`. A larger
// alpha would wrap the unsigned subtraction.
uint8_t mix(uint32_t alpha, uint8_t over, uint8_t under) {
    return static_cast<uint8_t>((alpha * over + (RGN_ALPHA_MAX - alpha) * under + RGN_ALPHA_MAX / 2) / RGN_ALPHA_MAX);
}

// The part of the canvas a region covers inside its window, and the alpha
// of each of its pixels there (0 outside).
struct Area {
    const Region& r;
    const OVERLAYEX_CHN_ATTR_S& a;
    // The canvas position of the region's pixel (0, 0); it can lie outside the clipped rectangle,
    // whose right and bottom edges are exclusive.
    int64_t ox, oy;
    int64_t left, top, right, bottom;

    uint32_t alpha_of(bool foreground) const { return foreground ? a.u32FgAlpha : a.u32BgAlpha; }
    // Sets *index only for a pixel inside the rectangle, so callers must test the alpha before
    // using it.
    uint32_t alpha_at(int64_t x, int64_t y, size_t* index) const {
        if (x < left || x >= right || y < top || y >= bottom) return 0;
        *index = size_t(y - oy) * r.width() + size_t(x - ox);
        return alpha_of(r.pixels[*index] & kForegroundBit);
    }
    // Calls visit(x0, x1, alpha) for each span of canvas row y whose alpha is not 0.
    template <class Visit>
    void spans(int64_t y, Visit&& visit) const {
        if (y < top || y >= bottom) return;
        const size_t row = size_t(y - oy);
        // row_runs has one entry more than there are rows, so row + 1 is valid for the last row
        // too.
        for (uint32_t k = r.row_runs[row]; k < r.row_runs[row + 1]; ++k) {
            const Run& run = r.runs[k];
            const uint32_t alpha = alpha_of(run.foreground);
            // Runs count from the region's left edge. With ox 10 and left 12, a run from 0 to 8
            // becomes canvas pixels 12 up to 18.
            const int64_t x0 = std::max(left, ox + run.begin), x1 = std::min(right, ox + run.end);
            if (alpha != 0 && x0 < x1) visit(x0, x1, alpha);
        }
    }
};

void blend_luma(core::ImageView& canvas, const Area& area) {
    for (int64_t y = area.top; y < area.bottom; ++y) {
        uint8_t* row = canvas.plane[0] + size_t(y) * canvas.stride[0];
        area.spans(y, [&](int64_t x0, int64_t x1, uint32_t alpha) {
            // Points at the colour of pixel x0, hence the index x - x0 below.
            const core::Yuv* colour = area.r.colour.data() + size_t(y - area.oy) * area.r.width() + size_t(x0 - area.ox);
            for (int64_t x = x0; x < x1; ++x) row[x] = mix(alpha, colour[x - x0].y, row[x]);
        });
    }
}

// Each chroma sample takes the mean of its luma pixels' blends: a sample
// whose pixels all have alpha 0 keeps its value, so only the others are visited.
void blend_chroma(core::ImageView& canvas, const Area& area) {
    // A span of pixels 3 to 5 (x0 3, x1 6) touches chroma columns 1 to 2.
    std::vector<std::pair<int64_t, int64_t>> columns;  // chroma columns [first, last]
    for (int64_t cy = area.top / 2; cy <= (area.bottom - 1) / 2; ++cy) {
        columns.clear();
        for (int64_t y = 2 * cy; y < 2 * cy + 2; ++y)
            area.spans(y, [&](int64_t x0, int64_t x1, uint32_t) { columns.push_back({x0 / 2, (x1 - 1) / 2}); });
        std::sort(columns.begin(), columns.end());
        uint8_t* u_row = canvas.plane[1] + size_t(cy) * canvas.stride[1];
        uint8_t* v_row = canvas.plane[2] + size_t(cy) * canvas.stride[2];
        // Spans of the two luma rows, or neighbouring runs, can share a column. Blending it twice
        // would mix the region into its own result, so after columns 0 to 1, a range of 1 to 2
        // starts at 2.
        int64_t next = 0;  // the first column not yet blended
        for (const auto& [first, last] : columns) {
            for (int64_t cx = std::max(first, next); cx <= last; ++cx) {
                uint32_t u_sum = 0, v_sum = 0, weight = 0;
                // At an odd canvas edge the block has fewer pixels, and `weight` counts only those
                // present.
                for (int64_t y = 2 * cy; y < 2 * cy + 2 && y < canvas.height; ++y) {
                    for (int64_t x = 2 * cx; x < 2 * cx + 2 && x < canvas.width; ++x) {
                        size_t i = 0;
                        const uint32_t alpha = area.alpha_at(x, y, &i);
                        const uint32_t keep = RGN_ALPHA_MAX - alpha;
                        // A pixel with alpha 0 adds the old sample at full weight. With one pixel
                        // of four opaque at 200 over an old value of 100, the result is (200 + 3 *
                        // 100) / 4 = 125.
                        u_sum += (alpha ? alpha * area.r.colour[i].u : 0) + keep * u_row[cx];
                        v_sum += (alpha ? alpha * area.r.colour[i].v : 0) + keep * v_row[cx];
                        weight += RGN_ALPHA_MAX;
                    }
                }
                u_row[cx] = static_cast<uint8_t>((u_sum + weight / 2) / weight);
                v_row[cx] = static_cast<uint8_t>((v_sum + weight / 2) / weight);
            }
            next = std::max(next, last + 1);
        }
    }
}

}  // namespace

// Splits each row into runs that cover it without gaps. A row of four pixels with foreground bits
// 1 1 0 0 gives the runs 0 to 2 and 2 to 4. Runs stop at the row's end even if the next row starts
// alike.
void index_runs(Region& r) {
    r.runs.clear();
    r.row_runs.clear();
    for (HI_U32 y = 0; y < r.height(); ++y) {
        r.row_runs.push_back(uint32_t(r.runs.size()));
        const HI_U16* row = r.pixels.data() + size_t(y) * r.width();
        for (uint32_t x = 0; x < r.width();) {
            const bool foreground = row[x] & kForegroundBit;
            uint32_t end = x + 1;
            while (end < r.width() && bool(row[end] & kForegroundBit) == foreground) ++end;
            r.runs.push_back({x, end, foreground});
            x = end;
        }
    }
    // Closes the last row, whose runs end where the list ends.
    r.row_runs.push_back(uint32_t(r.runs.size()));
}

void blend(core::ImageView& canvas, const Region& r, const OVERLAYEX_CHN_ATTR_S& a, int64_t ox, int64_t oy,
           const RECT_S& win) {
    // The sums are made in 64 bits, so a window or region far from the origin cannot overflow
    // them.
    const Area area{r,
                    a,
                    ox,
                    oy,
                    std::max<int64_t>({ox, win.s32X, 0}),
                    std::max<int64_t>({oy, win.s32Y, 0}),
                    std::min<int64_t>({ox + r.width(), int64_t(win.s32X) + win.u32Width, canvas.width}),
                    std::min<int64_t>({oy + r.height(), int64_t(win.s32Y) + win.u32Height, canvas.height})};
    // A region wholly outside its window or the canvas draws nothing.
    if (area.left >= area.right || area.top >= area.bottom) return;
    blend_luma(canvas, area);
    blend_chroma(canvas, area);
}

}  // namespace mpi::rgn
