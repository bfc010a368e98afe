// Hooks of the output compositor: overlay regions are blended into the
// composed picture, and the write-back unit receives the composed pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "hi_video.h"
#include "picture.h"

namespace mpi::core {

// Where one enabled output window lies on the composed picture.
struct WindowPlacement {
    int layer;
    int window;
    RECT_S rect;
};

class OverlayPainter {
public:
    virtual ~OverlayPainter() = default;
    // Changes whenever what the overlays show may have changed.
    virtual uint64_t generation() = 0;
    // Blends the overlays attached to the given windows into the canvas.
    virtual void paint(ImageView& canvas, const std::vector<WindowPlacement>& windows) = 0;
};

class ComposedFrameListener {
public:
    virtual ~ComposedFrameListener() = default;
    // Every picture the compositor of output device `dev` finishes.
    virtual void composed(int dev, const PictureRef& picture) = 0;
};

void set_overlay_painter(OverlayPainter* painter);
void set_composed_frame_listener(ComposedFrameListener* listener);

// Called by the compositor: after it has drawn the windows, and once the
// picture is complete.
void paint_overlays(ImageView& canvas, const std::vector<WindowPlacement>& windows);
uint64_t overlay_generation();
void notify_composed_frame(int dev, const PictureRef& picture);

}  // namespace mpi::core
