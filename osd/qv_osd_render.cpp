// Title rendering: the title text is split into lines, the bitmap and its
// character cells are sized for the window, and every character is drawn from
// the built-in GB2312 fonts with a one-pixel shadow edge into ARGB1555 pixels.
#include <string.h>

#include <algorithm>

#include "hi_region.h"
#include "osd_print.h"
#include "qv_hz16lib.h"
#include "qv_osd_api.h"

namespace {

constexpr int kCellSize = 32;
constexpr unsigned kGbBase = 0xA0;  // GB2312 byte = zone or position + 0xA0
constexpr int kAsciiZone = 3;       // the full-width forms of ASCII 0x21..0x7E

// The font a drawing size selects.
struct FontShape {
    const unsigned char* table;
    int glyph_bytes;
    int dots;       // dots per glyph row and glyph rows
    int row_bytes;  // bytes per glyph row
    bool doubled;   // drawn two rows high per glyph row
};

bool font_for_size(int size, FontShape* out) {
    if (size <= 8) *out = {g_real_HZ8p, QV_HZ8_GLYPH_BYTES, 8, 1, false};
    else if (size <= 12) *out = {g_real_HZ12p, QV_HZ12_GLYPH_BYTES, 12, 2, false};
    else if (size <= 16) *out = {g_real_HZ16p, QV_HZ16_GLYPH_BYTES, 16, 2, false};
    else if (size == 24) *out = {g_real_HZ12p, QV_HZ12_GLYPH_BYTES, 12, 2, true};
    else if (size == 32) *out = {g_real_HZ16p, QV_HZ16_GLYPH_BYTES, 16, 2, true};
    else return false;
    return true;
}

// Walks the set dots of a glyph column by column, each column top to bottom,
// and hands every pixel write to `put(row, column, is_edge)` in drawing order:
// a dot colours its pixel (two wide and two high when doubled) and the pixel
// right after it takes the edge, until a later write replaces it. Writes
// outside `rows` x `stride` are dropped.
template <class Put>
void walk_glyph(int x, const void* glyph, HI_U16 stride, HI_U16 rows, HI_U16 size, Put put) {
    FontShape f;
    if (!glyph || !font_for_size(size, &f)) return;
    const auto* bytes = static_cast<const unsigned char*>(glyph);
    const int scale = f.doubled ? 2 : 1;
    auto write = [&](long row, long col, bool edge) {
        if (row >= 0 && row < rows && col >= 0 && col < stride) put(size_t(row), size_t(col), edge);
    };
    for (int c = 0; c < f.dots; ++c) {
        for (int r = 0; r < f.dots; ++r) {
            if (!((bytes[r * f.row_bytes + c / 8] >> (7 - c % 8)) & 1)) continue;
            const long X = long(x) + c;
            for (int dy = 0; dy < scale; ++dy) {
                const long row = long(r) * scale + dy;
                for (int dx = 0; dx < scale; ++dx) write(row, X + dx, false);
                write(row, X + scale, true);
            }
        }
    }
}

// Window width to character cell and spacing; false for a width without an entry.
bool cell_for_width(int width, HI_S16* spacing) {
    switch (width) {
        case 384:
        case 1536: *spacing = -16; return true;
        case 960:
        case 1920: *spacing = -8; return true;
        default: return false;
    }
}

// A computed bitmap side, rounded up to an even number. It never wraps: a side
// past what a record can hold stays too large for any region.
HI_U16 even_side(long v) {
    if (v <= 0) return 0;
    return static_cast<HI_U16>(std::min((v + 1) & ~1L, 0xFFFEL));
}

}  // namespace

