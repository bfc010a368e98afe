// The memory that compositions are drawn into, each kept with what it shows,
// so that a later composition into the same memory draws only what changed:
// the windows whose picture is new since, each with its overlays. Nothing
// else is scaled or copied, and a picture hidden under another window is
// never drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/picture.h"
#include "core/scaler.h"
#include "hi_video.h"
#include "vo/draw_crew.h"

namespace mpi::vo {

using core::PictureRef;

// One enabled window as the compositor draws it.
struct CanvasWindow {
    int layer;
    int window;
    RECT_S rect;         // on the composed picture, corners even
    PictureRef picture;  // null: the window shows the background
};

class Canvases {
public:
    using ScalerOf = std::function<core::Scaler&(const CanvasWindow&)>;

    // The composition of `windows` (in drawing order, later ones on top)
    // over `background`, in memory that no earlier composition still holds.
    PictureRef draw(uint32_t width, uint32_t height, core::Yuv background, const std::vector<CanvasWindow>& windows,
                    const ScalerOf& scaler_of);
    void clear() { canvases_.clear(); }
    // Helpers that draw changed windows beside the caller of draw(); null:
    // the caller draws them all.
    void set_crew(DrawCrew* crew) { crew_ = crew; }

private:
    // A window as a canvas shows it. The picture is only watched, so that
    // a canvas keeps no decoder's picture alive.
    struct Shown {
        int layer;
        int window;
        RECT_S rect;
        std::weak_ptr<const core::Picture> picture;
        bool same_picture(const PictureRef& p) const;
    };
    struct Canvas {
        core::Image image;
        bool valid = false;  // false: what it shows is unknown
        core::Yuv background{};
        uint64_t overlays = 0;  // overlay_generation() when drawn
        std::vector<Shown> shown;
    };
    Canvas& free_canvas(uint32_t width, uint32_t height);
    // Draws the windows `changed` (indices into `windows`), which overlap
    // neither each other nor any other window, each with its overlays.
    void draw_changed(core::ImageView& canvas, core::Yuv background, const std::vector<CanvasWindow>& windows,
                      const std::vector<size_t>& changed, const ScalerOf& scaler_of);

    std::vector<Canvas> canvases_;
    DrawCrew* crew_ = nullptr;
};

}  // namespace mpi::vo
