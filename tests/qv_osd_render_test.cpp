// Title rendering: splitting a title into lines, sizing the bitmap for the
// window, glyph lookup in the built-in fonts and drawing into ARGB1555 pixels.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "qv_hz16lib.h"
#include "titles_fixture.h"

namespace {

// Ink and edge both have bit 15 set, while the background pixel has it clear. The blank-line
// checks near the end count drawn pixels by that bit, so they depend on this difference.
constexpr HI_U16 kBg = OSD_BACKGROUND_PIXEL, kInk = 0xFFFF, kEdge = 0x8000;

// A record holding `title`, split into lines.
OsdLogo parsed(const std::string& title) {
    // The braces zero the whole record. The copy below stops one byte short of the buffer, so the
    // last byte stays zero and ends the string even when a long title is cut.
    OsdLogo logo{};
    std::strncpy(logo.szTitle, title.c_str(), sizeof logo.szTitle - 1);
    ::testing::internal::CaptureStdout();
    // The parser prints the longest line's length. gtest allows one stdout capture at a time, so
    // this helper must not be called while another capture is open.
    HI_OSD_Parse_OsdTitle(&logo);
    ::testing::internal::GetCapturedStdout();
    return logo;
}

// A record holding `title`, split and sized for a window `width` wide.
OsdLogo sized(const std::string& title, int width, int height, int handle) {
    OsdLogo logo = parsed(title);
    // The handle has to be in place before sizing, because the origin depends on whether it is odd
    // or even as well as on the window width.
    logo.regHdl = handle;
    // 5 is neither -16 nor -8, the spacings that the known window widths set, so a record that
    // still holds 5 afterwards was not updated.
    logo.nSpacing = 5;
    // The sizing call takes no window argument and reads these globals instead. They keep their
    // values after the helper returns.
    ipc_conf[0] = width;
    ipc_conf[1] = height;
    ::testing::internal::CaptureStdout();
    HI_OSD_Get_BmpSize(&logo);
    ::testing::internal::GetCapturedStdout();
    return logo;
}

using Rendering = TitleTest;

TEST_F(Rendering, TitlesSplitIntoLines) {
    struct Row {
        const char* what;
        std::string title;
        int lines;
        // Starts and lengths are in bytes, but `longest` is in characters: "\xB0\xA1X" is 3 bytes
        // long and counts as 2 characters.
        std::vector<int> starts, lens;
        int longest;
    };
    // Ten one-digit lines start at 0, 2, ... 18, so ELEVENTH starts at 20 with length 8. TWELFTH
    // LINE has 12 characters, so a longest line of 8 shows that it was dropped before the maximum
    // was taken.
    std::string twelve;
    for (int i = 0; i < 10; ++i) twelve += std::to_string(i) + "\n";
    twelve += "ELEVENTH\nTWELFTH LINE";
    const Row table[] = {
        {"empty", "", 1, {0}, {0}, 0},
        {"two lines", "A\nBC", 2, {0, 2}, {1, 2}, 2},
        {"a GB2312 pair is one character", "\xB0\xA1X", 1, {0}, {3}, 2},
        {"a high byte before ASCII is not counted", "\x80" "AB", 1, {0}, {3}, 2},
        {"trailing newline", "AB\n", 2, {0, 3}, {2, 0}, 2},
        {"twelve lines keep eleven, the eleventh counts", twelve, 11, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8}, 8},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        const OsdLogo logo = parsed(row.title);
        EXPECT_EQ(logo.nLines, row.lines);
        EXPECT_EQ(logo.nOsdTitleMaxLen, row.longest);
        // The bound comes from `starts` alone, so each row must give `lens` the same number of
        // entries.
        for (size_t i = 0; i < row.starts.size(); ++i) {
            EXPECT_EQ(logo.nLineStart[i], row.starts[i]) << "line " << i;
            EXPECT_EQ(logo.nLineLen[i], row.lens[i]) << "line " << i;
        }
    }
}

