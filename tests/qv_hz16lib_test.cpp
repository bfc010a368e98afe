// The generated title fonts: their contents and layout, the downscale they are
// made with, and the generator's refusal to write tables without a font.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "glyph_downscale.h"
#include "qv_hz16lib.h"

namespace {

// Both numbers count from 1, with 94 cells to a row and 32 bytes to a glyph. Row 16, cell 1 is
// glyph 15 * 94 = 1410 and starts at byte 45120.
const unsigned char* glyph16(int qu, int wei) { return g_real_HZ16p + ((qu - 1) * 94 + wei - 1) * 32; }

bool empty(const unsigned char* g, int bytes) {
    for (int i = 0; i < bytes; ++i)
        if (g[i]) return false;
    return true;
}

// Dots of a glyph (one byte per dot) from its packed rows.
std::vector<uint8_t> dots(const unsigned char* g, int n, int row_bytes) {
    // The leftmost dot is the top bit of each byte. The dot in column 9 comes from byte 1 of its
    // row, shifted right by 7 - 1 = 6.
    std::vector<uint8_t> out(size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) out[size_t(y) * n + x] = (g[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
    return out;
}

// The longest vertical run of dots in any column.
int tallest_column(const std::vector<uint8_t>& d, int n) {
    int best = 0;
    for (int x = 0; x < n; ++x) {
        int run = 0;
        // A blank dot sets the run back to 0, so only unbroken strokes count and two short pieces
        // in one column are not added up.
        for (int y = 0; y < n; ++y) best = std::max(best, run = d[size_t(y) * n + x] ? run + 1 : 0);
    }
    return best;
}

TEST(TitleFonts, HoldTheGb2312Characters) {
    int glyphs = 0;
    for (int i = 0; i < QV_HZ_GLYPHS; ++i) glyphs += !empty(g_real_HZ16p + i * 32, 32);
    EXPECT_GE(glyphs, 7445 - 1) << "GB2312's characters, the ideographic space being blank";
    for (int qu = 16; qu <= 87; ++qu) {
        // Cells 90 to 94 of row 55 are unassigned in GB2312, so they have to be blank while every
        // other cell of rows 16 to 87 has to hold a glyph.
        const int last = qu == 55 ? 89 : 94;  // the first level of hanzi ends at 55/89
        for (int wei = 1; wei <= 94; ++wei)
            EXPECT_EQ(empty(glyph16(qu, wei), 32), wei > last) << qu << "/" << wei;
    }
    for (int wei = 1; wei <= 94; ++wei) EXPECT_FALSE(empty(glyph16(3, wei), 32)) << "full-width ASCII " << wei;
}

TEST(TitleFonts, GlyphsHaveTheirShapesInEverySize) {
    // The full-width '|' is a vertical stroke, '-' a horizontal one.
    const int bar = 0x7C - 0x20, minus = 0x2D - 0x20;
    // Row 3 holds the full-width ASCII characters with cell number equal to the code minus 0x20.
    // That puts '|' at index 188 + 92 - 1 = 279 and '-' at 188 + 13 - 1 = 200.
    const int i_bar = 2 * 94 + bar - 1, i_minus = 2 * 94 + minus - 1;
    // A glyph takes 32 bytes at 16 dots, 24 at 12 dots, where each row still fills two bytes, and
    // 8 at 8 dots. The index is the same in all three tables.
    EXPECT_GE(tallest_column(dots(g_real_HZ16p + i_bar * 32, 16, 2), 16), 10);
    EXPECT_GE(tallest_column(dots(g_real_HZ12p + i_bar * 24, 12, 2), 12), 7);
    EXPECT_GE(tallest_column(dots(g_real_HZ8p + i_bar * 8, 8, 1), 8), 5);
    EXPECT_LE(tallest_column(dots(g_real_HZ16p + i_minus * 32, 16, 2), 16), 2);
    EXPECT_FALSE(empty(g_real_HZ8p + i_minus * 8, 8));
}

TEST(TitleFonts, SmallerTablesAreTheFixedDownscaleInTheirLayout) {
    for (int i = 0; i < QV_HZ_GLYPHS; ++i) {
        const std::vector<uint8_t> big = dots(g_real_HZ16p + i * 32, 16, 2);
        // The expected bytes are computed afresh from the 16-dot table, so a change to the
        // downscale without regenerating the tables fails here.
        std::vector<unsigned char> want12(24), want8(8);
        glyphs::pack(glyphs::downscale16(big, 12), 12, 2, want12.data());
        glyphs::pack(glyphs::downscale16(big, 8), 8, 1, want8.data());
        // An ASSERT, so that tables made with another downscale stop at the first glyph instead of
        // reporting thousands.
        ASSERT_EQ(std::vector<unsigned char>(g_real_HZ12p + i * 24, g_real_HZ12p + i * 24 + 24), want12) << i;
        ASSERT_EQ(std::vector<unsigned char>(g_real_HZ8p + i * 8, g_real_HZ8p + i * 8 + 8), want8) << i;
        // Twelve dots fill one byte and the upper half of the next. The unused lower half must
        // stay zero.
        for (int row = 0; row < 12; ++row) ASSERT_EQ(g_real_HZ12p[i * 24 + row * 2 + 1] & 0x0F, 0) << "low 4 bits";
    }
}

TEST(GlyphDownscale, KeepsStrokesAndDropsLoneDots) {
    const std::vector<uint8_t> none(256, 0), full(256, 1);
    for (int n : {12, 8}) {
        EXPECT_EQ(glyphs::downscale16(none, n), std::vector<uint8_t>(size_t(n) * n, 0));
        EXPECT_EQ(glyphs::downscale16(full, n), std::vector<uint8_t>(size_t(n) * n, 1));
        // A one-dot vertical line survives wherever it stands.
        for (int column = 0; column < 16; ++column) {
            std::vector<uint8_t> line(256, 0);
            for (int y = 0; y < 16; ++y) line[y * 16 + column] = 1;
            // The column has to be n dots tall without a gap, whichever of the 16 source columns
            // it came from, including those that share a target column with a neighbour.
            EXPECT_EQ(tallest_column(glyphs::downscale16(line, n), n), n) << n << " column " << column;
        }
    }
    std::vector<uint8_t> lone_dot(256, 0);
    lone_dot[5 * 16 + 5] = 1;
    EXPECT_EQ(glyphs::downscale16(lone_dot, 8), std::vector<uint8_t>(64, 0));
}

TEST(GlyphDownscale, PacksTheLeftmostDotIntoTheTopBit) {
    std::vector<uint8_t> d(144, 0);
    d[0] = 1;        // row 0, column 0
    // Row 1 starts at packed byte 2. Column 9 falls into its second byte, byte 3, one place below
    // the top bit, which gives 0x40.
    d[12 + 9] = 1;   // row 1, column 9
    unsigned char packed[24];
    glyphs::pack(d, 12, 2, packed);
    EXPECT_EQ(packed[0], 0x80);
    EXPECT_EQ(packed[1], 0x00);
    EXPECT_EQ(packed[2], 0x00);
    EXPECT_EQ(packed[3], 0x40);
}

// Runs the generator; its exit status and whether it wrote the output.
std::pair<int, bool> generate(const std::string& font) {
    const std::string out = ::testing::TempDir() + "/hz16lib_out.cpp";
    // Removes any output of an earlier run first, since a stale file would look as if the
    // generator had written it.
    std::remove(out.c_str());
    std::string cmd = GEN_HZ16LIB;
    // The quotes keep paths with spaces in one piece. The generator's error text is dropped
    // because only its exit status and the output file are judged.
    cmd += " '" + font + "' '" + out + "' 2>/dev/null";
    const int status = std::system(cmd.c_str());
    struct stat st;
    const bool written = stat(out.c_str(), &st) == 0;
    std::remove(out.c_str());
    return {WEXITSTATUS(status), written};
}

TEST(FontGenerator, WritesNothingWithoutAFont) {
    EXPECT_EQ(generate("/nonexistent/guob16.pcf.gz"), std::make_pair(1, false));
    const std::string junk = ::testing::TempDir() + "/not_a_font.pcf";
    FILE* f = std::fopen(junk.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The text begins with the signature of a PCF font but has no tables behind it, so looking at
    // the first bytes alone is not enough to refuse it.
    std::fputs("\1fcp this is not a font", f);
    std::fclose(f);
    EXPECT_EQ(generate(junk), std::make_pair(1, false));
    std::remove(junk.c_str());
    // The same command succeeds with the real font, which shows that the two refusals above were
    // due to their input and not to the way the generator is called.
    EXPECT_EQ(generate(MOSARO_TITLE_FONT), std::make_pair(0, true));
}

}  // namespace
