/* Title records and their overlay regions: building, showing and destroying a
 * title, and rendering its text from the built-in fonts into an ARGB1555
 * bitmap. */
#ifndef QV_OSD_API_H
#define QV_OSD_API_H

#include "qv_osd.h"

#define OSD_BITMAP_MAX_BYTES 1048576 /* the largest title bitmap */
#define OSD_BACKGROUND_PIXEL 0x5555  /* bit 15 clear: transparent */
#define OSD_LINE_BUF_LEN 128         /* lines of 128 bytes or more are left blank */
#define OSD_GLYPH_MAX_BYTES 32

#ifdef __cplusplus
extern "C" {
#endif

/* ---- records and regions ---- */
OsdLogo* HI_Create_Osd(int handle, OsdLogo** slot, int vochn, OsdPoint origin, OsdColor colours, const char* title,
                       HI_S16 font, HI_U8 show);
int HI_OSD_Build(OsdLogo* logo);
int HI_Create_Osd_Reg(OsdLogo* logo);
int HI_OSD_Set_Show(OsdLogo* logo, int show);
int HI_OSD_Destroy(OsdLogo* logo);

/* ---- record refreshes ---- */
int HI_OSD_Refresh_Title(OsdLogo* logo);
int HI_OSD_Refresh_Color(OsdLogo* logo);
int HI_OSD_Refresh_Org(OsdLogo* logo);
int HI_OSD_Check_ImaSizeChange(OsdLogo* logo);
int HI_OSD_Refresh_SelLine(OsdLogo* logo, int line);

/* ---- rendering ---- */
int HI_OSD_Parse_OsdTitle(OsdLogo* logo);
int HI_OSD_Get_BmpSize(OsdLogo* logo);
int HI_OSD_Get_ImaSize(int index, int* width, int* height);
int HI_OSD_Create_Bitmap(OsdLogo* logo);
int HI_OSD_Refresh_BitmapSize(void);
/* Draws one line of text into the `rows` x `stride` pixels at dest; nothing is
 * drawn outside them. */
void HI_OSD_CreateBMP(HI_U16 mode, HI_U16 size, HI_U16 stride, HI_U16 rows, HI_S16 spacing, HI_U16* dest,
                      const char* text, HI_U16 colour, HI_U16 edge);
/* Copies one glyph (up to OSD_GLYPH_MAX_BYTES) into `glyph`: 0, or 1 for a zone
 * or position outside 1..94, 2 for a glyph beyond the tables. */
int HI_OSD_GetCharBit(void* glyph, HI_S16 qu, HI_S16 wei, HI_S16 size);
/* Draws one glyph with its left edge at column x of dest (16-bit pixels). */
void HI_OSD_DrawBitmapBit(int x, const void* glyph, HI_U16 colour, HI_U16 edge, HI_U16* dest, HI_U16 stride,
                          HI_U16 rows, HI_U16 size);
/* The same for 32-bit pixels: dest holds rows x stride pixels of 4 bytes. */
void HI_OSD_DrawBitmapBit32(int x, const void* glyph, HI_U16 colour, HI_U16 edge, HI_U16* dest, HI_U16 stride,
                            HI_U16 rows, HI_U16 size);

#ifdef __cplusplus
}
#endif

#endif
