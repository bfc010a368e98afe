// The BMP loader: conversion into every colour format, the refusals with their
// messages, short reads, and hostile files loaded into exactly sized buffers.
#include "loadbmp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 4>;  // bytes as the file stores them

// The defaults make the smallest file the loads here accept: one black 24-bit pixel, uncompressed,
// its data directly after the 14-byte file header and the 40-byte info header (14 + 40 = 54). A
// test names just the fields it is about.
struct BmpShape {
    int32_t width = 1, height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t offset = 54;
    std::function<Pixel(int x, int y)> pixel = [](int, int) { return Pixel{}; };  // y = 0 is the top row
};

// A BMP file: bottom row first, rows padded to 4 bytes.
std::vector<uint8_t> bmp_bytes(const BmpShape& s) {
    // Header fields are taken from the shape as they stand, even impossible ones, while the body
    // is sized from cleaned-up values. That lets one builder make both good files and files the
    // loader must refuse.
    std::vector<uint8_t> out;
    // BMP fields are little-endian, so the low byte goes out first. Building them by shifts gives
    // the same file on a host of either byte order.
    auto put16 = [&](uint32_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    // A negative height keeps its sign in the header but still counts as that many rows here, so
    // the top-down file of -50 has a full body of 50 rows and can be refused for its sign alone.
    const int rows = s.height < 0 ? -s.height : s.height;
    // Rounds the row up to a multiple of 4: 6 pixels of 3 bytes are 18, and (18 + 3) & ~3 gives
    // 20. A zero or negative width gives rows of 0 bytes, since casting it straight to size_t
    // would give a huge one.
    const size_t bpp = s.bits / 8, row = (size_t(s.width > 0 ? s.width : 0) * bpp + 3) & ~size_t(3);
    out.push_back('B'), out.push_back('M');
    put32(uint32_t(54 + row * rows)), put16(0), put16(0), put32(s.offset);
    put32(40), put32(uint32_t(s.width)), put32(uint32_t(s.height)), put16(1), put16(s.bits), put32(s.compression);
    // The five remaining 32-bit fields of the info header. The fields before them take 20 of its
    // 40 bytes, so leaving one out would shift the pixel data away from offset 54.
    for (int i = 0; i < 5; ++i) put32(0);
    // With the default offset of 54 this changes nothing. A larger one leaves a gap of zeros
    // before the pixels; a smaller one would cut off the end of the headers just written.
    out.resize(s.offset, 0);
    // Runs from the last row to row 0, because the shape counts rows from the top and the file
    // stores the bottom one first.
    for (int y = rows - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < s.width; ++x) {
            const Pixel p = s.pixel(x, y);
            // A Pixel holds 4 bytes, but the 40-bit shape has 5 bytes per pixel, so bytes past the
            // array are written as zero instead of being read from beyond it.
            for (size_t i = 0; i < bpp; ++i) out.push_back(i < p.size() ? p[i] : 0);
        }
        out.resize(start + row, 0);
    }
    return out;
}

// Gives each test its own picture files and a way to catch what the loader prints. Paths are
// remembered when written and removed in TearDown, which also runs after a failed assertion.
class BmpLoader : public ::testing::Test {
protected:
    // Writes the bytes to a file of this test and returns its path.
    std::string file(const std::vector<uint8_t>& bytes, const std::string& name = "picture.bmp") {
        // The test's name is part of the path, so tests running at the same time do not overwrite
        // each other's files. Within one test the same `name` gives the same path, and the table
        // loops rely on that to replace the file on each pass.
        const std::string path = ::testing::TempDir() + "/" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so nothing is written for it. The file has
        // been created by then, which is what the empty-file refusal needs.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        written_.push_back(path);
        return path;
    }
    std::string file(const BmpShape& s) { return file(bmp_bytes(s)); }
    void TearDown() override {
        // A path written several times is listed several times. The later removals find no file,
        // and their result is ignored.
        for (const std::string& p : written_) std::remove(p.c_str());
    }

