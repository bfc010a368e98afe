// The BMP loader. A file is read in two steps: its headers (GetBmpInfo), then,
// once the picture and the destination have passed their checks, the pixel
// rows, which are turned upright and converted into the caller's buffer.
#include "loadbmp.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

// Turns the picture in an uncompressed BMP file into rows of pixels in memory the caller owns. The
// surface functions wrap that memory in a BmpImage and go through load_by_extension, which looks
// at the file name and then runs one of the three loads. These differ in their LoadMode and share
// load_bitmap, where the size checks come before the first write to the buffer. GetBmpInfo opens
// the file by itself, so a load opens it twice. Refusals come back as -1, but pixel data that ends
// early still counts as success. The table's rows follow OSD_COLOR_FMT_E, each as alpha, red,
// green and blue bits.
const OSD_COMP_INFO s_OSDCompInfo[OSD_COLOR_FMT_BUTT] = {
    {0, 4, 4, 4}, {4, 4, 4, 4}, {0, 5, 5, 5}, {0, 5, 6, 5}, {1, 5, 5, 5}, {0, 0, 0, 0}, {0, 8, 8, 8}, {8, 8, 8, 8},
};

namespace {

// The file starts with 0x42, 0x4D; le16 makes the second byte the high one, hence 0x4D42.
constexpr HI_U16 kBmpSignature = 0x4D42;  // "BM"
// 4 + 2 + 2 + 4 bytes; the two signature bytes before them are read separately.
constexpr size_t kFileHeaderBytes = 12;
// The 40-byte info header plus one 4-byte palette entry.
constexpr size_t kInfoBytes = 44;
constexpr long kMaxSide = 0xFFFF;  // widths and heights are 16-bit

// The mode settles the output pixel's size, where the stride comes from, and whether the picture's
// size is written back to the caller's BmpImage.
enum class LoadMode {
    Copy,     // LoadBMP: pixels as they are, 3- and 4-byte pixels into 4 bytes
    Convert,  // LoadBMPEx: into a colour format, rows as wide as the picture
    Canvas,   // LoadBMPCanvas: into a colour format, rows at the canvas's stride
};

// Building values from single bytes makes the result independent of the host's byte order and of
// alignment.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift: p[3] << 24 on a plain int would overflow from 0x80 up.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads up to n bytes; what the file does not hold reads as zeros.
void read_zero_filled(FILE* f, uint8_t* buf, size_t n) {
    // Clearing first lets the result of fread be ignored. A header cut short then decodes to
    // zeros, and check_picture refuses a bit count or a size of 0.
    memset(buf, 0, n);
    (void)!fread(buf, 1, n, f);
}

// unique_ptr skips the deleter when it holds null, so fclose is not reached after a failed fopen,
// and each early return closes an open file.
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File open_for_reading(const char* filename) {
    File f(fopen(filename, "rb"));
    if (!f) printf("Open file faild:%s!\n", filename);
    return f;
}

// The picture as the file describes it, after the checks.
struct Picture {
    size_t width = 0, height = 0;
    size_t src_pixel = 0;  // bytes per source pixel: 2, 3 or 4
    size_t src_row = 0;    // bytes per source row, padded to 4
    // Counted from the start of the file, so the pixel rows are found whatever lies between them
    // and the headers.
    uint32_t data_offset = 0;
};

// The checks common to the three loads; 0 and the picture, or -1 after the message.
int check_picture(const char* filename, Picture* pic) {
    if (!filename) {
        printf("OSD_LoadBMP: filename=NULL\n");
        return -1;
    }
    BmpFileHeader file_header;
    BmpInfo info;
    if (GetBmpInfo(filename, &file_header, &info) < 0) return -1;
    const BmpInfoHeader& h = info.bmiHeader;
    const HI_U16 bits = h.biBitCount;
    // Palette pictures of 1, 4 or 8 bits stop here, which is why the loads have no use for
    // bmiColors.
    if (bits / 8 <= 1 || (bits != 16 && bits != 24 && bits != 32)) {
        printf("bitmap format not supported!\n");
        return -1;
    }
    // With compression 0 each row has the same byte length, which the row arithmetic in
    // load_bitmap depends on.
    if (h.biCompression != 0) {
        printf("not support compressed bitmap file!\n");
        return -1;
    }
    // A negative height means the rows are stored top-down. load_bitmap reverses the rows of
    // whatever it accepts, so such a picture would come out upside down.
    if (h.biHeight < 0) {
        printf("bmpInfo.bmiHeader.biHeight < 0\n");
        return -1;
    }
    // From here on both sides lie in 1 to 65535: the casts to size_t keep their values, and rows -
    // 1 in fits_destination cannot wrap below zero.
    if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight > kMaxSide) {
        printf("bitmap size not supported!\n");
        return -1;
    }
    pic->width = size_t(h.biWidth);
    pic->height = size_t(h.biHeight);
    pic->src_pixel = bits / 8;
    // BMP rows are padded to a multiple of 4: 5 pixels of 3 bytes take 15, and (15 + 3) & ~3 gives
    // 16.
    pic->src_row = (pic->width * pic->src_pixel + 3) & ~size_t(3);
    pic->data_offset = file_header.bfOffBits;
    return 0;
}

