// The DCF thumbnail: the marker scan over files laid out byte by byte, the
// size limits and their messages, and writing the thumbnail file.
#include <gtest/gtest.h>

#include "sample_comm_venc.h"
#include "sample_comm_venc_support.h"

namespace {

using venc_test::Bytes;
namespace fs = std::filesystem;
using venc_test::read_file;
using venc_test::stdout_of;
using venc_test::write_file;

// A file of `size` filler bytes with a marker pair at each given offset.
Bytes jpeg_like(size_t size, std::vector<std::pair<size_t, uint8_t>> markers) {
    Bytes b(size);
    // The filler stays at or below 199, so neither 0xFF nor a marker code occurs by chance and a
    // scan meets only the pairs placed below.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i % 200);
    for (auto [at, code] : markers) {
        // A pair takes two bytes, so an offset may be at most size - 2.
        b[at] = 0xFF;
        b[at + 1] = code;
    }
    return b;
}

// A main picture with a thumbnail from `from` to `to` (end marker included).
Bytes with_thumbnail(size_t size, size_t from, size_t to) {
    // `to` is exclusive: its end marker fills the two bytes before it. For 2000 to 7000 the marker
    // is at 6998 and the length is 5000.
    return jpeg_like(size, {{0, 0xD8}, {from, 0xD8}, {to - 2, 0xD9}, {size - 2, 0xD9}});
}

// Extraction hands its result over in the global DstBuf, which the caller must free.
class Thumbnail : public ::testing::Test {
protected:
    void TearDown() override {
        free(DstBuf);
        // Cleared so that the next test does not free the same block again.
        DstBuf = nullptr;
    }
    venc_test::WorkDir dir_;
};

TEST_F(Thumbnail, FindsTheEmbeddedPicture) {
    const Bytes file = with_thumbnail(9000, 2000, 7000);
    write_file("a.jpg", file);
    HI_U32 len = 0;
    ASSERT_EQ(FileTrans_GetThmFromJpg("a.jpg", &len), HI_SUCCESS);
    ASSERT_EQ(len, 5000u);
    EXPECT_EQ(Bytes(DstBuf, DstBuf + len), Bytes(file.begin() + 2000, file.begin() + 7000));
}

TEST_F(Thumbnail, RefusalsWithTheirMessages) {
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    // The first file has no second start marker, the second has two starts and no end, and the
    // third is one byte over the 65536 limit.
    const Case cases[] = {
        {"no thumbnail", jpeg_like(3000, {{0, 0xD8}, {2998, 0xD9}}), "NO DCF info, get .thm 33 fail!"},
        {"no end marker", jpeg_like(3000, {{0, 0xD8}, {100, 0xD8}}), "get .thm 11 fail!"},
        {"thumbnail of 65537 bytes", with_thumbnail(70000, 10, 10 + 65537),
         "Thm is too large than MAX_THM_SIZE, get .thm 22 fail!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("a.jpg", c.file);
        HI_U32 len = 0;
        HI_S32 r = 0;
        EXPECT_EQ(stdout_of([&] { r = FileTrans_GetThmFromJpg("a.jpg", &len); }), c.message);
        EXPECT_EQ(r, HI_FAILURE);
        // After a refusal there is no block for the caller to free.
        EXPECT_EQ(DstBuf, nullptr);
    }
    HI_U32 len = 0;
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(FileTrans_GetThmFromJpg("missing.jpg", &len), HI_FAILURE); }),
              "file missing.jpg not exist!");
}

// The largest size accepted, one byte less than the refused case above.
TEST_F(Thumbnail, SixtyFiveThousandFiveHundredThirtySixBytesAreAccepted) {
    write_file("a.jpg", with_thumbnail(70000, 10, 10 + 65536));
    HI_U32 len = 0;
    EXPECT_EQ(FileTrans_GetThmFromJpg("a.jpg", &len), HI_SUCCESS);
    EXPECT_EQ(len, 65536u);
}

TEST_F(Thumbnail, WritesTheThumbnailFileAndReleasesTheBlock) {
    const Bytes file = with_thumbnail(9000, 2000, 7000);
    write_file("a.jpg", file);
    ASSERT_EQ(SAMPLE_COMM_VENC_Getdcfinfo("a.jpg", "a_thm.jpg"), HI_SUCCESS);
    EXPECT_EQ(read_file("a_thm.jpg"), Bytes(file.begin() + 2000, file.begin() + 7000));
    EXPECT_EQ(DstBuf, nullptr);
    // Both functions report the failure, and with no line break between them the two messages run
    // together.
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VENC_Getdcfinfo("missing.jpg", "b.jpg"), HI_FAILURE); }),
              "file missing.jpg not exist!fail to get thm");
}

TEST_F(Thumbnail, ASecondExtractionReplacesTheFirstBlock) {
    // Nobody collected the first block: it is freed, not lost (the sanitizer
    // build reports a leak otherwise).
    write_file("a.jpg", with_thumbnail(9000, 2000, 7000));
    write_file("b.jpg", with_thumbnail(9000, 1000, 1500));
    HI_U32 len = 0;
    ASSERT_EQ(FileTrans_GetThmFromJpg("a.jpg", &len), HI_SUCCESS);
    // The lengths differ, 5000 and 500, so the check below shows that the second file's result
    // replaced the first.
    ASSERT_EQ(FileTrans_GetThmFromJpg("b.jpg", &len), HI_SUCCESS);
    EXPECT_EQ(len, 500u);
}

TEST_F(Thumbnail, PathsLongerThanTheRecordAreRefused) {
    write_file("a.jpg", with_thumbnail(9000, 2000, 7000));
    const std::string dir(120, 'd');
    // The directory must exist: otherwise a shortened path would fail to open and the test would
    // pass without showing that the length is checked.
    fs::create_directory(dir);
    const std::string long_name = dir + "/thumbnail.jpg";  // 134 characters: cut at 127 it names another file
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VENC_Getdcfinfo("a.jpg", long_name.c_str()), HI_FAILURE); }),
              "path longer than 127 characters");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Thumbnail, ShortWriteOfTheThumbnailIsAFailure) {
    write_file("a.jpg", with_thumbnail(9000, 2000, 7000));
    // On Linux this device opens normally but refuses writes for lack of space, and buffered
    // output may report that only when flushed or closed. The block must be released on this path
    // too.
    EXPECT_EQ(SAMPLE_COMM_VENC_Getdcfinfo("a.jpg", "/dev/full"), HI_FAILURE);
    EXPECT_EQ(DstBuf, nullptr);
}

}  // namespace