    // Runs the body with standard output captured and returns the text. Captures cannot be nested,
    // so the body must not start one. A failing EXPECT inside the body prints to the same stream,
    // so its report also turns up in the returned text.
    template <class Body>
    static std::string printed(Body body) {
        ::testing::internal::CaptureStdout();
        body();
        return ::testing::internal::GetCapturedStdout();
    }

private:
    std::vector<std::string> written_;
};

// Reads a 16-bit pixel in the host's byte order. The offset counts bytes, not pixels, so callers
// multiply by 2; memcpy avoids any demand on the alignment of the buffer.
uint16_t u16_at(const std::vector<uint8_t>& buf, size_t offset) {
    uint16_t v;
    std::memcpy(&v, buf.data() + offset, 2);
    return v;
}

// Six pixels as a BMP stores them: blue, green, red.
const Pixel kSix[6] = {{255, 255, 255, 0}, {0, 0, 255, 0}, {0, 255, 0, 0},
                       {255, 0, 0, 0},     {0, 0, 0, 0},     {128, 128, 128, 0}};

TEST_F(BmpLoader, ConvertsIntoEveryColourFormat) {
    const std::string path = file(BmpShape{6, 1, 24, 0, 54, [](int x, int) { return kSix[x]; }});
    struct Row {
        int format;
        std::array<uint16_t, 6> want;  // white, red, green, blue, black, grey
    };
    // The grey column shows how the channels are cut. 128 keeps its top 4 bits as 8 in formats 0
    // and 1 (0x0888, 0xF888) and its top 5 bits as 16 in format 2, where 16 << 10 | 16 << 5 | 16
    // is 0x4210. Format 3 gives green 6 bits, so 32 << 5 makes it 0x8410. Format 4 is format 2
    // with the top bit set.
    const Row table16[] = {
        {0, {0x0FFF, 0x0F00, 0x00F0, 0x000F, 0x0000, 0x0888}},
        {1, {0xFFFF, 0xFF00, 0xF0F0, 0xF00F, 0xF000, 0xF888}},
        {2, {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x0000, 0x4210}},
        {3, {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0000, 0x8410}},
        {4, {0xFFFF, 0xFC00, 0x83E0, 0x801F, 0x8000, 0xC210}},
    };
    for (const Row& row : table16) {
        // Six pixels of 2 bytes fit exactly. The 0xEE filling is no expected value, so a pixel the
        // loader skipped cannot pass for a converted one.
        std::vector<uint8_t> buf(12, 0xEE);
        // Width, height and stride of zero leave them to the loader, which writes back the tight
        // stride of 12 checked below.
        BmpImage img{0, 0, 0, buf.data(), uint32_t(buf.size())};
        ASSERT_EQ(LoadBMPEx(path.c_str(), &img, row.format), 0);
        EXPECT_EQ(img.stride, 12u);
        for (int x = 0; x < 6; ++x) EXPECT_EQ(u16_at(buf, 2 * x), row.want[x]) << "format " << row.format << " pixel " << x;
    }
    // These two formats give 4-byte pixels: blue, green and red unchanged, then 0xFF. LoadBMP puts
    // 0x80 in that place instead.
    for (int format : {6, 7}) {
        std::vector<uint8_t> buf(24, 0xEE);
        BmpImage img{0, 0, 0, buf.data(), uint32_t(buf.size())};
        ASSERT_EQ(LoadBMPEx(path.c_str(), &img, format), 0);
        EXPECT_EQ(img.stride, 24u);
        for (int x = 0; x < 6; ++x) {
            const Pixel want{kSix[x][0], kSix[x][1], kSix[x][2], 0xFF};
            EXPECT_EQ(0, std::memcmp(buf.data() + 4 * x, want.data(), 4)) << "format " << format << " pixel " << x;
        }
    }
    // Format 5 has no conversion for 3-byte pixels: every pixel is reported and left.
    std::vector<uint8_t> buf(12, 0xEE);
    BmpImage img{0, 0, 0, buf.data(), uint32_t(buf.size())};
    const std::string out = printed([&] { EXPECT_EQ(LoadBMPEx(path.c_str(), &img, 5), 0); });
    size_t lines = 0;
    // Counts the reports by searching again from one past the last hit. Starting at the hit itself
    // would find the same one for ever.
    for (size_t at = out.find("file(loadbmp), line("); at != std::string::npos; at = out.find("file(loadbmp)", at + 1))
        ++lines;
    EXPECT_EQ(lines, 6u);
    EXPECT_NE(out.find("), no such format!\n"), std::string::npos);
    // The load returned 0 although nothing was converted, so the untouched filling is the proof
    // that the pixels were left alone.
    EXPECT_EQ(buf, std::vector<uint8_t>(12, 0xEE));
}

