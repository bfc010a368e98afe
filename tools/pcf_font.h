// Reads a bitmap font in the X11 PCF format (optionally gzip-compressed) and
// renders its glyphs into fixed cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pcf {

struct Metrics {
    int left_bearing = 0, right_bearing = 0, width = 0, ascent = 0, descent = 0;
};

struct Font {
    int font_ascent = 0, font_descent = 0;
    std::vector<Metrics> metrics;                   // by glyph index
    std::vector<std::vector<uint8_t>> glyph_rows;   // by glyph index: one byte per dot, row-major
    // Encoding: glyph index of a two-byte code, 0xFFFF for none.
    int min_byte1 = 0, max_byte1 = -1, min_byte2 = 0, max_byte2 = -1;
    std::vector<uint16_t> encoding;

    // The glyph index of the code (byte1 << 8 | byte2), if the font has it.
    std::optional<size_t> glyph_of(unsigned byte1, unsigned byte2) const;
    // Dots of glyph `index` placed on a cell of cell_w x cell_h dots on the
    // font's baseline: one byte per dot (0 or 1), row-major.
    std::vector<uint8_t> render(size_t index, int cell_w, int cell_h) const;
};

// Parses the font file; on failure `error` says why.
std::optional<Font> load(const std::string& path, std::string& error);
// Parses a font already in memory (uncompressed PCF bytes).
std::optional<Font> parse(const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace pcf
