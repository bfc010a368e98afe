// The configuration file's source table: one URL a line into nine fixed slots.
#include "source_configure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "RTSPUrl.hh"

char rtsp_address[RTSP_SOURCE_SLOTS][RTSP_URL_SLOT_SIZE];

namespace {

constexpr char kRtspUrlMark[] = "rtsp://";

// One line of the file is one piece of text; its line end (LF, CR LF, or a
// CR alone at the file's end) is not part of it.
std::string_view withoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// A line of the file as our own reports show it: bytes outside printable
// ASCII (control and escape bytes, which would act on the console) and the
// backslash as \xNN, then the password masked.
std::string shownLine(const std::string& line) {
    std::string shown;
    for (const unsigned char c : line) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return maskedUrl(shown.c_str());
}

}  // namespace

// Every URL is printed with its password masked, and no other text of the
// file is printed.
int readSourceConfigure(const char* path) {
    std::memset(rtsp_address, 0, sizeof rtsp_address);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        std::perror("fialed open configure file!!!\n");
        return 0;
    }
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t read;
    int slot = 0, stored = 0;
    while ((read = getline(&buffer, &capacity, file)) >= 0) {
        const std::string line(withoutLineEnd(std::string_view(buffer, static_cast<size_t>(read))));
        if (line.find(kRtspUrlMark) == std::string::npos) continue;
        if (slot >= RTSP_SOURCE_SLOTS) {
            std::printf("more than %d source URLs: \"%s\" ignored\n", RTSP_SOURCE_SLOTS, shownLine(line).c_str());
            continue;
        }
        if (line.size() >= RTSP_URL_SLOT_SIZE - 1 || line.find('\0') != std::string::npos) {
            // A cut URL would reach some other address: the source stays empty.
            std::printf("source %d: URL of %zu characters does not fit its slot (at most %d), source left empty: \"%s\"\n",
                        slot + 1, line.size(), RTSP_URL_SLOT_SIZE - 2, shownLine(line).c_str());
            ++slot;
            continue;
        }
        std::memcpy(rtsp_address[slot], line.c_str(), line.size() + 1);
        std::printf("rsssss%s\n", maskedUrl(rtsp_address[slot]).c_str());
        ++slot;
        ++stored;
    }
    std::free(buffer);
    std::fclose(file);
    return stored;
}
