// The fixed downscale of the 16x16 title glyphs to the smaller font sizes,
// and the packing of glyph dots into the font tables' row layout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace glyphs {

// Downscales a 16x16 cell of dots (one byte per dot, row-major) to n x n by
// area: a dot is set when set source dots cover at least half of its area.
inline std::vector<uint8_t> downscale16(const std::vector<uint8_t>& dots, int n) {
    std::vector<uint8_t> out(size_t(n) * n, 0);
    // In units of 1/n source dot, source dot s spans [s*n, (s+1)*n) and
    // target dot t spans [t*16, (t+1)*16): both grids are whole numbers.
    auto overlap = [n](int s, int t) {
        const int lo = std::max(s * n, t * 16), hi = std::min((s + 1) * n, (t + 1) * 16);
        return hi > lo ? hi - lo : 0;
    };
    for (int ty = 0; ty < n; ++ty) {
        for (int tx = 0; tx < n; ++tx) {
            int covered = 0;
            // Only the source dots whose span meets the target dot's.
            for (int sy = ty * 16 / n; sy * n < (ty + 1) * 16; ++sy)
                for (int sx = tx * 16 / n; sx * n < (tx + 1) * 16; ++sx)
                    if (dots[size_t(sy) * 16 + sx]) covered += overlap(sx, tx) * overlap(sy, ty);
            out[size_t(ty) * n + tx] = 2 * covered >= 16 * 16;
        }
    }
    return out;
}

// Packs n x n dots into rows of `row_bytes` bytes, the leftmost dot in the
// most significant bit of a row's first byte.
inline void pack(const std::vector<uint8_t>& dots, int n, int row_bytes, uint8_t* out) {
    for (int y = 0; y < n; ++y) {
        for (int b = 0; b < row_bytes; ++b) out[y * row_bytes + b] = 0;
        for (int x = 0; x < n; ++x)
            if (dots[size_t(y) * n + x]) out[y * row_bytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

}  // namespace glyphs