int HI_OSD_Parse_OsdTitle(OsdLogo* logo) {
    if (!logo) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Parse_OsdTitle Param Err");
        return 0;
    }
    const HI_U8 old_lines = logo->nLines, old_max = logo->nOsdTitleMaxLen;
    logo->nLineStart[0] = 0;
    logo->nLines = 1;
    printf("pOsdLogo->nOsdTitleMaxLen = %d\n", old_max);
    memset(logo->nLineLen, 0, sizeof logo->nLineLen);

    const auto* t = reinterpret_cast<const unsigned char*>(logo->szTitle);
    const size_t end_of_buffer = sizeof logo->szTitle;
    int lines = 1, count = 0, longest = 0;
    size_t i = 0;
    while (i < end_of_buffer && t[i] != '\0') {
        if (t[i] == '\n') {
            logo->nLineLen[lines - 1] = static_cast<HI_U8>(i - logo->nLineStart[lines - 1]);
            longest = std::max(longest, count);
            if (++lines > OSD_MAX_LINES) break;
            logo->nLineStart[lines - 1] = static_cast<HI_U8>(i + 1);
            count = 0;
            ++i;
        } else if (t[i] >= 0x80) {
            const bool pair = i + 1 < end_of_buffer && t[i + 1] >= 0x80;
            count += pair;  // a lone high byte takes no cell
            i += pair ? 2 : 1;
        } else {
            ++count;
            ++i;
        }
    }
    if (lines <= OSD_MAX_LINES) {
        logo->nLineLen[lines - 1] = static_cast<HI_U8>(i - logo->nLineStart[lines - 1]);
        longest = std::max(longest, count);
    } else {
        lines = OSD_MAX_LINES;  // text behind the eleventh line is ignored
    }
    logo->nLines = static_cast<HI_U8>(lines);
    logo->nOsdTitleMaxLen = static_cast<HI_U8>(longest);
    return logo->nLines != old_lines || logo->nOsdTitleMaxLen != old_max;
}

int HI_OSD_Get_BmpSize(OsdLogo* logo) {
    if (!logo) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Get_FontSize Param Err");
        return 0;
    }
    const OsdLogo before = *logo;
    int width = 0, height = 0;
    HI_OSD_Get_ImaSize(static_cast<int>(logo->vochn), &width, &height);
    printf("current vedio width hegiht %d %d\n", width, height);

    logo->nPixelMode = 0;
    HI_S16 spacing;
    if (cell_for_width(width, &spacing)) {
        logo->nCellWidth = kCellSize;
        logo->nCellHeight = kCellSize;
        logo->nSpacing = spacing;
    }
    // Computed wide enough never to wrap; the region creation refuses what is too large.
    logo->nWidth = even_side((long(logo->nCellWidth) + logo->nSpacing) * logo->nOsdTitleMaxLen - logo->nSpacing);
    logo->nHeight = even_side(long(logo->nCellHeight) * logo->nLines);

    const bool odd = logo->regHdl % 2 != 0;
    switch (width) {
        case 1536: logo->nOrgX = odd ? 0 : 1136, logo->nOrgY = 0; break;
        case 384: logo->nOrgX = 0, logo->nOrgY = odd ? static_cast<HI_U16>(logo->nHeight + 2) : 0; break;
        case 960: logo->nOrgX = 0, logo->nOrgY = odd ? static_cast<HI_U16>(540 - logo->nHeight) : 0; break;
        case 1920: logo->nOrgX = odd ? 0 : 1520, logo->nOrgY = 0; break;
        default: break;
    }
    return before.nPixelMode != logo->nPixelMode || before.nCellWidth != logo->nCellWidth ||
           before.nCellHeight != logo->nCellHeight || before.nSpacing != logo->nSpacing ||
           before.nWidth != logo->nWidth || before.nHeight != logo->nHeight || before.nOrgX != logo->nOrgX ||
           before.nOrgY != logo->nOrgY;
}

int HI_OSD_Get_ImaSize(int index, int* width, int* height) {
    if (index < 0 || !width || !height) {
        OSD_PRT(HI_OSD_SRC, "QV_OSD_Get_ImaSize Para Err");
        return -1;
    }
    *width = ipc_conf[0];
    *height = ipc_conf[1];
    return 0;
}

int HI_OSD_Create_Bitmap(OsdLogo* logo) {
    // The bitmap holds 16-bit pixels: a record in another pixel mode is refused.
    if (!logo || !logo->pBitmap || logo->regHdl == -1 || logo->nPixelMode != 0) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Create_Bitmap Param Err");
        return -1;
    }
    const size_t pixels = size_t(logo->nWidth) * logo->nHeight;
    std::fill(logo->pBitmap, logo->pBitmap + pixels, HI_U16(OSD_BACKGROUND_PIXEL));

    for (int i = 0; i < logo->nLines && i < OSD_MAX_LINES; ++i) {
        const size_t start = logo->nLineStart[i], len = logo->nLineLen[i];
        const size_t top = size_t(i) * logo->nCellHeight;
        if (len == 0 || len >= OSD_LINE_BUF_LEN || start + len > sizeof logo->szTitle || top >= logo->nHeight)
            continue;
        char line[OSD_LINE_BUF_LEN] = {0};
        memcpy(line, logo->szTitle + start, len);
        const HI_U16 colour = i == logo->nSelLine ? logo->stColor.nSelColor : logo->stColor.nTextColor;
        HI_OSD_CreateBMP(logo->nPixelMode, logo->nCellWidth, logo->nWidth, static_cast<HI_U16>(logo->nHeight - top),
                         logo->nSpacing, logo->pBitmap + top * logo->nWidth, line, colour, logo->stColor.nEdgeColor);
    }

    BITMAP_S bitmap = {PIXEL_FORMAT_ARGB_1555, logo->nWidth, logo->nHeight, logo->pBitmap};
    const HI_S32 ret = HI_MPI_RGN_SetBitMap(logo->regHdl, &bitmap);
    if (ret != HI_SUCCESS)
        OSD_PRT(HI_OSD_SRC, "%s: HI_MPI_RGN_SetBitMap failed with %#x(%d)!", __FUNCTION__, ret, logo->regHdl);
    return 0;
}