TEST_F(BmpLoader, PicturesAreTurnedUpright) {
    // 100 x 50: white top row, blue bottom row, red elsewhere.
    const std::string path = file(BmpShape{100, 50, 24, 0, 54, [](int, int y) {
                                              return y == 0 ? Pixel{255, 255, 255, 0}
                                                            : y == 49 ? Pixel{255, 0, 0, 0} : Pixel{0, 0, 255, 0};
                                          }});
    std::vector<uint8_t> buf(200 * 50);
    BmpImage img{0, 0, 0, buf.data(), uint32_t(buf.size())};
    ASSERT_EQ(LoadBMPEx(path.c_str(), &img, 4), 0);
    EXPECT_EQ(img.u32Width, 100u);
    EXPECT_EQ(img.u32Height, 50u);
    EXPECT_EQ(img.stride, 200u);
    EXPECT_EQ(u16_at(buf, 0), 0xFFFF);
    // Byte 198 is pixel 99, the last of the top row: 99 * 2.
    EXPECT_EQ(u16_at(buf, 198), 0xFFFF);
    EXPECT_EQ(u16_at(buf, 200 * 25), 0xFC00);
    EXPECT_EQ(u16_at(buf, 200 * 49 + 2), 0x801F);

    // Into a canvas: rows at the canvas's stride, the canvas record unchanged.
    std::vector<uint8_t> canvas(320 * 60, 0);
    // The stride has to hold the 24-bit source row of 300 bytes as well as the 200 bytes of
    // converted pixels. 320 does, and it also differs from both, so rows placed at a wrong
    // distance are noticed.
    BmpImage c{120, 60, 320, canvas.data(), uint32_t(canvas.size())};
    ASSERT_EQ(LoadBMPCanvas(path.c_str(), &c, 4), 0);
    EXPECT_EQ(c.u32Width, 120u);
    EXPECT_EQ(c.stride, 320u);
    EXPECT_EQ(u16_at(canvas, 320 * 49 + 2), 0x801F);
    // Byte 200 directly follows the 100 converted pixels of row 0. It must keep the canvas's zero,
    // as the rest of the row belongs to whatever the canvas held before.
    EXPECT_EQ(u16_at(canvas, 200), 0) << "beyond the picture's row";
}