// Bytes per output pixel.
size_t output_pixel(LoadMode mode, const Picture& pic, int format) {
    if (mode == LoadMode::Copy) return pic.src_pixel == 2 ? 2 : 4;
    return format < OSD_COLOR_FMT_RGB888 ? 2 : 4;
}

// Whether `rows` rows of `row_bytes` at `stride` fit the caller's buffer.
bool fits_destination(size_t row_bytes, size_t rows, size_t stride, const BmpImage& dst) {
    // A row longer than the stride would run into the row after it.
    if (row_bytes > stride) {
        printf("Bitmap's stride(%zu) is bigger than canvas's stide(%zu). Load bitmap error!\n", row_bytes, stride);
        return false;
    }
    // The last row needs no padding after it: 10 rows of 20 bytes at stride 32 need 9 * 32 + 20 =
    // 308 bytes, not 320.
    const size_t needed = (rows - 1) * stride + row_bytes;
    // A null buffer counts as 0 bytes, so it is refused here whatever u32BufSize says.
    const size_t available = dst.pRGBBuffer ? dst.u32BufSize : 0;
    if (needed > available) {
        printf("Bitmap's size(%zu) is bigger than buffer's size(%zu). Load bitmap error!\n", needed, available);
        return false;
    }
    return true;
}

// The canvas's own limits, in this order: stride, height, width.
bool fits_canvas(const Picture& pic, const BmpImage& canvas) {
    // This compares the padded source row, not the converted one: a 24-bit picture 100 pixels wide
    // needs a stride of 300 even for RGB565, whose rows take 200 bytes. The converted row is
    // measured later by fits_destination.
    if (canvas.stride < pic.src_row) {
        printf("Bitmap's stride(%zu) is bigger than canvas's stide(%u). Load bitmap error!\n", pic.src_row,
               canvas.stride);
        return false;
    }
    if (canvas.u32Height < pic.height) {
        printf("Bitmap's height(%zu) is bigger than canvas's height(%u). Load bitmap error!\n", pic.height,
               canvas.u32Height);
        return false;
    }
    // A canvas may be larger than the picture, which then fills the top left corner while the rest
    // of the canvas keeps its old contents.
    if (canvas.u32Width < pic.width) {
        printf("Bitmap's width(%zu) is bigger than canvas's width(%u). Load bitmap error!\n", pic.width,
               canvas.u32Width);
        return false;
    }
    return true;
}

