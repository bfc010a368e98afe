// Feeds arbitrary files to the BMP loader, into buffers of arbitrary but
// exactly known size: any read or write outside them is a finding.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "loadbmp.h"

namespace {

std::string g_path;

uint32_t take(const uint8_t*& data, size_t& size, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && size > 0; ++i, ++data, --size) v |= uint32_t(*data) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_path = "/tmp/loadbmp_fuzz_" + std::to_string(getpid()) + ".bmp";
    std::atexit([] { std::remove(g_path.c_str()); });
    const int null = open("/dev/null", O_WRONLY);  // the loader reports every refusal
    if (null >= 0) dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes choose the load and its destination; the rest is the file.
    const uint32_t mode = take(data, size, 1) % 4;
    const int format = int(take(data, size, 1) % 10) - 1;
    const uint32_t buf_size = take(data, size, 3) % (4u << 20);
    const uint32_t canvas_w = take(data, size, 2), canvas_h = take(data, size, 2), stride = take(data, size, 2);

    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::unique_ptr<uint8_t[]> buf(new uint8_t[buf_size ? buf_size : 1]);
    BmpImage img{canvas_w, canvas_h, mode == 0 ? stride : 0, buf_size ? buf.get() : nullptr, buf_size};
    switch (mode) {
        case 0: LoadBMP(g_path.c_str(), &img); break;
        case 1: LoadBMPEx(g_path.c_str(), &img, format); break;
        case 2: img.stride = stride, LoadBMPCanvas(g_path.c_str(), &img, format); break;
        case 3: {
            BmpSurface surface{format, nullptr, 0, 0, 0};
            CreateSurfaceByBitMap(g_path.c_str(), &surface, buf.get(), buf_size);
            break;
        }
    }
    return 0;
}