TEST_F(Rendering, SplittingReportsWhetherTheShapeChanged) {
    OsdLogo logo = parsed("AB\nC");
    // The record was already split by parsed(), so a second pass finds the same line starts and
    // lengths and returns 0. It prints the longest length all the same.
    std::string out = printed([&] { EXPECT_EQ(HI_OSD_Parse_OsdTitle(&logo), 0); });
    EXPECT_EQ(out, "pOsdLogo->nOsdTitleMaxLen = 2\n");
    std::strcpy(logo.szTitle, "XY\nZ");
    EXPECT_EQ(HI_OSD_Parse_OsdTitle(&logo), 0) << "same shape, other text";
    std::strcpy(logo.szTitle, "XYZ\nZ");
    // The first line grows from 2 to 3 characters, which also moves the second line's start from 3
    // to 4, so the result is 1.
    EXPECT_EQ(HI_OSD_Parse_OsdTitle(&logo), 1);
    // A null record gives 0, the same value as an unchanged shape, so the printed error is what
    // tells the two apart. The text between the two matched pieces is left unchecked.
    out = printed([] { EXPECT_EQ(HI_OSD_Parse_OsdTitle(nullptr), 0); });
    EXPECT_NE(out.find("[osd/qv_osd_api, HI_OSD_Parse_OsdTitle, "), std::string::npos);
    EXPECT_NE(out.find("] HI_OSD_Parse_OsdTitle Param Err\n"), std::string::npos);
}

TEST_F(Rendering, BitmapSizesFollowTheWindowWidth) {
    struct Row {
        std::string title;
        int window_width;
        int width, height, spacing;
    };
    // Width is longest * (32 + spacing) - spacing. HDMI at spacing -16 gives 4 * 16 + 16 = 80, and
    // at -8 it gives 4 * 24 + 8 = 104. An empty title keeps just the last term, 16 or 8. Height is
    // 32 per line, so "A\nBC" is 64 high.
    const Row table[] = {
        {"HDMI", 384, 80, 32, -16},    {"HDMI", 1536, 80, 32, -16},   {"HDMI", 960, 104, 32, -8},
        {"HDMI", 1920, 104, 32, -8},   {"ZH-1-1", 384, 112, 32, -16}, {"ZH-1-1", 960, 152, 32, -8},
        {"CAMER", 1536, 96, 32, -16},  {"CAMER", 1920, 128, 32, -8},  {"", 384, 16, 32, -16},
        {"", 960, 8, 32, -8},          {"A\nBC", 384, 48, 64, -16},
    };
    for (const Row& row : table) {
        const OsdLogo logo = sized(row.title, row.window_width, 100, 1);
        EXPECT_EQ(logo.nWidth, row.width) << row.title << " on " << row.window_width;
        EXPECT_EQ(logo.nHeight, row.height) << row.title << " on " << row.window_width;
        EXPECT_EQ(logo.nSpacing, row.spacing);
        EXPECT_EQ(logo.nCellWidth, 32);
        EXPECT_EQ(logo.nCellHeight, 32);
        EXPECT_EQ(logo.nPixelMode, 0);
    }
}

TEST_F(Rendering, OriginsFollowTheWindowWidthAndTheHandlesParity) {
    struct Row {
        int window_width, handle;
        int x, y;
    };
    // On the two wide windows an even handle moves the title to 400 pixels before the right end:
    // 1536 - 400 = 1136 and 1920 - 400 = 1520. On the two narrow ones an odd handle moves it down
    // instead. The height passed below is 100 in each case, so y = 508 does not come from it.
    const Row table[] = {
        {1536, 1, 0, 0}, {1536, 2, 1136, 0}, {384, 3, 0, 34},  {384, 0, 0, 0},
        {960, 1, 0, 508}, {960, 2, 0, 0},    {1920, 1, 0, 0},  {1920, 4, 1520, 0},
    };
    for (const Row& row : table) {
        const OsdLogo logo = sized("HDMI", row.window_width, 100, row.handle);
        EXPECT_EQ(logo.nOrgX, row.x) << row.window_width << " handle " << row.handle;
        EXPECT_EQ(logo.nOrgY, row.y) << row.window_width << " handle " << row.handle;
    }
}