void convert_pixel(LoadMode mode, int format, size_t src_pixel, const uint8_t* src, uint8_t* dst) {
    if (mode == LoadMode::Copy) {
        memcpy(dst, src, src_pixel);
        // The fourth byte is set for 4-byte sources too, replacing their own. A 2-byte pixel has
        // no such byte; dst[3] would belong to its neighbour.
        if (src_pixel > 2) dst[3] = 0x80;
        return;
    }
    // 2- and 4-byte pixels pass through bit for bit; 3-byte pixels alone are repacked below.
    if (src_pixel != 3) {
        memcpy(dst, src, src_pixel);
    } else if (format >= OSD_COLOR_FMT_RGB444 && format <= OSD_COLOR_FMT_RGB1555) {
        // The range test above keeps the table index within 0 to 4. The result goes out through
        // memcpy because an odd stride can leave dst unaligned for a 16-bit store.
        const HI_U16 v = OSD_MAKECOLOR_U16(src[0], src[1], src[2], s_OSDCompInfo[format]);
        memcpy(dst, &v, sizeof v);
    } else if (format == OSD_COLOR_FMT_RGB888 || format == OSD_COLOR_FMT_RGB8888) {
        // Both formats use 4 bytes per pixel here, keep the file's byte order and get 0xFF as the
        // fourth byte.
        memcpy(dst, src, 3);
        dst[3] = 0xFF;
    } else {
        printf("file(%s), line(%d), no such format!\n", "loadbmp", __LINE__);
    }
}

int load_bitmap(const char* filename, BmpImage* image, LoadMode mode, int format) {
    Picture pic;
    if (check_picture(filename, &pic) < 0 || !image) return -1;
    File f = open_for_reading(filename);
    if (!f) return -1;

    const size_t out_pixel = output_pixel(mode, pic, format);
    // convert_pixel would copy 4 bytes into each 2-byte place, and the last pixel of a row would
    // spill past the length that fits_destination checks.
    if (mode != LoadMode::Copy && pic.src_pixel == 4 && out_pixel == 2) {
        printf("bitmap format not supported!\n");  // 4-byte pixels do not fit a 2-byte format
        return -1;
    }
    size_t stride = 0;
    switch (mode) {
        // A stride given by the caller is kept, and fits_destination refuses it if it is shorter
        // than a row. Convert mode ignores the caller's value.
        case LoadMode::Copy: stride = image->stride ? image->stride : pic.width * out_pixel; break;
        case LoadMode::Convert: stride = pic.width * out_pixel; break;
        case LoadMode::Canvas:
            if (!fits_canvas(pic, *image)) return -1;
            stride = image->stride;
            break;
    }
    // This must stay ahead of the conversion loop, which does no bounds checks of its own. On
    // refusal the image's fields are still as the caller set them.
    if (!fits_destination(pic.width * out_pixel, pic.height, stride, *image)) return -1;

    const size_t total = pic.height * pic.src_row;
    // The trailing () zeroes the block, so rows missing from the file convert from zeros instead
    // of leftover heap contents.
    std::unique_ptr<uint8_t[]> src(new (std::nothrow) uint8_t[total]());
    if (!src) {
        printf("not enough memory to malloc!\n");
        return -1;
    }
    // A failed seek skips the read and leaves the whole block zero. Either failure is reported,
    // yet the load goes on and returns 0. As the bottom row is stored first, a file cut short
    // loses the top of the picture.
    if (fseek(f.get(), long(pic.data_offset), SEEK_SET) != 0 || fread(src.get(), 1, total, f.get()) != total) {
        // Rows the file does not hold stay zero.
        if (mode == LoadMode::Copy)
            printf("fread error!line:%d\n", __LINE__);
        else
            printf("fread (%d*%d)error!line:%d\n", int(pic.height), int(pic.src_row), __LINE__);
        perror("fread:");
    }

    // CreateSurfaceByBitMap takes its surface size from these fields; a canvas keeps the size its
    // caller gave.
    if (mode != LoadMode::Canvas) {
        image->u32Width = HI_U32(pic.width);
        image->u32Height = HI_U32(pic.height);
        image->stride = HI_U32(stride);
    }
    auto* out = static_cast<uint8_t*>(image->pRGBBuffer);
    for (size_t i = 0; i < pic.height; ++i) {
        // The last stored row is the top one: with height 3, output row 0 reads stored row 2 and
        // output row 2 reads stored row 0.
        const uint8_t* src_row = src.get() + (pic.height - 1 - i) * pic.src_row;
        uint8_t* out_row = out + i * stride;
        for (size_t j = 0; j < pic.width; ++j)
            convert_pixel(mode, format, pic.src_pixel, src_row + j * pic.src_pixel, out_row + j * out_pixel);
    }
    return 0;
}

