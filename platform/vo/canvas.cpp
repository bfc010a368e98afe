#include "vo/canvas.h"

#include <algorithm>
#include <cstring>

#include "rgn/overlays.h"

namespace mpi::vo {
namespace {

using core::ImageView;
using core::Yuv;

// Canvases kept: the frame being written out, those queued for the output
// and the latest frame may each still hold one.
constexpr size_t kMaxCanvases = 6;

bool same_rect(const RECT_S& a, const RECT_S& b) {
    return a.s32X == b.s32X && a.s32Y == b.s32Y && a.u32Width == b.u32Width && a.u32Height == b.u32Height;
}

bool overlap(const RECT_S& a, const RECT_S& b) {
    return a.s32X < b.s32X + int64_t(b.u32Width) && b.s32X < a.s32X + int64_t(a.u32Width) &&
           a.s32Y < b.s32Y + int64_t(b.u32Height) && b.s32Y < a.s32Y + int64_t(a.u32Height);
}

bool contains(const RECT_S& outer, const RECT_S& inner) {
    return outer.s32X <= inner.s32X && outer.s32Y <= inner.s32Y &&
           outer.s32X + int64_t(outer.u32Width) >= inner.s32X + int64_t(inner.u32Width) &&
           outer.s32Y + int64_t(outer.u32Height) >= inner.s32Y + int64_t(inner.u32Height);
}

template <class A>
bool same_places(const std::vector<A>& a, const std::vector<CanvasWindow>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].layer != b[i].layer || a[i].window != b[i].window || !same_rect(a[i].rect, b[i].rect)) return false;
    return true;
}

bool any_overlap(const std::vector<CanvasWindow>& windows) {
    for (size_t i = 0; i < windows.size(); ++i)
        for (size_t j = i + 1; j < windows.size(); ++j)
            if (overlap(windows[i].rect, windows[j].rect)) return true;
    return false;
}

// The part of the canvas under `r`.
ImageView part(const ImageView& canvas, const RECT_S& r) {
    ImageView v;
    v.width = r.u32Width;
    v.height = r.u32Height;
    const size_t x = size_t(r.s32X), y = size_t(r.s32Y);
    v.plane[0] = canvas.plane[0] + y * canvas.stride[0] + x;
    v.plane[1] = canvas.plane[1] + (y / 2) * canvas.stride[1] + x / 2;
    v.plane[2] = canvas.plane[2] + (y / 2) * canvas.stride[2] + x / 2;
    for (int i = 0; i < 3; ++i) v.stride[i] = canvas.stride[i];
    return v;
}

void copy_plane(const uint8_t* src, uint32_t src_stride, uint8_t* dst, uint32_t dst_stride, uint32_t width,
                uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(dst + size_t(y) * dst_stride, src + size_t(y) * src_stride, width);
}

// Draws a window's picture, scaled to the window, or the background where it has none.
void draw_window(ImageView& canvas, const CanvasWindow& w, Yuv background, core::Scaler& scaler) {
    ImageView dst = part(canvas, w.rect);
    if (!w.picture) {
        dst.fill(background);
        return;
    }
    const core::Picture& p = *w.picture;
    if (p.width != dst.width || p.height != dst.height) {
        scaler.scale(p, dst);
        return;
    }
    copy_plane(p.plane[0], p.stride[0], dst.plane[0], dst.stride[0], dst.width, dst.height);
    for (int i = 1; i < 3; ++i)
        copy_plane(p.plane[i], p.stride[i], dst.plane[i], dst.stride[i], dst.chroma_width(), dst.chroma_height());
}

// Paints the background colour where no window will be drawn: the rows
// between and beside the windows' rectangles (whose corners are even).
void fill_uncovered(ImageView& canvas, Yuv colour, const std::vector<CanvasWindow>& windows) {
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    const auto gap = [&](uint32_t y, uint32_t x0, uint32_t x1) {
        for (uint32_t row = y; row < std::min(y + 2, canvas.height); ++row)
            std::memset(canvas.plane[0] + size_t(row) * canvas.stride[0] + x0, colour.y, x1 - x0);
        const uint32_t c0 = x0 / 2, c1 = std::min((x1 + 1) / 2, canvas.chroma_width());
        std::memset(canvas.plane[1] + size_t(y / 2) * canvas.stride[1] + c0, colour.u, c1 - c0);
        std::memset(canvas.plane[2] + size_t(y / 2) * canvas.stride[2] + c0, colour.v, c1 - c0);
    };
    for (uint32_t y = 0; y < canvas.height; y += 2) {
        spans.clear();
        for (const CanvasWindow& w : windows) {
            const RECT_S& r = w.rect;
            if (int64_t(y) >= r.s32Y && int64_t(y) < int64_t(r.s32Y) + r.u32Height)
                spans.push_back({uint32_t(r.s32X), uint32_t(r.s32X) + r.u32Width});
        }
        std::sort(spans.begin(), spans.end());
        uint32_t x = 0;
        for (const auto& [x0, x1] : spans) {
            if (x0 > x) gap(y, x, x0);
            x = std::max(x, x1);
        }
        if (x < canvas.width) gap(y, x, canvas.width);
    }
}