TEST_F(BmpLoader, LoadKeepsPixelBytesAndMarksTheFourthByte) {
    struct Row {
        uint16_t bits;
        size_t out_bytes;
    };
    // 16-bit pixels stay at 2 bytes, 24-bit ones grow to 4, and 32-bit ones keep 4 but lose their
    // own fourth byte: 0x44 goes in and 0x80 comes out.
    for (const Row row : {Row{16, 2}, Row{24, 4}, Row{32, 4}}) {
        SCOPED_TRACE(row.bits);
        const std::string path = file(BmpShape{3, 2, row.bits, 0, 54, [](int x, int y) {
                                                  // The first byte encodes the position, so a swapped
                                                  // row or column changes it: pixel 2 of row 1 is 10 *
                                                  // 2 + 1 = 21.
                                                  return Pixel{uint8_t(10 * x + y), 0x22, 0x33, 0x44};
                                              }});
        std::vector<uint8_t> buf(3 * row.out_bytes * 2);
        BmpImage img{0, 0, 0, buf.data(), uint32_t(buf.size())};
        ASSERT_EQ(LoadBMP(path.c_str(), &img), 0);
        EXPECT_EQ(img.stride, 3 * row.out_bytes);
        const uint8_t* p = buf.data() + img.stride + 2 * row.out_bytes;  // row 1, pixel 2
        EXPECT_EQ(p[0], 21);
        EXPECT_EQ(p[1], 0x22);
        if (row.out_bytes == 4) {
            EXPECT_EQ(p[2], 0x33);
            EXPECT_EQ(p[3], 0x80);
        }
    }
    // A stride given by the caller stays.
    const std::string path = file(BmpShape{3, 2, 24, 0, 54, [](int, int) { return Pixel{1, 2, 3, 0}; }});
    std::vector<uint8_t> buf(16 * 2, 0);
    // A row of three 4-byte pixels needs 12 bytes. With the stride of 16, row 1 starts at byte 16
    // and bytes 12 to 15 stay as they were.
    BmpImage img{0, 0, 16, buf.data(), uint32_t(buf.size())};
    ASSERT_EQ(LoadBMP(path.c_str(), &img), 0);
    EXPECT_EQ(img.stride, 16u);
    EXPECT_EQ(buf[16], 1);
    EXPECT_EQ(buf[12], 0) << "between the rows";
}

// The digit in a name is the colour format passed on: 4 gives 2-byte pixels and 7 gives 4-byte
// ones, so the same picture needs twice the buffer with 7.
enum class Loader { Load, LoadEx4, LoadEx7, Canvas4, Canvas7 };

// Calls the chosen loader with the whole vector as its buffer, so the vector's size is the limit
// under test. The record is local, and what the loader writes back into it is dropped; callers see
// the result and the pixels.
int load_with(Loader l, const char* path, std::vector<uint8_t>& buf, uint32_t w, uint32_t h, uint32_t stride) {
    BmpImage img{w, h, stride, buf.data(), uint32_t(buf.size())};
    switch (l) {
        case Loader::Load: return LoadBMP(path, &img);
        case Loader::LoadEx4: return LoadBMPEx(path, &img, 4);
        case Loader::LoadEx7: return LoadBMPEx(path, &img, 7);
        case Loader::Canvas4: return LoadBMPCanvas(path, &img, 4);
        case Loader::Canvas7: return LoadBMPCanvas(path, &img, 7);
    }
    // No enumerator gets here, since each case returns. The line gives the function a value on the
    // path after the switch.
    return 0;
}

