/* The BMP loader: reads an uncompressed Windows BMP picture of 16, 24 or 32
 * bits per pixel and converts its pixels, turned upright, into a caller's
 * buffer as 16-bit or 32-bit pixels in one of eight colour formats.
 *
 * Every file is treated as hostile: the header fields are decoded with bounds,
 * the picture's sizes are checked without wrapping, and a load that would not
 * fit the caller's buffer (u32BufSize bytes) is refused before anything is
 * written. Messages go to standard output. */
#ifndef LOADBMP_H
#define LOADBMP_H

#include "hi_types.h"

/* The colour formats: indexes of s_OSDCompInfo. */
typedef enum {
    OSD_COLOR_FMT_RGB444 = 0,
    OSD_COLOR_FMT_RGB4444 = 1,
    OSD_COLOR_FMT_RGB555 = 2,
    OSD_COLOR_FMT_RGB565 = 3,
    OSD_COLOR_FMT_RGB1555 = 4,
    OSD_COLOR_FMT_NONE = 5, /* no conversion */
    OSD_COLOR_FMT_RGB888 = 6,
    OSD_COLOR_FMT_RGB8888 = 7,
    OSD_COLOR_FMT_BUTT = 8
} OSD_COLOR_FMT_E;

/* Bit widths of one colour format. */
typedef struct {
    HI_U32 u32AlphaLen;
    HI_U32 u32RedLen;
    HI_U32 u32GreenLen;
    HI_U32 u32BlueLen;
} OSD_COMP_INFO;

extern const OSD_COMP_INFO s_OSDCompInfo[OSD_COLOR_FMT_BUTT];

/* The 12 bytes after the signature. */
typedef struct {
    HI_U32 bfSize;
    HI_U16 bfReserved1;
    HI_U16 bfReserved2;
    HI_U32 bfOffBits; /* file offset of the pixel data */
} BmpFileHeader;

typedef struct {
    HI_U32 biSize;
    HI_S32 biWidth;
    HI_S32 biHeight; /* negative: rows stored top-down */
    HI_U16 biPlanes;
    HI_U16 biBitCount;
    HI_U32 biCompression;
    HI_U32 biSizeImage;
    HI_S32 biXPelsPerMeter;
    HI_S32 biYPelsPerMeter;
    HI_U32 biClrUsed;
    HI_U32 biClrImportant;
} BmpInfoHeader;

typedef struct {
    HI_U8 rgbBlue;
    HI_U8 rgbGreen;
    HI_U8 rgbRed;
    HI_U8 rgbReserved;
} BmpRgbQuad;

/* The 44 bytes after the file header. */
typedef struct {
    BmpInfoHeader bmiHeader;
    BmpRgbQuad bmiColors[1];
} BmpInfo;

/* The loader's output: the picture's size and where its rows go. */
typedef struct {
    HI_U32 u32Width;
    HI_U32 u32Height;
    HI_U32 stride;     /* bytes from one output row to the next */
    HI_VOID* pRGBBuffer;
    HI_U32 u32BufSize; /* bytes pRGBBuffer holds */
} BmpImage;

typedef struct {
    HI_S32 enColorFmt; /* OSD_COLOR_FMT_E */
    HI_U8* pu8PhyAddr;
    HI_U16 u16Height;
    HI_U16 u16Width;
    HI_U16 u16Stride;
} BmpSurface;

#ifdef __cplusplus
extern "C" {
#endif

int GetBmpInfo(const char* filename, BmpFileHeader* pBmpFileHeader, BmpInfo* pBmpInfo);

/* 2-byte pixels stay 2 bytes, 3- and 4-byte pixels become 4 bytes with the
 * fourth byte 0x80. A stride of 0 is set to the picture's row. */
int LoadBMP(const char* filename, BmpImage* pVideoLogo);
/* Converts into `enFmt`; the stride is set to the picture's row. */
int LoadBMPEx(const char* filename, BmpImage* pVideoLogo, int enFmt);
/* Converts into a canvas of the given width, height and stride, which stay. */
int LoadBMPCanvas(const char* filename, BmpImage* pVideoLogo, int enFmt);

/* The text after the last '.' of the name, or null. */
const char* GetExtName(const char* filename);
int LoadImage(const char* filename, BmpImage* pVideoLogo);
int LoadImageEx(const char* filename, BmpImage* pVideoLogo, int enFmt);
int LoadCanvasEx(const char* filename, BmpImage* pVideoLogo, int enFmt);

/* Each takes the pixel buffer with its size in bytes. */
int LoadBitMap2Surface(const char* pszFileName, const BmpSurface* pstSurface, HI_U8* pu8Virt, HI_U32 u32Size);
int CreateSurfaceByBitMap(const char* pszFileName, BmpSurface* pstSurface, HI_U8* pu8Virt, HI_U32 u32Size);
int CreateSurfaceByCanvas(const char* pszFileName, BmpSurface* pstSurface, HI_U8* pu8Virt, HI_U16 u16Width,
                          HI_U16 u16Height, HI_U16 u16Stride, HI_U32 u32Size);

/* Packs one 3-byte pixel (blue, green, red as a BMP stores it). */
HI_U16 OSD_MAKECOLOR_U16(HI_U8 byte0, HI_U8 byte1, HI_U8 byte2, OSD_COMP_INFO compinfo);

#ifdef __cplusplus
}
#endif

#endif