rgn::WindowPlacement placement(const CanvasWindow& w) { return {w.layer, w.window, w.rect}; }

}  // namespace

// An expired watch never equals a live picture: the watch keeps the
// picture's control block, so no new picture can take its place.
bool Canvases::Shown::same_picture(const PictureRef& p) const {
    return !picture.owner_before(p) && !p.owner_before(picture);
}

Canvases::Canvas& Canvases::free_canvas(uint32_t width, uint32_t height) {
    for (Canvas& c : canvases_) {
        const ImageView& v = c.image.view();
        if (!c.image.shared() && v.width == width && v.height == height) return c;
    }
    if (canvases_.size() >= kMaxCanvases) {
        // All held (a slow reader of the frames): the oldest kept is replaced.
        canvases_.erase(canvases_.begin());
    }
    Canvas fresh;
    fresh.image = core::Image(width, height);
    canvases_.push_back(std::move(fresh));
    return canvases_.back();
}

void Canvases::draw_changed(ImageView& canvas, Yuv background, const std::vector<CanvasWindow>& windows,
                            const std::vector<size_t>& changed, const ScalerOf& scaler_of) {
    // Each window's scaler is found here, on one thread; the largest windows
    // are taken first, so that they do not finish last.
    std::vector<std::pair<const CanvasWindow*, core::Scaler*>> jobs;
    for (const size_t i : changed) jobs.push_back({&windows[i], &scaler_of(windows[i])});
    std::stable_sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) {
        return uint64_t(a.first->rect.u32Width) * a.first->rect.u32Height >
               uint64_t(b.first->rect.u32Width) * b.first->rect.u32Height;
    });
    const auto job = [&](size_t k) {
        const auto& [window, scaler] = jobs[k];
        // Each writes only its own window's rectangle of the canvas.
        ImageView target = canvas;
        draw_window(target, *window, background, *scaler);
        rgn::paint_overlays(target, {placement(*window)});
    };
    if (crew_ && jobs.size() > 1) {
        crew_->run(jobs.size(), job);
    } else {
        for (size_t k = 0; k < jobs.size(); ++k) job(k);
    }
}

PictureRef Canvases::draw(uint32_t width, uint32_t height, Yuv background, const std::vector<CanvasWindow>& windows,
                          const ScalerOf& scaler_of) {
    Canvas& c = free_canvas(width, height);
    ImageView& canvas = c.image.view();
    const uint64_t overlays = rgn::overlay_generation();
    const bool whole = !c.valid || c.overlays != overlays || c.background.y != background.y ||
                       c.background.u != background.u || c.background.v != background.v ||
                       !same_places(c.shown, windows) || any_overlap(windows);
    if (whole) {
        fill_uncovered(canvas, background, windows);
        std::vector<rgn::WindowPlacement> placements;
        for (size_t i = 0; i < windows.size(); ++i) {
            placements.push_back(placement(windows[i]));
            const bool hidden = std::any_of(windows.begin() + long(i) + 1, windows.end(), [&](const CanvasWindow& above) {
                return contains(above.rect, windows[i].rect);
            });
            if (!hidden) draw_window(canvas, windows[i], background, scaler_of(windows[i]));
        }
        rgn::paint_overlays(canvas, placements);
    } else {
        // The same windows in the same places, none over another: only the
        // windows whose picture changed are drawn again, with their overlays.
        std::vector<size_t> changed;
        for (size_t i = 0; i < windows.size(); ++i)
            if (!c.shown[i].same_picture(windows[i].picture)) changed.push_back(i);
        draw_changed(canvas, background, windows, changed, scaler_of);
    }
    c.valid = true;
    c.overlays = overlays;
    c.background = background;
    c.shown.clear();
    for (const CanvasWindow& w : windows) c.shown.push_back({w.layer, w.window, w.rect, w.picture});
    return c.image.share();
}

}  // namespace mpi::vo