TEST_F(Rendering, AnUnknownWindowWidthKeepsCellSpacingAndOrigin) {
    OsdLogo logo = parsed("AB");
    // A cell of 16 and a spacing of 2 differ from what the known widths set (32, and -16 or -8),
    // so the size expected below can only come from the record's own values.
    logo.nCellWidth = logo.nCellHeight = 16;
    logo.nSpacing = 2;
    logo.nOrgX = 7, logo.nOrgY = 9;
    ipc_conf[0] = 800, ipc_conf[1] = 600;
    // The result 1 reports that the bitmap size changed, not an error. The record had no size yet,
    // and it becomes 34 x 16 here.
    const std::string out = printed([&] { EXPECT_EQ(HI_OSD_Get_BmpSize(&logo), 1); });
    EXPECT_EQ(out, "current vedio width hegiht 800 600\n");
    EXPECT_EQ(logo.nWidth, 34);  // (16 + 2) * 2 - 2
    EXPECT_EQ(logo.nHeight, 16);
    EXPECT_EQ(logo.nOrgX, 7);
    EXPECT_EQ(logo.nOrgY, 9);
    EXPECT_EQ(HI_OSD_Get_BmpSize(&logo), 0) << "nothing changed the second time";
}

TEST_F(Rendering, GlyphLookup) {
    struct Row {
        int qu, wei, size;
        int result;
        const char* message;
        const unsigned char* expected;  // the glyph copied, or null for none
    };
    // A glyph's index is (zone - 1) * 94 + (position - 1), multiplied by the bytes per glyph. Zone
    // 16, position 1 gives 15 * 94 = 1410. Zone 87, position 94 gives 8177, the last entry, so
    // zone 88 starts at 8178 and is refused with 2. A zone of 0 or a position above 94 gives 1.
    // Size 20 has no font, yet the result is still 0.
    const Row table[] = {
        {16, 1, 32, 0, nullptr, g_real_HZ16p + 1410 * 32},
        {87, 94, 16, 0, nullptr, g_real_HZ16p + 8177 * 32},
        {3, 33, 12, 0, nullptr, g_real_HZ12p + (2 * 94 + 32) * 24},
        {3, 33, 24, 0, nullptr, g_real_HZ12p + (2 * 94 + 32) * 24},
        {3, 33, 8, 0, nullptr, g_real_HZ8p + (2 * 94 + 32) * 8},
        {3, 33, 20, 0, nullptr, nullptr},
        {88, 1, 32, 2, "] QV_OSD_GetCharBit pos = 8178\n", nullptr},
        {0, 1, 32, 1, "] QV_OSD_GetCharBit qu = 0 wei = 1\n", nullptr},
        {5, 95, 32, 1, "] QV_OSD_GetCharBit qu = 5 wei = 95\n", nullptr},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(::testing::Message() << row.qu << "/" << row.wei << " size " << row.size);
        unsigned char glyph[OSD_GLYPH_MAX_BYTES];
        // The filler makes an untouched buffer recognisable. A size without a font returns 0 like
        // a successful lookup, so the result alone would not show that no glyph was copied.
        std::memset(glyph, 0xEE, sizeof glyph);
        const std::string out =
            printed([&] { EXPECT_EQ(HI_OSD_GetCharBit(glyph, row.qu, row.wei, row.size), row.result); });
        if (row.message) {
            EXPECT_NE(out.find(row.message), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        if (row.expected) {
            // Sizes 24 and 32 reuse the 12 and 16 dot fonts, so they copy 24 and 32 bytes: 12 or
            // 16 rows of 2 bytes each. Size 8 has 8 rows of 1 byte.
            const size_t n = row.size <= 8 ? 8 : (row.size <= 12 || row.size == 24) ? 24 : 32;
            EXPECT_EQ(std::memcmp(glyph, row.expected, n), 0);
        } else {
            EXPECT_EQ(glyph[0], 0xEE) << "nothing copied";
        }
    }
}

// ---- drawing one glyph ----------------------------------------------------

struct Canvas {
    int stride, rows;
    std::vector<HI_U16> px;
    Canvas(int s, int r) : stride(s), rows(r), px(size_t(s) * r, kBg) {}
    // There is no bounds check: an x equal to `stride` lands on the first pixel of the next row.
    HI_U16& at(int x, int y) { return px[size_t(y) * stride + x]; }
};

// A glyph of `size` with the given dots set.
std::vector<unsigned char> glyph_with(int size, std::initializer_list<std::pair<int, int>> dots) {
    const int row_bytes = size <= 8 ? 1 : 2;
    std::vector<unsigned char> g(OSD_GLYPH_MAX_BYTES, 0);
    // The leftmost dot is the highest bit of its byte. For size 16, the dot at row 3, column 9
    // goes to byte 3 * 2 + 1 = 7 as 0x80 >> 1 = 0x40.
    for (auto [r, c] : dots) g[r * row_bytes + c / 8] |= 0x80 >> (c % 8);
    return g;
}

TEST_F(Rendering, GlyphDotsGetTheColourAndOneEdgePixelToTheRight) {
    // Dots: a run of two at row 0, columns 0-1; one at row 3, column 9.
    struct Row {
        int size;
        bool doubled;
    };
    for (const Row row : {Row{8, false}, Row{12, false}, Row{16, false}, Row{24, true}, Row{32, true}}) {
        SCOPED_TRACE(row.size);
        // An 8-dot glyph has no column 9, so its single dot sits in column 5 instead.
        const int c9 = row.size <= 8 ? 5 : 9;
        const auto g = glyph_with(row.size, {{0, 0}, {0, 1}, {3, c9}});
        Canvas got(40, 40), want(40, 40);
        HI_OSD_DrawBitmapBit(4, g.data(), kInk, kEdge, got.px.data(), 40, 40, row.size);
        // Doubling makes each dot 2 x 2, but neighbouring columns stay one pixel apart while rows
        // move two apart. The run at columns 0 and 1 therefore covers x 4 to 6 with its edge at 7,
        // and the dot in row 3 covers rows 6 and 7.
        const int k = row.doubled ? 2 : 1;
        for (int dy = 0; dy < k; ++dy) {
            // The run: its dots (k wide each, one column apart) then one edge pixel.
            for (int x = 4; x < 4 + 1 + k; ++x) want.at(x, dy) = kInk;
            want.at(4 + 1 + k, dy) = kEdge;
            for (int x = 4 + c9; x < 4 + c9 + k; ++x) want.at(x, 3 * k + dy) = kInk;
            want.at(4 + c9 + k, 3 * k + dy) = kEdge;
        }
        EXPECT_EQ(got.px, want.px);
    }
}

TEST_F(Rendering, SizesWithoutAFontDrawNothing) {
    const auto g = glyph_with(16, {{0, 0}});
    // These sizes lie between or above the supported 8, 12, 16, 24 and 32. They must be ignored,
    // not rounded to the nearest font.
    for (int size : {17, 20, 25, 33}) {
        Canvas c(40, 40);
        HI_OSD_DrawBitmapBit(0, g.data(), kInk, kEdge, c.px.data(), 40, 40, size);
        EXPECT_EQ(c.px, Canvas(40, 40).px) << size;
    }
}

TEST_F(Rendering, NothingIsDrawnOutsideTheBitmap) {
    std::vector<unsigned char> full(OSD_GLYPH_MAX_BYTES, 0xFF);
    // Exactly sized buffers: a write outside them is caught by the sanitizer
    // build as well as by the checks below.
    {
        // At x = 10 a full glyph reaches column 26 and its edge 27, past the 20 columns, and its
        // 32 rows are twice the bitmap's height. Without clipping, the excess would show up in
        // columns 0 to 7 of the following row.
        std::vector<HI_U16> px(20 * 16, kBg);
        HI_OSD_DrawBitmapBit(10, full.data(), kInk, kEdge, px.data(), 20, 16, 32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 10; ++x) EXPECT_EQ(px[y * 20 + x], kBg) << "wrapped into the next row at " << x << "," << y;
        EXPECT_EQ(px[15 * 20 + 19], kInk) << "the visible part is drawn";
    }
    {
        std::vector<HI_U16> px(20 * 32, kBg);
        // A negative start clips on the left. The glyph's first five columns fall outside, and the
        // rest must keep its place instead of shifting to column 0.
        HI_OSD_DrawBitmapBit(-5, full.data(), kInk, kEdge, px.data(), 20, 32, 32);
        EXPECT_EQ(px[0], kInk);
        EXPECT_EQ(px[11], kInk) << "the last dot, column 15, at -5 + 15 + 1";
        EXPECT_EQ(px[12], kEdge);
        EXPECT_EQ(px[13], kBg);
    }
    {
        // The buffer counts 16-bit halves, so pixel x of the first row is at 2 * x and 2 * x + 1.
        // The filler differs from ink, edge and zero, so any write to it shows.
        std::vector<HI_U16> px(2 * 24 * 4, 0x1234);  // 32-bit pixels
        HI_OSD_DrawBitmapBit32(20, full.data(), kInk, kEdge, px.data(), 24, 4, 16);
        EXPECT_EQ(px[2 * 20], kInk);
        EXPECT_EQ(px[2 * 20 + 1], kInk) << "both halves of a 32-bit pixel";
        EXPECT_EQ(px[2 * 23], kInk);
        EXPECT_EQ(px[2 * 24], 0x1234) << "the next row starts untouched";
    }
}

TEST_F(Rendering, TheWideDrawerPutsTheColourInBothHalvesAndAZeroEdge) {
    const auto g = glyph_with(16, {{0, 0}});
    std::vector<HI_U16> px(2 * 8 * 2, kBg);
    HI_OSD_DrawBitmapBit32(1, g.data(), kInk, kEdge, px.data(), 8, 2, 16);
    // Two rows of 8 pixels make 32 halves. The dot at x = 1 fills halves 2 and 3, and its edge
    // fills halves 4 and 5 with zero even though kEdge is passed in.
    const std::vector<HI_U16> want = {kBg, kBg, kInk, kInk, 0, 0, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg,
                                      kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg, kBg};
    EXPECT_EQ(px, want);
}

// ---- drawing one line -----------------------------------------------------

// The line `text` as drawn, and the same canvas with glyphs drawn one by one
// at the given cells (zone, position) of a 16-pixel step.
std::pair<Canvas, Canvas> line_and_cells(const std::string& text, std::vector<std::pair<int, std::pair<int, int>>> cells) {
    Canvas got(120, 32), want(120, 32);
    // A 32-pixel cell with spacing -16 advances 16 pixels per character, which is the step used
    // for the cells below.
    HI_OSD_CreateBMP(0, 32, 120, 32, -16, got.px.data(), text.c_str(), kInk, kEdge);
    for (auto [cell, glyph] : cells) {
        unsigned char g[OSD_GLYPH_MAX_BYTES];
        EXPECT_EQ(HI_OSD_GetCharBit(g, glyph.first, glyph.second, 32), 0);
        // A dot in column 15 reaches x + 16 and its edge x + 17, which is inside the next cell.
        // List the cells in text order, so that overlapping pixels are overwritten in the same
        // order as in the line.
        HI_OSD_DrawBitmapBit(cell * 16, g, kInk, kEdge, want.px.data(), 120, 32, 32);
    }
    return {got, want};
}

TEST_F(Rendering, CharactersTakeOneStepEachAndBadOnesStayBlank) {
    struct Row {
        const char* what;
        std::string text;
        std::vector<std::pair<int, std::pair<int, int>>> cells;  // cell -> (zone, position)
        const char* message;
    };
    // ASCII maps to zone 3 at code - 0x20, so 'A' (0x41) is position 33. GB2312 bytes each lose
    // 0xA0, so B0 A1 is zone 16, position 1. A refused pair still uses up its cell and the next
    // letter lands in cell 1, whereas a lone high byte before a letter takes none.
    const Row table[] = {
        {"ASCII in zone 3", "AB", {{0, {3, 33}}, {1, {3, 34}}}, nullptr},
        {"a space takes a step", "A B", {{0, {3, 33}}, {2, {3, 34}}}, nullptr},
        {"GB2312", "\xB0\xA1" "A", {{0, {16, 1}}, {1, {3, 33}}}, nullptr},
        {"a high byte gives its cell to the next letter", "\x80" "AB", {{0, {3, 33}}, {1, {3, 34}}}, nullptr},
        {"zone 0 is refused", "\xA0\xA1" "A", {{1, {3, 33}}}, "] QV_OSD_GetCharBit qu = 0 wei = 1\n"},
        {"zone 88 is beyond the table", "\xF8\xA1" "A", {{1, {3, 33}}}, "] QV_OSD_GetCharBit pos = 8178\n"},
        {"a high byte before the end ends the line", "A\x80", {{0, {3, 33}}}, nullptr},
        {"control bytes are blank", "\x01" "A", {{1, {3, 33}}}, nullptr},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        // Canvas has no default constructor, so the pair starts with 1 x 1 placeholders that the
        // captured call replaces.
        std::pair<Canvas, Canvas> result{Canvas(1, 1), Canvas(1, 1)};
        const std::string out = printed([&] { result = line_and_cells(row.text, row.cells); });
        EXPECT_EQ(result.first.px, result.second.px);
        if (row.message) {
            EXPECT_NE(out.find(row.message), std::string::npos) << out;
        }
    }
}

// ---- drawing a whole title ------------------------------------------------

TEST_F(Rendering, TheSelectedLineTakesTheSelectedColour) {
    ASSERT_EQ(QV_OSD_Init(1, 9, 191, 0), 0);
    pvideo_osd_status->nColorIndex = 2;  // yellow text, white selected line
    OsdColor colours;
    ASSERT_EQ(QV_OSD_GetColor(0, &colours), 0);
    // The region of window 1 must be gone before the next call creates one under the same handle,
    // because the platform refuses a duplicate.
    QV_OSD_Destory1(1, 0, 0);
    OsdLogo* logo = HI_Create_Osd(1, &pGOsdLog[1], 1, {0, 0}, colours, "AB\nCD", 5, 1);
    ASSERT_NE(logo, nullptr);
    // Lines count from 0, so this selects "CD". Selecting only updates the record; the bitmap has
    // to be drawn again before the region shows it.
    ASSERT_EQ(HI_OSD_Refresh_SelLine(logo, 1), 1);
    ASSERT_EQ(HI_OSD_Create_Bitmap(logo), 0);
    const std::vector<HI_U16> px = region_pixels(1);
    ASSERT_EQ(px.size(), size_t(logo->nWidth) * 64);
    std::set<HI_U16> top, bottom;
    for (size_t i = 0; i < px.size(); ++i) (i < px.size() / 2 ? top : bottom).insert(px[i]);
    EXPECT_EQ(top, (std::set<HI_U16>{kBg, 0xFFE0, kEdge}));
    EXPECT_EQ(bottom, (std::set<HI_U16>{kBg, 0xFFFF, kEdge}));
}

TEST_F(Rendering, LongLinesStayBlankButCountForTheWidth) {
    ASSERT_EQ(QV_OSD_Init(1, 9, 191, 0), 0);
    // The colours are copied out by value, so they do not depend on the record in the slot that
    // HI_Create_Osd is given below.
    const OsdColor colours = pGOsdLog[1]->stColor;
    QV_OSD_Destory1(1, 0, 0);
    std::string title(130, 'W');
    title += "\n\nB";
    OsdLogo* logo = HI_Create_Osd(1, &pGOsdLog[1], 1, {0, 0}, colours, title.c_str(), 5, 1);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->nWidth, 16 * 130 + 16);
    EXPECT_EQ(logo->nHeight, 96);
    const std::vector<HI_U16> px = region_pixels(1);
    const size_t line = size_t(logo->nWidth) * 32;
    // Counts text and edge pixels in a range: both have bit 15 set, and the background does not.
    auto bits15 = [&](size_t from, size_t to) {
        size_t n = 0;
        for (size_t i = from; i < to; ++i) n += (px[i] & 0x8000) != 0;
        return n;
    };
    EXPECT_EQ(bits15(0, line), 0u) << "a line of 128 bytes or more is left blank";
    EXPECT_EQ(bits15(line, 2 * line), 0u) << "an empty line";
    EXPECT_GT(bits15(2 * line, 3 * line), 0u) << "the B is drawn";
    for (HI_U16 p : px) EXPECT_TRUE(p == kBg || p == 0xFFFF || p == kEdge) << std::hex << p;
}

TEST_F(Rendering, CreateBitmapRefusesIncompleteRecords) {
    ASSERT_EQ(QV_OSD_Init(2, 9, 192, 0), 0);
    OsdLogo* logo = pGOsdLog[2];
    const HI_S32 handle = logo->regHdl;
    logo->regHdl = -1;
    const std::string out = printed([&] {
        EXPECT_EQ(HI_OSD_Create_Bitmap(nullptr), -1);
        EXPECT_EQ(HI_OSD_Create_Bitmap(logo), -1);
        // Restoring the handle leaves nPixelMode as the one thing wrong, so the third refusal
        // cannot come from the -1 handle.
        logo->regHdl = handle;
        logo->nPixelMode = 1;  // 32-bit pixels do not fit the 16-bit bitmap
        EXPECT_EQ(HI_OSD_Create_Bitmap(logo), -1);
    });
    EXPECT_EQ(count_of(out, "] HI_OSD_Create_Bitmap Param Err\n"), 3u);
    EXPECT_EQ(HI_OSD_Refresh_BitmapSize(), 0);
}

}  // namespace
