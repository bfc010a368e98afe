// Where a window lies on its device's composed picture, and the fitting of a
// window's pictures to that size as they arrive.
//
// A picture larger than its window is scaled down on the thread that hands it
// to the window, right after it was made, while the processor that made it
// still holds it in its cache; the compositor then only copies it. Scaled
// when composed, up to a frame later, the picture is read back from memory,
// which costs about half as much again. That copy pays only for a window much
// smaller than its picture: one enlarged, or shrunk by less, is scaled when
// composed.
#pragma once

#include <mutex>

#include "core/scaler.h"
#include "vo/unit.h"

namespace mpi::vo {

// The rectangle `r` of a layer's image as it lies on the composed picture:
// the layer's image is shown in its display rectangle. Corners stay even;
// empty when nothing of it is on the picture.
RECT_S place(const RECT_S& r, const VO_VIDEO_LAYER_ATTR_S& layer, const Timing& t);

// Fitted on arrival: a window of at most a quarter of its picture's pixels.
constexpr uint64_t kFitShare = 4;

// Whether a picture is fitted to a window of `rect` on arrival.
bool fit_on_arrival(const Picture& picture, const RECT_S& rect);

// Scales the pictures of one window as they arrive, keeping its filters
// between them; callable from any thread.
class Fitter {
public:
    PictureRef fit(const PictureRef& picture, uint32_t width, uint32_t height);

private:
    std::mutex lock_;
    core::Scaler scaler_;
};

}  // namespace mpi::vo
