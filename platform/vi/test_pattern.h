// The local input's picture in the host model: a synthetic moving test pattern.
#pragma once

#include <cstdint>

#include "../core/picture.h"
#include "hi_video.h"

namespace mpi::vi {

using core::PictureRef;

// Colour bars (75% white, yellow, cyan, green, magenta, red, blue) over the
// top two thirds; below them, on black, a white block that moves to the
// right by one step per frame. The time reference is 2 x frame.
PictureRef make_vi_test_pattern(uint32_t width, uint32_t height, uint32_t frame, uint64_t pts = 0);

// Where the moving block stands in frame `frame`.
RECT_S vi_test_pattern_block(uint32_t width, uint32_t height, uint32_t frame);

// The RGB colour of bar `i` (0-6, left to right).
void vi_test_pattern_bar_rgb(int i, uint8_t rgb[3]);

}  // namespace mpi::vi