TEST_F(BmpLoader, RefusalsAndTheirMessages) {
    const BmpShape p100x50{100, 50, 24};
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        Loader loader;
        // The last three are the record's width, height and stride on entry. Zeros let the loader
        // work out the stride; the canvas rows fill in all three.
        uint32_t buf_size, canvas_w, canvas_h, stride;
        std::string message;
    };
    // The shape is taken by value, so a change made for one row does not reach the shared 100 x 50
    // shape or the rows after it.
    auto with = [](BmpShape s, auto change) {
        change(s);
        return bmp_bytes(s);
    };
    const std::vector<uint8_t> ok = bmp_bytes(p100x50);
    // Each row is meant to fail one check, with the others satisfied or coming later. Sizes follow
    // from 100 x 50: 200 * 50 = 10000 bytes in format 4 and 400 * 50 = 20000 in format 7. In a
    // canvas the last row needs just its pixels, so stride 300 gives 300 * 49 + 200 = 14900.
    // Messages are compared whole, so changing the loader's wording means changing them here.
    const Row table[] = {
        {"not a bitmap", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Loader::Load, 20000, 0, 0, 0, "not bitmap file\n"},
        {"an empty file", {}, Loader::Load, 20000, 0, 0, 0, "not bitmap file\n"},
        {"only the signature", {'B', 'M'}, Loader::Load, 20000, 0, 0, 0, "bitmap format not supported!\n"},
        {"8 bits, a palette", with(p100x50, [](BmpShape& s) { s.bits = 8; }), Loader::Load, 20000, 0, 0, 0,
         "bitmap format not supported!\n"},
        {"17 bits", with(p100x50, [](BmpShape& s) { s.bits = 17; }), Loader::LoadEx4, 20000, 0, 0, 0,
         "bitmap format not supported!\n"},
        {"40 bits", with(p100x50, [](BmpShape& s) { s.bits = 40; }), Loader::Load, 40000, 0, 0, 0,
         "bitmap format not supported!\n"},
        {"compressed", with(p100x50, [](BmpShape& s) { s.compression = 3; }), Loader::Load, 20000, 0, 0, 0,
         "not support compressed bitmap file!\n"},
        {"top-down", with(p100x50, [](BmpShape& s) { s.height = -50; }), Loader::LoadEx4, 20000, 0, 0, 0,
         "bmpInfo.bmiHeader.biHeight < 0\n"},
        {"no width", with(p100x50, [](BmpShape& s) { s.width = 0; }), Loader::Load, 20000, 0, 0, 0,
         "bitmap size not supported!\n"},
        {"negative width", with(p100x50, [](BmpShape& s) { s.width = -4; }), Loader::Load, 20000, 0, 0, 0,
         "bitmap size not supported!\n"},
        {"width past 16 bits", with(BmpShape{1, 1, 24}, [](BmpShape& s) { s.width = 65536; }), Loader::Load, 20000, 0, 0,
         0, "bitmap size not supported!\n"},
        {"height past 16 bits", with(BmpShape{1, 1, 24}, [](BmpShape& s) { s.height = 65537; }), Loader::Load, 20000,
         0, 0, 0, "bitmap size not supported!\n"},
        {"32-bit pixels into a 16-bit format", with(p100x50, [](BmpShape& s) { s.bits = 32; }), Loader::LoadEx4, 40000,
         0, 0, 0, "bitmap format not supported!\n"},
        {"a buffer one byte short", ok, Loader::LoadEx4, 9999, 0, 0, 0,
         "Bitmap's size(10000) is bigger than buffer's size(9999). Load bitmap error!\n"},
        {"a buffer one byte short, 4-byte pixels", ok, Loader::LoadEx7, 19999, 0, 0, 0,
         "Bitmap's size(20000) is bigger than buffer's size(19999). Load bitmap error!\n"},
        {"a given stride below the row", ok, Loader::Load, 40000, 0, 0, 399,
         "Bitmap's stride(400) is bigger than canvas's stide(399). Load bitmap error!\n"},
        {"a canvas stride one byte below the source row, before height and width", ok, Loader::Canvas4, 40000, 10, 10,
         299, "Bitmap's stride(300) is bigger than canvas's stide(299). Load bitmap error!\n"},
        {"a canvas too low", ok, Loader::Canvas4, 40000, 100, 49, 300,
         "Bitmap's height(50) is bigger than canvas's height(49). Load bitmap error!\n"},
        {"a canvas too narrow", ok, Loader::Canvas4, 40000, 99, 50, 300,
         "Bitmap's width(100) is bigger than canvas's width(99). Load bitmap error!\n"},
        {"4-byte output rows wider than the canvas stride", ok, Loader::Canvas7, 40000, 100, 50, 300,
         "Bitmap's stride(400) is bigger than canvas's stide(300). Load bitmap error!\n"},
        {"a canvas buffer one byte short", ok, Loader::Canvas4, 300 * 49 + 200 - 1, 100, 50, 300,
         "Bitmap's size(14900) is bigger than buffer's size(14899). Load bitmap error!\n"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        const std::string path = file(row.bytes);
        std::vector<uint8_t> buf(row.buf_size, 0xEE);
        // The copy is compared after the call, because a refusal must come before the first write
        // to the caller's buffer and not halfway through the picture.
        const std::vector<uint8_t> before = buf;
        const std::string out =
            printed([&] { EXPECT_EQ(load_with(row.loader, path.c_str(), buf, row.canvas_w, row.canvas_h, row.stride), -1); });
        EXPECT_EQ(out, row.message);
        EXPECT_EQ(buf, before) << "nothing written";
    }
    std::vector<uint8_t> buf(16);
    // Both calls share one capture, so the expected text also fixes the order of the two messages.
    // A null name has to be caught before the loader tries to open it.
    const std::string out = printed([&] {
        EXPECT_EQ(load_with(Loader::Load, nullptr, buf, 0, 0, 0), -1);
        EXPECT_EQ(load_with(Loader::LoadEx4, "/nonexistent/x.bmp", buf, 0, 0, 0), -1);
    });
    EXPECT_EQ(out, "OSD_LoadBMP: filename=NULL\nOpen file faild:/nonexistent/x.bmp!\n");
}

