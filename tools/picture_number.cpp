#include "picture_number.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace picture_number {
namespace {

// The band: rows 6 and 7 of nine equal rows of the picture.
constexpr int kRowDivisions = 9;
constexpr int kFirstRow = 6;
constexpr int kRows = 2;
constexpr uint8_t kWhite = 235, kBlack = 16, kNeutral = 128;
// A block read closer than this to the threshold between white and black
// is a blend (a picture in transition, a damaged one): no reading.
constexpr int kMinContrast = 40;

uint32_t gray(uint32_t n) { return n ^ (n >> 1); }

uint32_t from_gray(uint32_t g) {
    for (uint32_t shift = 1; shift < kBits; shift <<= 1) g ^= g >> shift;
    return g;
}

// Whether block `column` of `row` is white for a number's Gray code.
bool white(uint32_t code, int row, int column) {
    const bool bit = (code >> (kBits - 1 - column)) & 1;
    return row == 0 ? bit : !bit;
}

void fill(uint8_t* plane, int stride, int x0, int y0, int x1, int y1, uint8_t value) {
    for (int y = y0; y < y1; ++y) std::memset(plane + size_t(y) * stride + x0, value, size_t(x1 - x0));
}

// Mean luma over the middle half (in both directions) of a block of the window.
int block_mean(const uint8_t* luma, int stride, const Window& w, int row, int column) {
    const int x0 = w.x + w.width * (4 * column + 1) / (4 * kBits);
    const int x1 = w.x + w.width * (4 * column + 3) / (4 * kBits);
    const int band_row = 4 * (kFirstRow + row);
    const int y0 = w.y + w.height * (band_row + 1) / (4 * kRowDivisions);
    const int y1 = w.y + w.height * (band_row + 3) / (4 * kRowDivisions);
    if (x1 <= x0 || y1 <= y0) return -1;
    uint64_t sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += luma[size_t(y) * stride + x];
    return int(sum / uint64_t((x1 - x0) * (y1 - y0)));
}

}  // namespace

void paint(const Image& image, uint32_t number) {
    const uint32_t code = gray(number % kModulus);
    for (int row = 0; row < kRows; ++row) {
        const int y0 = image.height * (kFirstRow + row) / kRowDivisions;
        const int y1 = image.height * (kFirstRow + row + 1) / kRowDivisions;
        for (int column = 0; column < kBits; ++column) {
            const int x0 = image.width * column / kBits, x1 = image.width * (column + 1) / kBits;
            fill(image.plane[0], image.stride[0], x0, y0, x1, y1, white(code, row, column) ? kWhite : kBlack);
            for (int p = 1; p < 3; ++p)
                fill(image.plane[p], image.stride[p], x0 / 2, y0 / 2, (x1 + 1) / 2, (y1 + 1) / 2, kNeutral);
        }
    }
}

std::optional<uint32_t> read(const uint8_t* luma, int stride, const Window& window) {
    std::array<int, kRows * kBits> mean;
    int total = 0;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kBits; ++column) {
            const int m = block_mean(luma, stride, window, row, column);
            if (m < 0) return std::nullopt;
            mean[row * kBits + column] = m;
            total += m;
        }
    // Half of the blocks are white: the mean of all is the threshold.
    const int threshold = total / int(mean.size());
    uint32_t code = 0;
    for (int column = 0; column < kBits; ++column) {
        const int top = mean[column] - threshold, bottom = mean[kBits + column] - threshold;
        if (std::abs(top) < kMinContrast || std::abs(bottom) < kMinContrast) return std::nullopt;
        if ((top > 0) == (bottom > 0)) return std::nullopt;  // the rows must be complements
        code = (code << 1) | (top > 0 ? 1u : 0u);
    }
    return from_gray(code);
}

}  // namespace picture_number