// The three loads behind the check of the name's extension.
template <class Load>
int load_by_extension(const char* filename, const char* no_extension_message, Load load) {
    // A null or empty name ends here, before any file is opened.
    const char* ext = GetExtName(filename);
    if (!ext) {
        printf("%s\n", no_extension_message);
        return -1;
    }
    // The comparison is case-sensitive: "bmp" passes and "BMP" does not.
    if (strcmp(ext, "bmp") != 0) {
        printf("not supported image file!\n");
        return -1;
    }
    if (load() != 0) {
        printf("OSD_LoadBMP error!\n");
        return -1;
    }
    return 0;
}

}  // namespace

int GetBmpInfo(const char* filename, BmpFileHeader* pBmpFileHeader, BmpInfo* pBmpInfo) {
    if (!filename) {
        printf("OSD_LoadBMP: filename=NULL\n");
        return -1;
    }
    if (!pBmpFileHeader || !pBmpInfo) return -1;
    File f = open_for_reading(filename);
    if (!f) return -1;
    uint8_t sig[2];
    // The three reads follow each other without seeking: signature at offset 0, file header at 2,
    // info at 14. Up to the signature test the caller's structures are untouched.
    read_zero_filled(f.get(), sig, sizeof sig);
    if (le16(sig) != kBmpSignature) {
        printf("not bitmap file\n");
        return -1;
    }
    uint8_t fh[kFileHeaderBytes], ih[kInfoBytes];
    read_zero_filled(f.get(), fh, sizeof fh);
    read_zero_filled(f.get(), ih, sizeof ih);
    *pBmpFileHeader = BmpFileHeader{le32(fh), le16(fh + 4), le16(fh + 6), le32(fh + 8)};
    BmpInfoHeader& h = pBmpInfo->bmiHeader;
    h.biSize = le32(ih);
    // Width and height are signed: 0xFFFFFFF0 becomes -16, which lets check_picture recognise a
    // top-down picture.
    h.biWidth = static_cast<HI_S32>(le32(ih + 4));
    h.biHeight = static_cast<HI_S32>(le32(ih + 8));
    h.biPlanes = le16(ih + 12);
    h.biBitCount = le16(ih + 14);
    h.biCompression = le32(ih + 16);
    h.biSizeImage = le32(ih + 20);
    h.biXPelsPerMeter = static_cast<HI_S32>(le32(ih + 24));
    h.biYPelsPerMeter = static_cast<HI_S32>(le32(ih + 28));
    h.biClrUsed = le32(ih + 32);
    h.biClrImportant = le32(ih + 36);
    // Filled whether or not the picture has a palette; without one these are simply the bytes that
    // follow the header.
    pBmpInfo->bmiColors[0] = BmpRgbQuad{ih[40], ih[41], ih[42], ih[43]};
    return 0;
}

// The format argument 0 has no effect, since Copy mode returns before a format is looked at.
int LoadBMP(const char* filename, BmpImage* pVideoLogo) { return load_bitmap(filename, pVideoLogo, LoadMode::Copy, 0); }

int LoadBMPEx(const char* filename, BmpImage* pVideoLogo, int enFmt) {
    return load_bitmap(filename, pVideoLogo, LoadMode::Convert, enFmt);
}

int LoadBMPCanvas(const char* filename, BmpImage* pVideoLogo, int enFmt) {
    return load_bitmap(filename, pVideoLogo, LoadMode::Canvas, enFmt);
}

const char* GetExtName(const char* filename) {
    if (!filename) {
        printf("filename can't be null!");
        return nullptr;
    }
    const size_t len = strlen(filename);
    // Without this test the last return would point past the terminator of an empty name.
    if (len == 0) return nullptr;
    // The search runs from the end, so "a.b.bmp" gives "bmp". The result points into filename and
    // lives as long as it does.
    for (size_t i = len; i >= 1; --i)
        if (filename[i] == '.') return filename + i + 1;
    // Index 0 is outside the loop, so ".bmp" arrives here and still yields "bmp".
    return filename + 1;
}

int LoadImage(const char* filename, BmpImage* pVideoLogo) {
    return load_by_extension(filename, "GetExtName error!", [&] { return LoadBMP(filename, pVideoLogo); });
}