TEST_F(BmpLoader, ShortReadsAreReportedAndGiveZeros) {
    // 4 x 4, 24-bit, rows of 12 bytes: the file ends after the bottom row.
    std::vector<uint8_t> bytes = bmp_bytes(BmpShape{4, 4, 24, 0, 54, [](int, int) { return Pixel{255, 255, 255, 0}; }});
    // What is left is the headers and the first stored row, which is row 3 of the upright picture.
    // Rows 0 to 2 are missing.
    bytes.resize(54 + 12);
    const std::string path = file(bytes);
    std::vector<uint8_t> buf(4 * 2 * 4, 0xEE);
    BmpImage img{0, 0, 0, buf.data(), uint32_t(buf.size())};
    std::string out = printed([&] { EXPECT_EQ(LoadBMPEx(path.c_str(), &img, 2), 0); });
    // rfind with position 0 matches at the very start or not at all, which makes it a prefix test.
    // The text after it holds a line number of the loader and is left unchecked, so edits there do
    // not break this test.
    EXPECT_EQ(out.rfind("fread (4*12)error!line:", 0), 0u) << out;
    // Missing rows must read as zeros and not as the 0xEE filling: the loader may neither leave
    // old bytes in the buffer nor pass on memory it never filled.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(u16_at(buf, y * 8), 0) << "row " << y << " was not in the file";
    EXPECT_EQ(u16_at(buf, 3 * 8), 0x7FFF) << "the bottom row was";

    std::vector<uint8_t> raw(4 * 4 * 4, 0xEE);
    BmpImage whole{0, 0, 0, raw.data(), uint32_t(raw.size())};
    out = printed([&] { EXPECT_EQ(LoadBMP(path.c_str(), &whole), 0); });
    EXPECT_EQ(out.rfind("fread error!line:", 0), 0u) << out;
    EXPECT_EQ(raw[0], 0);
    // The fourth byte is marked even where no pixel was read, so a missing pixel comes out as 0,
    // 0, 0, 0x80.
    EXPECT_EQ(raw[3], 0x80);
}

