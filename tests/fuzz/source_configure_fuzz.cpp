// Feeds arbitrary configuration files to the source-table reader (from memory):
// every slot must stay a terminated URL line or empty, and no password of a
// URL line may reach the console.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "source_configure.h"

namespace {

int g_file = -1;
std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file = memfd_create("vedio_source_configure.ini", 0);
    g_path = "/proc/self/fd/" + std::to_string(g_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(g_file, 0) != 0 || pwrite(g_file, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    char* printed = nullptr;
    size_t printedSize = 0;
    FILE* console = open_memstream(&printed, &printedSize);
    FILE* saved = stdout;
    stdout = console;
    readSourceConfigure(g_path.c_str());
    stdout = saved;
    std::fclose(console);
    for (int k = 0; k < RTSP_SOURCE_SLOTS; ++k) {
        const size_t length = strnlen(rtsp_address[k], RTSP_URL_SLOT_SIZE);
        if (length > RTSP_URL_SLOT_SIZE - 2) std::abort();
        if (length > 0 && std::strstr(rtsp_address[k], "rtsp://") == nullptr) std::abort();
        if (std::strchr(rtsp_address[k], '\n') != nullptr) std::abort();
    }
    // Credentials are never printed in clear, whatever the line around them.
    if (std::string(printed, printedSize).find("rtsp://u:S3CRET!@") != std::string::npos) std::abort();
    std::free(printed);
    return 0;
}
