// RGN unit: overlay regions, their attachment to output windows, display
// attributes and bitmaps, and their blending into the composed output picture.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "hi_vo.h"
#include "rgn/blend.h"
#include "rgn/overlays.h"
#include "rgn/unit.h"
#include "units.h"

using namespace mpi::core;

namespace mpi::rgn {
namespace {

// The 32-bit word of a caller's enum or boolean field, whatever value it holds.
template <class Field>
int64_t word(const Field& field) {
    static_assert(sizeof(Field) == sizeof(HI_U32));
    HI_U32 v;
    // Copied as raw bits because a caller's field may hold a value its enum does not name. The
    // result is unsigned: a field of -1 gives 4294967295, which fails the range checks.
    std::memcpy(&v, &field, sizeof v);
    return v;
}

Yuv argb1555_to_yuv(HI_U16 p) {
    // Repeats the top three bits below the five, so the full range is reached: 0 gives 0, 16 gives
    // 132 and 31 gives 255.
    auto expand = [](unsigned v5) { return static_cast<uint8_t>((v5 << 3) | (v5 >> 2)); };
    return rgb_to_yuv(expand((p >> 10) & 31), expand((p >> 5) & 31), expand(p & 31));
}

// Keeps the converted colour in step with the pixel, so blending need not convert. The runs are
// not updated; callers run index_runs() once all pixels are written.
void set_pixel(Region& r, size_t i, HI_U16 p) {
    r.pixels[i] = p;
    r.colour[i] = argb1555_to_yuv(p);
}

bool even_in_range(HI_U32 v) { return v >= RGN_OVERLAYEX_MIN_SIZE && v <= RGN_OVERLAYEX_MAX_SIZE && v % 2 == 0; }

// The type is checked first because it tells which member of the union may be read.
HI_S32 check_region_attr(const RGN_ATTR_S& a) {
    if (word(a.enType) != OVERLAYEX_RGN) return HI_ERR_RGN_NOT_SUPPORT;
    const OVERLAYEX_ATTR_S& o = a.unAttr.stOverlayEx;
    if (word(o.enPixelFmt) != PIXEL_FORMAT_ARGB_1555) return HI_ERR_RGN_NOT_SUPPORT;
    if (!even_in_range(o.stSize.u32Width) || !even_in_range(o.stSize.u32Height)) return HI_ERR_RGN_ILLEGAL_PARAM;
    if (o.u32CanvasNum < 1 || o.u32CanvasNum > RGN_MAX_CANVAS_NUM) return HI_ERR_RGN_ILLEGAL_PARAM;
    return HI_SUCCESS;
}

// For an output window, the device id holds the layer and the channel id the window, as
// paint_overlays() builds them.
HI_S32 check_window(const MPP_CHN_S& c) {
    if (c.enModId != HI_ID_VO) return HI_ERR_RGN_NOT_SUPPORT;
    if (c.s32DevId < 0 || c.s32DevId >= VO_MAX_LAYER_NUM || c.s32ChnId < 0 || c.s32ChnId >= VO_MAX_CHN_NUM)
        return HI_ERR_RGN_ILLEGAL_PARAM;
    return HI_SUCCESS;
}

// Blending relies on the alpha limits checked here: it subtracts each alpha from RGN_ALPHA_MAX in
// unsigned arithmetic. The attributes must also name the same type as the region.
HI_S32 check_chn_attr(const RGN_CHN_ATTR_S& a, const Region& r) {
    if (word(a.bShow) > 1 || word(a.enType) != r.attr.enType) return HI_ERR_RGN_ILLEGAL_PARAM;
    const OVERLAYEX_CHN_ATTR_S& o = a.unChnAttr.stOverlayExChn;
    if (o.stPoint.s32X < 0 || o.stPoint.s32Y < 0) return HI_ERR_RGN_ILLEGAL_PARAM;
    if (o.u32FgAlpha > RGN_ALPHA_MAX || o.u32BgAlpha > RGN_ALPHA_MAX) return HI_ERR_RGN_ILLEGAL_PARAM;
    if (o.u32Layer > RGN_OVERLAYEX_MAX_LAYER) return HI_ERR_RGN_ILLEGAL_PARAM;
    return HI_SUCCESS;
}

// The common first checks of every call on an existing region. Caller holds the lock.
HI_S32 find_region(RGN_HANDLE h, Region** out) {
    // `out` is set only on success. It points into the map, so it holds until the region is erased
    // and must not be used after the lock is released.
    if (!sys_running()) return HI_ERR_RGN_NOT_READY;
    if (h < 0 || h >= RGN_HANDLE_MAX) return HI_ERR_RGN_INVALID_CHNID;
    auto it = unit().regions.find(h);
    if (it == unit().regions.end()) return HI_ERR_RGN_UNEXIST;
    *out = &it->second;
    return HI_SUCCESS;
}

// The region's attachment to `chn`, or null (const or not, as the region).
template <class R>
auto find_attachment(R& r, const MPP_CHN_S& chn) -> decltype(&r.attachments[0]) {
    // The result points into the vector, so adding or removing an attachment may invalidate it.
    for (auto& a : r.attachments)
        if (same_chn(a.chn, chn)) return &a;
    return nullptr;
}

std::vector<int64_t> chn_attr_args(const RGN_CHN_ATTR_S* a) {
    // Seven values, as many as a real record gives, because set_on_chn() reads all seven by index.
    if (!a) return {-1, -1, -1, -1, -1, -1, -1};
    const OVERLAYEX_CHN_ATTR_S& o = a->unChnAttr.stOverlayExChn;
    return {word(a->bShow), word(a->enType), o.stPoint.s32X, o.stPoint.s32Y, o.u32FgAlpha, o.u32BgAlpha, o.u32Layer};
}

// A call that sets a region's attributes on one channel: traced with both
// records, checked for null pointers, and run on the region under the unit's
// lock as a change of what is shown.
template <class Apply>
HI_S32 set_on_chn(const char* name, RGN_HANDLE h, const MPP_CHN_S* chn, const RGN_CHN_ATTR_S* attr, Apply apply) {
    // Both argument lists are made before the null check, so a call with a null pointer is still
    // traced.
    const auto c = chn_args(chn);
    const auto a = chn_attr_args(attr);
    return gate(name, {h, c[0], c[1], c[2], a[0], a[1], a[2], a[3], a[4], a[5], a[6]}, [&]() -> HI_S32 {
        if (!chn || !attr) return HI_ERR_RGN_NULL_PTR;
        std::lock_guard<std::mutex> l(unit().lock);
        // Raised before the region is looked up, so a failed call raises it too. That may cause a
        // needless redraw but cannot hide a change.
        ++unit().generation;
        Region* r;
        if (HI_S32 e = find_region(h, &r)) return e;
        return apply(*r, *chn, *attr);
    });
}

}  // namespace

Rgn& unit() { return core::lasting<Rgn>(); }

uint64_t overlay_generation() {
    std::lock_guard<std::mutex> l(unit().lock);
    return unit().generation;
}

// Holds the lock throughout, because `shown` keeps pointers to regions and attachments that
// another call could otherwise remove.
void paint_overlays(ImageView& canvas, const std::vector<WindowPlacement>& windows) {
    std::lock_guard<std::mutex> l(unit().lock);
    for (const WindowPlacement& w : windows) {
        const MPP_CHN_S chn{HI_ID_VO, w.layer, w.window};
        struct Shown {
            HI_U32 layer;
            const Region* region;
            const OVERLAYEX_CHN_ATTR_S* attr;
        };
        std::vector<Shown> shown;  // in handle order
        for (auto& [handle, region] : unit().regions) {
            const Attachment* a = find_attachment(region, chn);
            if (a && a->attr.bShow)
                shown.push_back({a->attr.unChnAttr.stOverlayExChn.u32Layer, &region, &a->attr.unChnAttr.stOverlayExChn});
        }
        // Lower layers are drawn first and so end up underneath. The stable sort keeps handle
        // order within a layer: handles 3 and 7 on layer 1 and handle 5 on layer 0 are drawn as 5,
        // 3, 7.
        std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) { return a.layer < b.layer; });
        // A region's point is relative to its window: a window at x 960 and a point at x 16 place
        // it at 976. Passing the window's rectangle cuts off what reaches past it.
        for (const Shown& s : shown)
            blend(canvas, *s.region, *s.attr, int64_t(w.rect.s32X) + s.attr->stPoint.s32X,
                  int64_t(w.rect.s32Y) + s.attr->stPoint.s32Y, w.rect);
    }
}