// Hostile headers, each loaded into a buffer of exactly the size the load
// needs (the sanitizer build catches any write past it), then refused with one
// byte less.
TEST_F(BmpLoader, HostileFilesIntoExactlySizedBuffers) {
    struct Row {
        const char* what;
        BmpShape shape;
        size_t truncate_to;  // 0: the whole file
        Loader loader;
        size_t needed;
    };
    // `needed` counts output bytes, which differ from the file's. The 3 x 3 picture has file rows
    // of 9 bytes padded to 12, yet fills 3 * 3 * 4 = 36 bytes. 65535 is the largest side accepted;
    // the refusals above start at 65536.
    const Row table[] = {
        {"the widest 32-bit row", {65535, 1, 32}, 0, Loader::Load, 65535 * 4},
        {"the tallest 16-bit column", {1, 65535, 16}, 0, Loader::LoadEx4, 65535 * 2},
        {"odd width with row padding", {3, 3, 24}, 0, Loader::LoadEx7, 3 * 3 * 4},
        {"pixel data far beyond the end of the file", {8, 8, 24, 0, 54}, 60, Loader::LoadEx4, 8 * 8 * 2},
        {"huge dimensions in a tiny file", {2048, 2048, 24}, 100, Loader::LoadEx4, 2048 * 2048 * 2},
        {"a 1 x 1 picture", {1, 1, 32}, 0, Loader::Load, 4},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        BmpShape shape = row.shape;
        std::vector<uint8_t> bytes;
        if (row.truncate_to) {
            // The claimed size goes into the header afterwards, so no file of 2048 x 2048 pixels
            // has to be written to disk.
            shape.width = 1, shape.height = 1;  // write a small body, then claim the real size
            bytes = bmp_bytes(shape);
            const uint32_t w = uint32_t(row.shape.width), h = uint32_t(row.shape.height);
            // Width and height sit at bytes 18 and 22: the 14-byte file header, then the 4-byte
            // size of the info header, come first.
            std::memcpy(&bytes[18], &w, 4);
            std::memcpy(&bytes[22], &h, 4);
            // The row's description decides whether the offset at byte 10 is replaced too, so
            // rewording that text changes what the row tests.
            if (std::string(row.what).find("far beyond") != std::string::npos) {
                const uint32_t far = 0xFFFFFFF0u;
                std::memcpy(&bytes[10], &far, 4);
            }
            // min keeps resize from padding the file with zeros. The 1 x 1 file has 54 + 4 = 58
            // bytes, below both limits in the table, so it stays as written.
            bytes.resize(std::min(bytes.size(), row.truncate_to));
        } else {
            bytes = bmp_bytes(shape);
        }
        const std::string path = file(bytes);
        std::vector<uint8_t> exact(row.needed);
        std::vector<uint8_t> short_by_one(row.needed - 1);
        ::testing::internal::CaptureStdout();
        // A stride of zero makes the loader pack the rows tightly, and `needed` is right for that
        // case. With a larger stride the exact buffer would be too small.
        EXPECT_EQ(load_with(row.loader, path.c_str(), exact, 0, 0, 0), 0);
        EXPECT_EQ(load_with(row.loader, path.c_str(), short_by_one, 0, 0, 0), -1);
        ::testing::internal::GetCapturedStdout();
    }
}

TEST_F(BmpLoader, ExtensionNames) {
    struct Row {
        const char* name;
        const char* ext;  // null: none
    };
    // The result starts one past the last dot, wherever that is: slashes do not count, so
    // "dir.d/file" gives "d/file". With no dot it starts at the second character, as "abc" shows.
    // A trailing dot gives an empty string, which is not the same as the null for an empty name.
    const Row table[] = {{"x.bmp", "bmp"}, {"a.b.bmp", "bmp"}, {"dir.d/file", "d/file"}, {"abc", "bc"},
                         {".bmp", "bmp"},  {"a.", ""},         {"", nullptr}};
    for (const Row& row : table) {
        const char* got = GetExtName(row.name);
        if (row.ext) {
            ASSERT_NE(got, nullptr) << row.name;
            EXPECT_STREQ(got, row.ext) << row.name;
        } else {
            EXPECT_EQ(got, nullptr) << row.name;
        }
    }
    const std::string out = printed([] { EXPECT_EQ(GetExtName(nullptr), nullptr); });
    // This message has no line break at its end, unlike the loader's others.
    EXPECT_EQ(out, "filename can't be null!");
}

