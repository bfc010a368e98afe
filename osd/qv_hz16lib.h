/* The built-in GB2312 dot-matrix fonts of the titles, generated at build time.
 *
 * Every table holds GB2312 zones 1 to 87 with 94 positions each, whether
 * GB2312 assigns them or not; the glyph of zone qu, position wei (both from 1)
 * is number (qu - 1) * 94 + (wei - 1). Rows run top to bottom; in a row the
 * most significant bit of the first byte is the leftmost dot. Zone 3 holds the
 * full-width forms of ASCII 0x21 to 0x7E. */
#ifndef QV_HZ16LIB_H
#define QV_HZ16LIB_H

#define QV_HZ_ZONES 87
#define QV_HZ_POSITIONS 94
#define QV_HZ_GLYPHS (QV_HZ_ZONES * QV_HZ_POSITIONS)

#define QV_HZ16_GLYPH_BYTES 32 /* 16 rows of 2 bytes */
#define QV_HZ12_GLYPH_BYTES 24 /* 12 rows of 2 bytes, the dots in the high 12 bits */
#define QV_HZ8_GLYPH_BYTES 8   /* 8 rows of 1 byte */

#ifdef __cplusplus
extern "C" {
#endif

extern const unsigned char g_real_HZ16p[QV_HZ_GLYPHS * QV_HZ16_GLYPH_BYTES];
extern const unsigned char g_real_HZ12p[QV_HZ_GLYPHS * QV_HZ12_GLYPH_BYTES];
extern const unsigned char g_real_HZ8p[QV_HZ_GLYPHS * QV_HZ8_GLYPH_BYTES];

#ifdef __cplusplus
}
#endif

#endif
