// The benchmarks' output probe: YUV4MPEG2 frames read from a pipe in any
// pieces, each stamped once its last byte is in, and the window checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "window_checks.h"
#include "y4m_reader.h"

namespace {

// Writes `bytes` into the pipe in pieces of `piece` bytes; the time before
// the last piece goes out is kept.
void write_in_pieces(int fd, const std::string& bytes, size_t piece, int64_t* before_last) {
    // The last piece may be shorter than the others. The function belongs on a thread of its own
    // when the text could fill the pipe, because write then blocks until the reader takes
    // something out.
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t n = std::min(piece, bytes.size() - at);
        // The clock is read before the write, not after it: the reader may get the last bytes and
        // stamp them before this thread runs again, and the comparison in the test would then fail
        // at random.
        if (at + n == bytes.size() && before_last) *before_last = monotonic_ns();
        ASSERT_EQ(write(fd, bytes.data() + at, n), ssize_t(n));
    }
}

// Makes one 4:2:0 frame, w * h luma bytes and half as many for both chroma planes: 8 x 4 gives 48.
// Values count up from `first` and wrap at 256, so a lost or shifted byte changes the comparison.
std::string frame_bytes(int w, int h, uint8_t first) {
    std::string data(size_t(w) * h * 3 / 2, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(uint8_t(first + i));
    return data;
}

TEST(Y4mReader, FramesInAnyPiecesWithTheirHeaders) {
    struct Case {
        const char* header;
        const char* frame_header;
        size_t piece;
    };
    // Pieces of 1 and 7 bytes split headers and frames at awkward places, while 4096 delivers the
    // whole stream in one write. The third header names no colour space and must be taken as
    // 4:2:0.
    const Case cases[] = {
        {"YUV4MPEG2 W8 H4 F30:1 Ip A1:1 C420jpeg\n", "FRAME\n", 1},
        {"YUV4MPEG2 W8 H4 F30:1 C420mpeg2 XYSCSS=420MPEG2\n", "FRAME Ixyz\n", 7},
        {"YUV4MPEG2 W8 H4\n", "FRAME\n", 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The first frame holds the values 1 to 48, including 10, the line feed. A reader that
        // searched for line ends within the frame data would break here; it has to count bytes.
        const std::string a = frame_bytes(8, 4, 1), b = frame_bytes(8, 4, 100);
        std::thread writer([&] {
            write_in_pieces(fds[1], std::string(c.header) + c.frame_header + a + c.frame_header + b, c.piece, nullptr);
            // Closing the write end lets the reader see the end of the stream, so the third call
            // to next returns false instead of waiting.
            close(fds[1]);
        });
        Y4mReader reader(fds[0]);
        ASSERT_TRUE(reader.read_header());
        EXPECT_EQ(reader.width(), 8);
        EXPECT_EQ(reader.height(), 4);
        std::vector<uint8_t> frame;
        int64_t t1 = 0, t2 = 0;
        ASSERT_TRUE(reader.next(frame, t1));
        EXPECT_EQ(std::string(frame.begin(), frame.end()), a);
        ASSERT_TRUE(reader.next(frame, t2));
        EXPECT_EQ(std::string(frame.begin(), frame.end()), b);
        EXPECT_FALSE(reader.next(frame, t2));
        writer.join();
        close(fds[0]);
    }
}

TEST(Y4mReader, AFrameIsStampedWhenItsLastByteIsRead) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int64_t before_last = 0;
    std::thread writer([&] {
        // The header lines take 29 bytes and the frame 6144, so pieces of 1024 leave a last one of
        // 29 bytes, all of it frame data. The stamp therefore has to wait for that piece.
        write_in_pieces(fds[1], "YUV4MPEG2 W64 H64 C420\nFRAME\n" + frame_bytes(64, 64, 0), 1024, &before_last);
        close(fds[1]);
    });
    Y4mReader reader(fds[0]);
    ASSERT_TRUE(reader.read_header());
    std::vector<uint8_t> frame;
    int64_t t = 0;
    ASSERT_TRUE(reader.next(frame, t));
    // The join comes before before_last is read, because the writer thread sets that variable.
    writer.join();
    EXPECT_GE(t, before_last);
    close(fds[0]);
}

TEST(Y4mReader, RefusesWhatIsNotA420Stream) {
    // In order: another chroma layout, another file type, an odd width that 4:2:0 cannot halve,
    // and a stream that ends before its first byte.
    for (const char* text : {"YUV4MPEG2 W8 H4 C444\n", "P6 8 4 255\n", "YUV4MPEG2 W7 H4\n", ""}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // These texts are far smaller than a pipe's buffer, so they can be written before anyone
        // reads, without a thread.
        ASSERT_EQ(write(fds[1], text, std::strlen(text)), ssize_t(std::strlen(text)));
        close(fds[1]);
        Y4mReader reader(fds[0]);
        EXPECT_FALSE(reader.read_header()) << text;
        close(fds[0]);
    }
}

// A 1920x1080 output picture of one colour, with rectangles painted on it.
struct Canvas {
    static constexpr int kW = 1920, kH = 1080;
    std::vector<uint8_t> data = std::vector<uint8_t>(size_t(kW) * kH * 3 / 2, 128);
    // The member's initialiser sets the whole picture to 128, the neutral chroma value; this
    // lowers the luma plane to 16, which makes the canvas black.
    Canvas() { std::memset(data.data(), 16, size_t(kW) * kH); }
    // Paints a rectangle in the three planes. Chroma has one sample for 2 x 2 pixels and is
    // written on even rows, so x, y, w and h should be even. The U plane starts after kW * kH
    // bytes and V a quarter of that later: pixel (700, 1000) has its chroma at column 350 of row
    // 500.
    void fill(int x, int y, int w, int h, uint8_t Y, uint8_t U, uint8_t V) {
        for (int row = y; row < y + h; ++row) {
            std::memset(&data[size_t(row) * kW + x], Y, size_t(w));
            if (row % 2 == 0) {
                std::memset(&data[size_t(kW) * kH + size_t(row / 2) * (kW / 2) + x / 2], U, size_t(w / 2));
                std::memset(&data[size_t(kW) * kH * 5 / 4 + size_t(row / 2) * (kW / 2) + x / 2], V, size_t(w / 2));
            }
        }
    }
    OutputPicture picture() const { return {data.data(), kW, kH}; }
};

// Covers x 384 to 767 and y 864 to 1079, down to the last row of the picture.
constexpr picture_number::Window kWindow{384, 864, 384, 216};

TEST(WindowChecks, APictureAgainstAFlatWindowWithATitle) {
    Canvas empty;
    // A bright title alone must not count as a picture, so the check has to look past this corner
    // of the window.
    empty.fill(384, 864, 120, 40, 235, 128, 128);  // a title in the top-left corner
    EXPECT_FALSE(shows_picture(empty.picture(), kWindow));
    Canvas shown = empty;
    shown.fill(600, 1000, 40, 40, 200, 128, 128);  // something in the picture
    EXPECT_TRUE(shows_picture(shown.picture(), kWindow));
    EXPECT_FALSE(shows_picture(shown.picture(), picture_number::Window{0, 0, 384, 216}));
}

TEST(WindowChecks, AChangeCountsInItsOwnWindowOnly) {
    const Canvas before;
    Canvas luma_changed = before, chroma_changed = before;
    // The smallest change there is: one luma level on 2 x 2 pixels here, one U level in a single
    // chroma sample below. Both must be noticed.
    luma_changed.fill(700, 1000, 2, 2, 17, 128, 128);
    chroma_changed.fill(700, 1000, 2, 2, 16, 129, 128);
    // Begins at x = 768, directly after kWindow's last column, so a check reading too far to the
    // left would see the change.
    const picture_number::Window other{768, 864, 384, 216};
    for (const Canvas* now : {&luma_changed, &chroma_changed}) {
        EXPECT_TRUE(window_changed(now->picture(), before.picture(), kWindow));
        EXPECT_FALSE(window_changed(now->picture(), before.picture(), other));
    }
    EXPECT_FALSE(window_changed(before.picture(), before.picture(), kWindow));
}

TEST(WindowChecks, ColourBarsOfTheLocalTestPattern) {
    // 75% bars in BT.601 studio range: white, yellow, cyan, green, magenta, red, blue.
    const uint8_t bars[7][3] = {{180, 128, 128}, {161, 44, 141}, {131, 156, 44}, {112, 73, 58},
                                {84, 183, 198},  {65, 100, 212}, {35, 212, 115}};
    Canvas c;
    for (int i = 0; i < 7; ++i) {
        // The division comes before the mask, so each edge is rounded down to an even column: 384
        // * 1 / 7 is 54 and 384 * 2 / 7 is 109, made 108. Neighbouring bars share that edge and no
        // chroma sample belongs to two of them.
        const int x0 = 384 * i / 7 & ~1, x1 = 384 * (i + 1) / 7 & ~1;
        // The bars fill the upper 144 of the window's 216 rows; the part below stays black.
        c.fill(x0, 864, x1 - x0, 144, bars[i][0], bars[i][1], bars[i][2]);
    }
    EXPECT_TRUE(shows_colour_bars(c.picture(), picture_number::Window{0, 864, 384, 216}));
    EXPECT_FALSE(shows_colour_bars(c.picture(), kWindow));
    Canvas swapped = c;  // red and blue exchanged: not the pattern
    swapped.fill(384 * 5 / 7 & ~1, 864, (384 * 6 / 7 & ~1) - (384 * 5 / 7 & ~1), 144, 35, 212, 114);
    swapped.fill(384 * 6 / 7 & ~1, 864, 384 - (384 * 6 / 7 & ~1), 144, 65, 100, 212);
    // The fifth bar, magenta in the pattern, is painted in the blue as well, so the last three
    // bars differ from the pattern while the first four keep their colours.
    swapped.fill(384 * 4 / 7 & ~1, 864, (384 * 5 / 7 & ~1) - (384 * 4 / 7 & ~1), 144, 35, 212, 114);
    EXPECT_FALSE(shows_colour_bars(swapped.picture(), picture_number::Window{0, 864, 384, 216}));
}

}  // namespace
