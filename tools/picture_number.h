// A picture's number as a bar code of large blocks, painted into a 4:2:0
// picture and read back from the same picture scaled into any window of an
// output and coded lossily on the way.
//
// The code is a band of two rows of 16 blocks across the whole width, in the
// lower part of the picture (clear of a title in a window's top-left corner):
// the first row holds the number's 16-bit Gray code (most significant bit on
// the left), the second row its complement, so half of the blocks are always
// white. One step of the number changes two blocks. A reading is accepted only
// when every block is clearly white or black and the rows are complements.
#pragma once

#include <cstdint>
#include <optional>

namespace picture_number {

inline constexpr int kBits = 16;
inline constexpr uint32_t kModulus = 1u << kBits;

// One 4:2:0 picture in memory (planar, as I420).
struct Image {
    uint8_t* plane[3];
    int stride[3];
    int width, height;
};

// A rectangle of an output picture in which a picture is shown whole.
struct Window {
    int x, y, width, height;
};

// Paints `number` (modulo kModulus) into the picture's code band.
void paint(const Image& image, uint32_t number);

// Reads the number of the picture shown in `window` of an output picture's
// luma plane; nothing when the code there is not clearly readable.
std::optional<uint32_t> read(const uint8_t* luma, int stride, const Window& window);

}  // namespace picture_number
