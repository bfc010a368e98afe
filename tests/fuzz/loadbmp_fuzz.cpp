// Feeds arbitrary files to every entry of the BMP loader, into buffers of
// arbitrary but exactly known size: any read or write outside them is a
// finding. The file lives in memory; a ".bmp" name links to it for the
// entries that choose by extension.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "loadbmp.h"

namespace {

int g_file = -1;
std::string g_path;  // ends in ".bmp", a link to the in-memory file

uint32_t take(const uint8_t*& data, size_t& size, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && size > 0; ++i, ++data, --size) v |= uint32_t(*data) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file = memfd_create("loadbmp_fuzz", 0);
    g_path = (std::filesystem::temp_directory_path() / ("loadbmp_fuzz_" + std::to_string(getpid()) + ".bmp")).string();
    std::remove(g_path.c_str());
    if (symlink(("/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(g_file)).c_str(), g_path.c_str()) != 0) {
        std::abort();
    }
    std::atexit([] { std::remove(g_path.c_str()); });
    const int null = open("/dev/null", O_WRONLY);  // the loader reports every refusal
    if (null >= 0) dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes choose the entry and its destination; the rest is the file.
    const uint32_t mode = take(data, size, 1) % 11;
    const int format = int(take(data, size, 1) % 10) - 1;
    const uint32_t buf_size = take(data, size, 3) % (4u << 20);
    const uint32_t canvas_w = take(data, size, 2), canvas_h = take(data, size, 2), stride = take(data, size, 2);
    if (ftruncate(g_file, 0) != 0 || pwrite(g_file, data, size, 0) != static_cast<ssize_t>(size)) return 0;

    std::unique_ptr<uint8_t[]> buf(new uint8_t[buf_size ? buf_size : 1]);
    const char* path = g_path.c_str();
    BmpImage img{canvas_w, canvas_h, mode == 0 ? stride : 0, buf_size ? buf.get() : nullptr, buf_size};
    BmpSurface surface{format, nullptr, HI_U16(canvas_h), HI_U16(canvas_w), HI_U16(stride)};
    switch (mode) {
        case 0: LoadBMP(path, &img); break;
        case 1: LoadBMPEx(path, &img, format); break;
        case 2: img.stride = stride, LoadBMPCanvas(path, &img, format); break;
        case 3: CreateSurfaceByBitMap(path, &surface, buf.get(), buf_size); break;
        case 4: {
            BmpFileHeader header;
            BmpInfo info;
            GetBmpInfo(path, &header, &info);
            break;
        }
        case 5: LoadImage(path, &img); break;
        case 6: LoadImageEx(path, &img, format); break;
        case 7: img.stride = stride, LoadCanvasEx(path, &img, format); break;
        case 8: LoadBitMap2Surface(path, &surface, buf.get(), buf_size); break;
        case 9:
            CreateSurfaceByCanvas(path, &surface, buf.get(), HI_U16(canvas_w), HI_U16(canvas_h), HI_U16(stride),
                                  buf_size);
            break;
        case 10:  // one pixel of the file in each of the loader's colour formats
            OSD_MAKECOLOR_U16(uint8_t(stride), uint8_t(stride >> 8), uint8_t(canvas_h),
                              s_OSDCompInfo[canvas_w % OSD_COLOR_FMT_BUTT]);
            break;
    }
    return 0;
}
