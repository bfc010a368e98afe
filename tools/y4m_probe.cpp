// Reads a YUV4MPEG2 output (1920x1080 from mosaro or a peer) from a FIFO as
// fast as it comes, and prints for every frame the time its last byte was
// read and what chosen windows of it show.
//
//   mosaro_y4m_probe FIFO [--seconds S] [--number X,Y,W,H]... [--picture X,Y,W,H]...
//       [--changed X,Y,W,H]... [--bars X,Y,W,H]...
//
// Output, flushed frame by frame: "# W H" once, then a line a frame
//
//   T CHANGED VALUE...
//
// T is CLOCK_MONOTONIC in nanoseconds when the frame's last byte was read,
// CHANGED 1 when the frame differs from the one before it (0 for a repeat),
// then one value a check, in the order given: --number the picture number
// shown in the window (picture_number.h) or -1, --picture 1 when the window
// shows a picture rather than a flat fill, --changed 1 when the window differs
// from the frame before (always 1 in the first frame), --bars 1 when it shows
// the 75% colour bars. Ends at the end of the stream, or S seconds after the first frame.
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "window_checks.h"
#include "y4m_reader.h"

namespace {

enum class Kind { Number, Picture, Changed, Bars };

struct Check {
    Kind kind;
    picture_number::Window window;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: mosaro_y4m_probe FIFO [--seconds S] [--number X,Y,W,H]... [--picture X,Y,W,H]... "
                 "[--changed X,Y,W,H]... [--bars X,Y,W,H]...\n");
    std::exit(2);
}

picture_number::Window window_arg(const char* text) {
    picture_number::Window w{};
    char end = 0;
    if (std::sscanf(text, "%d,%d,%d,%d%c", &w.x, &w.y, &w.width, &w.height, &end) != 4 || w.x < 0 || w.y < 0 ||
        w.width < 16 || w.height < 16)
        usage();
    return w;
}

// `before` is the frame before, or nothing for the first frame.
long check_value(const Check& c, const OutputPicture& picture, const OutputPicture* before) {
    switch (c.kind) {
        case Kind::Number: {
            const auto n = picture_number::read(picture.luma(), picture.width, c.window);
            return n ? long(*n) : -1;
        }
        case Kind::Picture: return shows_picture(picture, c.window) ? 1 : 0;
        case Kind::Changed: return before == nullptr || window_changed(picture, *before, c.window) ? 1 : 0;
        case Kind::Bars: return shows_colour_bars(picture, c.window) ? 1 : 0;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) usage();
    const char* path = argv[1];
    double seconds = 0;
    std::vector<Check> checks;
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc) usage();
        const std::string opt = argv[i];
        if (opt == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (opt == "--number") checks.push_back({Kind::Number, window_arg(argv[i + 1])});
        else if (opt == "--picture") checks.push_back({Kind::Picture, window_arg(argv[i + 1])});
        else if (opt == "--changed") checks.push_back({Kind::Changed, window_arg(argv[i + 1])});
        else if (opt == "--bars") checks.push_back({Kind::Bars, window_arg(argv[i + 1])});
        else usage();
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);  // waits for the writer
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    Y4mReader reader(fd);
    if (!reader.read_header()) {
        std::fprintf(stderr, "mosaro_y4m_probe: %s is not a 4:2:0 YUV4MPEG2 stream\n", path);
        return 1;
    }
    for (const Check& c : checks) {
        if (c.window.x + c.window.width > reader.width() || c.window.y + c.window.height > reader.height()) {
            std::fprintf(stderr, "mosaro_y4m_probe: a window lies outside the %dx%d picture\n", reader.width(),
                         reader.height());
            return 2;
        }
    }
    std::printf("# %d %d\n", reader.width(), reader.height());
    std::vector<uint8_t> frame, previous;
    int64_t t = 0, first = -1;
    std::string line;
    while (reader.next(frame, t)) {
        if (first < 0) first = t;
        const bool changed = previous.size() != frame.size() || std::memcmp(previous.data(), frame.data(), frame.size()) != 0;
        const OutputPicture picture{frame.data(), reader.width(), reader.height()};
        const OutputPicture before{previous.data(), reader.width(), reader.height()};
        line = std::to_string(t) + (changed ? " 1" : " 0");
        for (const Check& c : checks)
            line += " " + std::to_string(check_value(c, picture, previous.empty() ? nullptr : &before));
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        frame.swap(previous);
        if (seconds > 0 && double(t - first) >= seconds * 1e9) break;
    }
    return 0;
}
