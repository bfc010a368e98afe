// What an output picture shows in one of its windows, as the benchmarks'
// output probe asks it: a picture's number (picture_number.h), any picture
// at all, a change from the picture before, or the 75% colour bars of a test
// pattern.
#pragma once

#include <cstdint>

#include "picture_number.h"

// One 4:2:0 output picture (planar, the planes one after another).
struct OutputPicture {
    const uint8_t* data;
    int width, height;

    const uint8_t* luma() const { return data; }
    const uint8_t* cb() const { return data + size_t(width) * height; }
    const uint8_t* cr() const { return cb() + size_t(width / 2) * (height / 2); }
};

// The window shows a picture: its lower three quarters (clear of a title in
// its top-left corner) are not of one flat colour, as an empty window is.
bool shows_picture(const OutputPicture& picture, const picture_number::Window& window);

// The window's pixels differ between two output pictures of one size.
bool window_changed(const OutputPicture& now, const OutputPicture& before, const picture_number::Window& window);

// The window shows the seven 75% colour bars (white, yellow, cyan, green,
// magenta, red, blue) across its top two thirds.
bool shows_colour_bars(const OutputPicture& picture, const picture_number::Window& window);