int LoadImageEx(const char* filename, BmpImage* pVideoLogo, int enFmt) {
    return load_by_extension(filename, "LoadImageEx error!", [&] { return LoadBMPEx(filename, pVideoLogo, enFmt); });
}

int LoadCanvasEx(const char* filename, BmpImage* pVideoLogo, int enFmt) {
    return load_by_extension(filename, "LoadCanvasEx error!",
                             [&] { return LoadBMPCanvas(filename, pVideoLogo, enFmt); });
}

int LoadBitMap2Surface(const char* pszFileName, const BmpSurface* pstSurface, HI_U8* pu8Virt, HI_U32 u32Size) {
    if (!pstSurface) return -1;
    // A surface stride of 0 means rows as wide as the picture. The size found by the load stays in
    // this local image, as the surface is const.
    BmpImage image = {0, 0, pstSurface->u16Stride, pu8Virt, u32Size};
    return LoadImage(pszFileName, &image);
}

int CreateSurfaceByBitMap(const char* pszFileName, BmpSurface* pstSurface, HI_U8* pu8Virt, HI_U32 u32Size) {
    if (!pstSurface) return -1;
    // The stride is tested after the load, so a refusal for a wide row (20000 pixels of 4 bytes
    // make 80000) comes when the buffer has already been written.
    BmpImage image = {0, 0, 0, pu8Virt, u32Size};
    // A surface describes its picture in 16 bits: a wider row cannot be one.
    if (LoadImageEx(pszFileName, &image, pstSurface->enColorFmt) < 0 || image.stride > 0xFFFF) {
        printf("load bmp error!\n");
        return -1;
    }
    // These casts lose nothing: check_picture limits both sides to 65535 and the stride was tested
    // above.
    pstSurface->u16Height = static_cast<HI_U16>(image.u32Height);
    pstSurface->u16Width = static_cast<HI_U16>(image.u32Width);
    pstSurface->u16Stride = static_cast<HI_U16>(image.stride);
    return 0;
}

int CreateSurfaceByCanvas(const char* pszFileName, BmpSurface* pstSurface, HI_U8* pu8Virt, HI_U16 u16Width,
                          HI_U16 u16Height, HI_U16 u16Stride, HI_U32 u32Size) {
    if (!pstSurface) return -1;
    BmpImage canvas = {u16Width, u16Height, u16Stride, pu8Virt, u32Size};
    if (LoadCanvasEx(pszFileName, &canvas, pstSurface->enColorFmt) < 0) {
        printf("load bmp error!\n");
        return -1;
    }
    // The surface takes the canvas's size, not the picture's, and is left alone when the load
    // fails.
    pstSurface->u16Height = u16Height;
    pstSurface->u16Width = u16Width;
    pstSurface->u16Stride = u16Stride;
    return 0;
}

HI_U16 OSD_MAKECOLOR_U16(HI_U8 byte0, HI_U8 byte1, HI_U8 byte2, OSD_COMP_INFO compinfo) {
    const HI_U32 a = compinfo.u32AlphaLen, r = compinfo.u32RedLen, g = compinfo.u32GreenLen, b = compinfo.u32BlueLen;
    // Longer fields would make 8 - r or 16 - a wrap around and turn the shifts below into
    // undefined behaviour.
    if (r > 8 || g > 8 || b > 8 || a > 16) return 0;  // not a 16-bit layout
    // Each byte keeps its top bits, byte0 lowest. In RGB565 the bytes 0x00, 0x80, 0xFF give 0 |
    // 0x20 << 5 | 0x1F << 11 = 0xFC00. byte0 is shifted by the red length into the blue field,
    // which relies on the two being equal, as they are in each row of s_OSDCompInfo.
    HI_U32 v = (HI_U32(byte0) >> (8 - r)) | ((HI_U32(byte1) >> (8 - g)) << b) | ((HI_U32(byte2) >> (8 - b)) << (b + g));
    // Alpha fills the top bits with ones: 4 bits give 0xF000, 1 bit gives 0x8000.
    if (a) v |= ((1u << a) - 1) << (16 - a);
    return static_cast<HI_U16>(v);
}
