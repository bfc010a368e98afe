/*
 * Forwards compositor calls to one overlay painter and one listener, which are not owned here.
 * Each call loads the atomic pointer once, so the null check and the use see the same value; with
 * none set, the calls do nothing and overlay_generation gives 0.
 */
#include "compositor_hooks.h"

#include <atomic>

namespace mpi::core {
namespace {
std::atomic<OverlayPainter*> g_painter{nullptr};
std::atomic<ComposedFrameListener*> g_listener{nullptr};
}  // namespace

void set_overlay_painter(OverlayPainter* painter) { g_painter.store(painter); }
void set_composed_frame_listener(ComposedFrameListener* listener) { g_listener.store(listener); }

void paint_overlays(ImageView& canvas, const std::vector<WindowPlacement>& windows) {
    if (OverlayPainter* p = g_painter.load()) p->paint(canvas, windows);
}

uint64_t overlay_generation() {
    OverlayPainter* p = g_painter.load();
    return p ? p->generation() : 0;
}

void notify_composed_frame(int dev, const PictureRef& picture) {
    if (ComposedFrameListener* l = g_listener.load()) l->composed(dev, picture);
}

}  // namespace mpi::core
