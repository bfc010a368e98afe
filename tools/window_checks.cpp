/*
 * Answers yes-or-no questions about one window of a 4:2:0 picture by reading its planes directly.
 * Two checks sample a few points and compare them with thresholds, so slight coding noise does not
 * upset them, while the change check compares bytes exactly. Nothing here tests bounds: the window
 * must lie inside the picture, which main in y4m_probe.cpp confirms before it reads a frame.
 */
#include "window_checks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// Listed from left to right on screen. 191 is 75% of 255, and the first entry works out as y =
// ((220 * 191 + 128) >> 8) + 16 = 180, with u and v at 128.
constexpr Yuv kBars[] = {yuv(191, 191, 191), yuv(191, 191, 0), yuv(0, 191, 191), yuv(0, 191, 0),
                         yuv(191, 0, 191),   yuv(191, 0, 0),   yuv(0, 0, 191)};
constexpr int kBarTolerance = 12;

}  // namespace

bool shows_picture(const OutputPicture& picture, const picture_number::Window& w) {
    int lo = 255, hi = 0;
    for (int row = 0; row < kGridRows; ++row) {
        // Rows sit mid-band in 12 equal bands of the lower three quarters: a height of 216 gives
        // offsets 60 to 209.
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

bool window_changed(const OutputPicture& now, const OutputPicture& before, const picture_number::Window& w) {
    const auto rows_differ = [&](const uint8_t* a, const uint8_t* b, int stride, int x, int y, int width, int height) {
        // Goes row by row because the stride spans the whole picture, and pixels beside the window
        // must not count.
        for (int row = y; row < y + height; ++row)
            if (std::memcmp(a + size_t(row) * stride + x, b + size_t(row) * stride + x, size_t(width)) != 0) return true;
        return false;
    };
    const int cw = now.width / 2;
    return rows_differ(now.luma(), before.luma(), now.width, w.x, w.y, w.width, w.height) ||
           rows_differ(now.cb(), before.cb(), cw, w.x / 2, w.y / 2, w.width / 2, w.height / 2) ||
           rows_differ(now.cr(), before.cr(), cw, w.x / 2, w.y / 2, w.width / 2, w.height / 2);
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
    // One bar may miss its colour, so six matches of seven are enough.
    return hits >= bars - 1;
}
