// The local input's picture in the host model: a synthetic moving test pattern.
#pragma once

#include <cstdint>
#include <vector>

#include "../core/picture.h"
#include "hi_video.h"

namespace mpi::vi {

using core::PictureRef;

// Colour bars (75% white, yellow, cyan, green, magenta, red, blue) over the
// top two thirds; below them, on black, a white block that moves to the
// right by one step per frame. The time reference is 2 x frame.
PictureRef make_vi_test_pattern(uint32_t width, uint32_t height, uint32_t frame, uint64_t pts = 0);

// The frames of one input, made in memory of their own that is reused once
// no one holds the frame it showed: only the block moves, so a reused frame
// has only the block's old and new places painted again.
class TestPatternFrames {
public:
    PictureRef make(uint32_t width, uint32_t height, uint32_t frame, uint64_t pts);

private:
    struct Kept {
        core::Image image;
        uint32_t frame;  // the frame it shows
    };
    Kept& free_memory(uint32_t width, uint32_t height);

    std::vector<Kept> kept_;
};

// Where the moving block stands in frame `frame`.
RECT_S vi_test_pattern_block(uint32_t width, uint32_t height, uint32_t frame);

// The RGB colour of bar `i` (0-6, left to right).
void vi_test_pattern_bar_rgb(int i, uint8_t rgb[3]);

}  // namespace mpi::vi