int HI_OSD_Refresh_BitmapSize(void) { return 0; }

void HI_OSD_CreateBMP(HI_U16 mode, HI_U16 size, HI_U16 stride, HI_U16 rows, HI_S16 spacing, HI_U16* dest,
                      const char* text, HI_U16 colour, HI_U16 edge) {
    if (!dest || !text) return;
    FontShape font;
    const bool has_font = font_for_size(size, &font);
    const long step = (size & ~1) + spacing;
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    long x = 0;
    for (size_t i = 0; t[i] != '\0'; x += step) {
        int qu, wei;
        bool look_up = true;
        if (t[i] >= 0x80) {
            if (t[i + 1] == '\0') break;
            if (t[i + 1] >= 0x80) {
                qu = int(t[i]) - int(kGbBase);
                wei = int(t[i + 1]) - int(kGbBase);
            } else {  // the high byte is skipped; the ASCII byte takes this cell
                qu = kAsciiZone;
                wei = int(t[i + 1]) - 0x20;
                look_up = wei >= 1 && wei <= QV_HZ_POSITIONS;
            }
            i += 2;
        } else {
            qu = kAsciiZone;
            wei = int(t[i]) - 0x20;
            look_up = wei >= 1 && wei <= QV_HZ_POSITIONS;
            i += 1;
        }
        unsigned char glyph[OSD_GLYPH_MAX_BYTES];
        if (!look_up) continue;
        if (HI_OSD_GetCharBit(glyph, static_cast<HI_S16>(qu), static_cast<HI_S16>(wei), static_cast<HI_S16>(size)) != 0)
            continue;
        if (!has_font || x <= -kCellSize * 2 || x > 0xFFFF) continue;  // no font, or wholly outside any bitmap
        if (mode == 0)
            HI_OSD_DrawBitmapBit(int(x), glyph, colour, edge, dest, stride, rows, size);
        else
            HI_OSD_DrawBitmapBit32(int(x), glyph, colour, edge, dest, stride, rows, size);
    }
}

int HI_OSD_GetCharBit(void* glyph, HI_S16 qu, HI_S16 wei, HI_S16 size) {
    if (qu > QV_HZ_POSITIONS || qu < 1 || wei > QV_HZ_POSITIONS || wei < 1) {
        OSD_PRT(HI_OSD_SRC, "QV_OSD_GetCharBit qu = %d wei = %d", qu, wei);
        return 1;
    }
    const int pos = (qu - 1) * QV_HZ_POSITIONS + wei - 1;
    if (pos >= QV_HZ_GLYPHS) {
        OSD_PRT(HI_OSD_SRC, "QV_OSD_GetCharBit pos = %d", pos);
        return 2;
    }
    FontShape font;
    if (glyph && font_for_size(size, &font))
        memcpy(glyph, font.table + size_t(pos) * font.glyph_bytes, size_t(font.glyph_bytes));
    return 0;
}

void HI_OSD_DrawBitmapBit(int x, const void* glyph, HI_U16 colour, HI_U16 edge, HI_U16* dest, HI_U16 stride,
                          HI_U16 rows, HI_U16 size) {
    if (!dest) return;
    walk_glyph(x, glyph, stride, rows, size, [&](size_t row, size_t col, bool is_edge) {
        dest[row * stride + col] = is_edge ? edge : colour;
    });
}

void HI_OSD_DrawBitmapBit32(int x, const void* glyph, HI_U16 colour, HI_U16, HI_U16* dest, HI_U16 stride,
                            HI_U16 rows, HI_U16 size) {
    if (!dest) return;
    // A 32-bit pixel is two 16-bit words: the colour in both, the edge 0.
    walk_glyph(x, glyph, stride, rows, size, [&](size_t row, size_t col, bool is_edge) {
        HI_U16* pixel = dest + 2 * (row * stride + col);
        pixel[0] = pixel[1] = is_edge ? 0 : colour;
    });
}