TEST_F(BmpLoader, LoadsBehindTheExtensionCheck) {
    const std::vector<uint8_t> bytes = bmp_bytes(BmpShape{2, 2, 24});
    const std::string lower = file(bytes, "two.dots.bmp"), upper = file(bytes, "shout.BMP");
    std::vector<uint8_t> buf(64);
    BmpImage img{0, 0, 0, buf.data(), uint32_t(buf.size())};
    EXPECT_EQ(LoadImage(lower.c_str(), &img), 0);
    EXPECT_EQ(LoadImageEx(lower.c_str(), &img, 4), 0);
    // A source row of two 24-bit pixels is 6 bytes, 8 with padding, so a stride of 8 holds it as
    // well as the 4 bytes of converted pixels.
    BmpImage canvas{2, 2, 8, buf.data(), uint32_t(buf.size())};
    EXPECT_EQ(LoadCanvasEx(lower.c_str(), &canvas, 4), 0);

    struct Row {
        std::function<int()> load;
        std::string message;
    };
    const std::string bad = file(std::vector<uint8_t>{'x'}, "bad.bmp");
    // The check is case-sensitive: "shout.BMP" holds a good bitmap and is still refused. The last
    // row passes the check and fails in the loader, so the loader's message comes first and the
    // wrapper's own follows.
    const Row table[] = {
        {[&] { return LoadImage(upper.c_str(), &img); }, "not supported image file!\n"},
        {[&] { return LoadImage("", &img); }, "GetExtName error!\n"},
        {[&] { return LoadImageEx("", &img, 4); }, "LoadImageEx error!\n"},
        {[&] { return LoadCanvasEx("", &canvas, 4); }, "LoadCanvasEx error!\n"},
        {[&] { return LoadImageEx(bad.c_str(), &img, 4); }, "not bitmap file\nOSD_LoadBMP error!\n"},
    };
    // The loads run here, inside the capture, and not while the table is built, which is why the
    // rows hold functions.
    for (const Row& row : table) {
        const std::string out = printed([&] { EXPECT_EQ(row.load(), -1); });
        EXPECT_EQ(out, row.message);
    }
}

TEST_F(BmpLoader, Surfaces) {
    const std::string path = file(BmpShape{5, 3, 24, 0, 54, [](int, int) { return Pixel{0, 0, 255, 0}; }});
    std::vector<uint8_t> buf(64 * 3);
    BmpSurface s{OSD_COLOR_FMT_RGB1555, nullptr, 0, 0, 0};
    ASSERT_EQ(CreateSurfaceByBitMap(path.c_str(), &s, buf.data(), uint32_t(buf.size())), 0);
    EXPECT_EQ(s.u16Width, 5);
    EXPECT_EQ(s.u16Height, 3);
    // Five pixels of 2 bytes, packed without padding.
    EXPECT_EQ(s.u16Stride, 10);
    EXPECT_EQ(u16_at(buf, 0), 0xFC00);

    BmpSurface c{OSD_COLOR_FMT_RGB8888, nullptr, 0, 0, 0};
    ASSERT_EQ(CreateSurfaceByCanvas(path.c_str(), &c, buf.data(), 16, 3, 64, uint32_t(buf.size())), 0);
    // The surface describes the canvas, 16 wide, and not the 5-pixel picture placed in it. Byte 64
    // + 3 is the fourth byte of the first pixel in row 1.
    EXPECT_EQ(c.u16Width, 16);
    EXPECT_EQ(c.u16Stride, 64);
    EXPECT_EQ(buf[64 + 3], 0xFF);

    // The surface says RGB1555, but this call writes 4-byte pixels marked with 0x80, as LoadBMP
    // does. It takes the stride of 48 from the surface, so byte 48 + 2 is red in row 1.
    const BmpSurface wide{OSD_COLOR_FMT_RGB1555, nullptr, 3, 5, 48};
    ASSERT_EQ(LoadBitMap2Surface(path.c_str(), &wide, buf.data(), uint32_t(buf.size())), 0);
    EXPECT_EQ(buf[48 + 2], 255) << "rows at the surface's stride, 4-byte pixels";
    EXPECT_EQ(buf[48 + 3], 0x80);

    const std::string out = printed([&] {
        // 8 bytes cannot hold even one row of 10. The next call offers a canvas 4 pixels wide for
        // a picture of 5.
        EXPECT_EQ(CreateSurfaceByBitMap(path.c_str(), &s, buf.data(), 8), -1);
        EXPECT_EQ(CreateSurfaceByCanvas(path.c_str(), &c, buf.data(), 4, 3, 64, uint32_t(buf.size())), -1);
    });
    EXPECT_NE(out.find("load bmp error!\n"), std::string::npos);
    EXPECT_EQ(c.u16Width, 16) << "a failed load leaves the surface";
}

}  // namespace
