#include "window_checks.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Luma levels between the darkest and the brightest point of a window that
// tell a picture from a flat fill (coding noise stays well below).
constexpr int kPictureSpread = 48;
constexpr int kGridColumns = 16, kGridRows = 12;

struct Yuv {
    int y, u, v;
};

// BT.601 studio range, as the output pictures are.
constexpr Yuv yuv(int r, int g, int b) {
    return {((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128,
            ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128};
}

constexpr Yuv kBars[] = {yuv(191, 191, 191), yuv(191, 191, 0), yuv(0, 191, 191), yuv(0, 191, 0),
                         yuv(191, 0, 191),   yuv(191, 0, 0),   yuv(0, 0, 191)};
constexpr int kBarTolerance = 12;

}  // namespace

bool shows_picture(const OutputPicture& picture, const picture_number::Window& w) {
    int lo = 255, hi = 0;
    for (int row = 0; row < kGridRows; ++row) {
        const int y = w.y + w.height / 4 + (w.height * 3 / 4) * (2 * row + 1) / (2 * kGridRows);
        for (int column = 0; column < kGridColumns; ++column) {
            const int x = w.x + w.width * (2 * column + 1) / (2 * kGridColumns);
            const int v = picture.luma()[size_t(y) * picture.width + x];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    return hi - lo >= kPictureSpread;
}

bool shows_colour_bars(const OutputPicture& picture, const picture_number::Window& w) {
    const int bars = int(sizeof kBars / sizeof kBars[0]);
    const int y = w.y + w.height * 100 / 216;  // the middle of the bars, below a title
    int hits = 0;
    for (int i = 0; i < bars; ++i) {
        const int x = w.x + w.width * (2 * i + 1) / (2 * bars);
        const size_t c = size_t(y / 2) * (picture.width / 2) + x / 2;
        const Yuv& want = kBars[i];
        if (std::abs(picture.luma()[size_t(y) * picture.width + x] - want.y) <= kBarTolerance &&
            std::abs(picture.cb()[c] - want.u) <= kBarTolerance && std::abs(picture.cr()[c] - want.v) <= kBarTolerance)
            ++hits;
    }
    return hits >= bars - 1;
}