const core::UnitDescriptor descriptor{
    .name = "RGN",
    .module = HI_ID_RGN,
    .exit_order = 50,
    .shut_down = [] {
        std::lock_guard<std::mutex> l(unit().lock);
        // Counts on rather than restarting, so a reader holding an earlier value sees that the
        // overlays have gone.
        ++unit().generation;
        unit().regions.clear();
    },
};

}  // namespace mpi::rgn

using namespace mpi::rgn;

extern "C" {

HI_S32 HI_MPI_RGN_Create(RGN_HANDLE h, const RGN_ATTR_S* attr) {
    // A null record is replaced by a zeroed one so that the trace arguments can be read before the
    // null check inside the gate.
    const OVERLAYEX_ATTR_S o = attr ? attr->unAttr.stOverlayEx : OVERLAYEX_ATTR_S{};
    return gate("HI_MPI_RGN_Create",
                {h, attr ? word(attr->enType) : -1, word(o.enPixelFmt), o.u32BgColor, o.stSize.u32Width, o.stSize.u32Height,
                 o.u32CanvasNum},
                [&]() -> HI_S32 {
                    if (!attr) return HI_ERR_RGN_NULL_PTR;
                    if (!sys_running()) return HI_ERR_RGN_NOT_READY;
                    if (h < 0 || h >= RGN_HANDLE_MAX) return HI_ERR_RGN_INVALID_CHNID;
                    // These checks need only the caller's record, so they run before the lock is
                    // taken.
                    if (HI_S32 r = check_region_attr(*attr)) return r;
                    std::lock_guard<std::mutex> l(unit().lock);
                    ++unit().generation;
                    // Must come before the [] below, which would hand back the existing region to
                    // be overwritten.
                    if (unit().regions.count(h)) return HI_ERR_RGN_EXIST;
                    Region& r = unit().regions[h];
                    r.attr = *attr;
                    // The canvas size is fixed here; SetBitMap later writes within it and does not
                    // resize.
                    const size_t n = size_t(r.width()) * r.height();
                    r.pixels.resize(n);
                    r.colour.resize(n);
                    // The canvas starts filled with the background colour's low 16 bits. Their top
                    // bit decides whether it is drawn with the foreground or the background alpha.
                    for (size_t i = 0; i < n; ++i) set_pixel(r, i, static_cast<HI_U16>(o.u32BgColor));
                    // A region can be attached and painted as soon as the lock is released, so its
                    // runs must be ready by then.
                    index_runs(r);
                    return HI_SUCCESS;
                });
}

HI_S32 HI_MPI_RGN_Destroy(RGN_HANDLE h) {
    return gate("HI_MPI_RGN_Destroy", {h}, [&]() -> HI_S32 {
        std::lock_guard<std::mutex> l(unit().lock);
        ++unit().generation;
        Region* r;
        if (HI_S32 e = find_region(h, &r)) return e;
        // Erasing under the lock keeps paint_overlays() from drawing a region that is half gone.
        unit().regions.erase(h);  // its attachments go with it
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_RGN_GetAttr(RGN_HANDLE h, RGN_ATTR_S* attr) {
    return gate("HI_MPI_RGN_GetAttr", {h}, [&]() -> HI_S32 {
        if (!attr) return HI_ERR_RGN_NULL_PTR;
        // Reading changes nothing shown, so the generation stays as it is.
        std::lock_guard<std::mutex> l(unit().lock);
        Region* r;
        if (HI_S32 e = find_region(h, &r)) return e;
        *attr = r->attr;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_RGN_SetBitMap(RGN_HANDLE h, const BITMAP_S* bmp) {
    return gate("HI_MPI_RGN_SetBitMap",
                {h, bmp ? word(bmp->enPixelFormat) : -1, bmp ? bmp->u32Width : 0, bmp ? bmp->u32Height : 0},
                [&]() -> HI_S32 {
                    if (!bmp || !bmp->pData) return HI_ERR_RGN_NULL_PTR;
                    std::lock_guard<std::mutex> l(unit().lock);
                    ++unit().generation;
                    Region* r;
                    if (HI_S32 e = find_region(h, &r)) return e;
                    // Creation accepts only ARGB1555, so a matching format means `pData` can be
                    // read as 16-bit pixels.
                    if (word(bmp->enPixelFormat) != r->attr.unAttr.stOverlayEx.enPixelFmt) return HI_ERR_RGN_ILLEGAL_PARAM;
                    // A bitmap larger than the canvas is refused, not cropped; a smaller one is
                    // accepted.
                    if (bmp->u32Width == 0 || bmp->u32Height == 0 || bmp->u32Width > r->width() ||
                        bmp->u32Height > r->height())
                        return HI_ERR_RGN_ILLEGAL_PARAM;
                    // The bitmap lands at the canvas's top-left; the rest shows the background.
                    const auto* src = static_cast<const HI_U16*>(bmp->pData);
                    const HI_U16 background = static_cast<HI_U16>(r->attr.unAttr.stOverlayEx.u32BgColor);
                    // Rewrites the whole canvas, so nothing of an earlier, larger bitmap remains
                    // around a smaller one.
                    for (HI_U32 y = 0; y < r->height(); ++y) {
                        for (HI_U32 x = 0; x < r->width(); ++x) {
                            // The source rows are packed at the bitmap's own width. With a canvas
                            // 4 wide and a bitmap 2 wide, canvas pixel (1, 1) is index 5 and takes
                            // source pixel 3.
                            const bool inside = x < bmp->u32Width && y < bmp->u32Height;
                            set_pixel(*r, size_t(y) * r->width() + x,
                                      inside ? src[size_t(y) * bmp->u32Width + x] : background);
                        }
                    }
                    // The new pixels may have different foreground bits, and blending with the old
                    // runs would use the wrong alphas.
                    index_runs(*r);
                    ++r->bitmaps_set;
                    return HI_SUCCESS;
                });
}

HI_S32 HI_MPI_RGN_AttachToChn(RGN_HANDLE h, const MPP_CHN_S* chn, const RGN_CHN_ATTR_S* attr) {
    return set_on_chn("HI_MPI_RGN_AttachToChn", h, chn, attr,
                      [](Region& r, const MPP_CHN_S& c, const RGN_CHN_ATTR_S& a) -> HI_S32 {
                          if (HI_S32 e = check_window(c)) return e;
                          if (HI_S32 e = check_chn_attr(a, r)) return e;
                          // One attachment per window: a second attach fails and keeps the first
                          // one's attributes. The same region may be attached to other windows.
                          if (find_attachment(r, c)) return HI_ERR_RGN_EXIST;
                          r.attachments.push_back({c, a});
                          return HI_SUCCESS;
                      });
}

HI_S32 HI_MPI_RGN_DetachFromChn(RGN_HANDLE h, const MPP_CHN_S* chn) {
    auto c = chn_args(chn);
    return gate("HI_MPI_RGN_DetachFromChn", {h, c[0], c[1], c[2]}, [&]() -> HI_S32 {
        if (!chn) return HI_ERR_RGN_NULL_PTR;
        std::lock_guard<std::mutex> l(unit().lock);
        ++unit().generation;
        Region* r;
        if (HI_S32 e = find_region(h, &r)) return e;
        // Searches directly, since find_attachment() gives a pointer and erase() needs an
        // iterator.
        auto it = std::find_if(r->attachments.begin(), r->attachments.end(),
                               [&](const Attachment& a) { return same_chn(a.chn, *chn); });
        if (it == r->attachments.end()) return HI_ERR_RGN_UNEXIST;
        // The region itself stays, with its pixels, and can be attached again.
        r->attachments.erase(it);
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_RGN_SetDisplayAttr(RGN_HANDLE h, const MPP_CHN_S* chn, const RGN_CHN_ATTR_S* attr) {
    return set_on_chn("HI_MPI_RGN_SetDisplayAttr", h, chn, attr,
                      [](Region& r, const MPP_CHN_S& c, const RGN_CHN_ATTR_S& a) -> HI_S32 {
                          // Looked up before the attributes are checked, so a window without the
                          // region gives UNEXIST even if they are bad. check_window() is not
                          // needed: an invalid window cannot have been attached.
                          Attachment* at = find_attachment(r, c);
                          if (!at) return HI_ERR_RGN_UNEXIST;
                          if (HI_S32 e = check_chn_attr(a, r)) return e;
                          // Replaces the whole record, so callers that want to change one field
                          // should start from what GetDisplayAttr returns.
                          at->attr = a;
                          return HI_SUCCESS;
                      });
}

HI_S32 HI_MPI_RGN_GetDisplayAttr(RGN_HANDLE h, const MPP_CHN_S* chn, RGN_CHN_ATTR_S* attr) {
    auto c = chn_args(chn);
    return gate("HI_MPI_RGN_GetDisplayAttr", {h, c[0], c[1], c[2]}, [&]() -> HI_S32 {
        if (!chn || !attr) return HI_ERR_RGN_NULL_PTR;
        std::lock_guard<std::mutex> l(unit().lock);
        Region* r;
        if (HI_S32 e = find_region(h, &r)) return e;
        // Finds hidden attachments as well; `bShow` matters only when painting.
        const Attachment* at = find_attachment(*r, *chn);
        if (!at) return HI_ERR_RGN_UNEXIST;
        *attr = at->attr;
        return HI_SUCCESS;
    });
}

}  // extern "C"
