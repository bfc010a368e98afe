// Raw capture: unpacking, the file it writes from frames queued on a pipe,
// and the capture thread's start and stop.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sample_comm_thread.h"
#include "sample_comm_vi.h"
#include "support/temp_dir.h"
#include "vi_test_support.h"

namespace {

namespace fs = std::filesystem;
using vi_test::stdout_of;

// One row of the unpack table. packed holds samples back to back with the lowest bits first, count
// is the expected return value, and samples lists the first count outputs.
struct UnpackCase {
    HI_U32 bits, width;
    std::vector<HI_U8> packed;
    HI_S32 count;
    std::vector<HI_U16> samples;
};

TEST(RawUnpack, Table) {
    // Bits fill each byte from the low end. In the first row sample 0 is 0x21 plus the low nibble
    // of 0x43 moved up 8, giving 0x321, and sample 1 is the high nibble of 0x43 plus 0x65 moved up
    // 4, giving 0x654. A group is the smallest run that ends on a byte boundary: 2 samples in 3
    // bytes, 4 in 5, or 4 in 7.
    const UnpackCase cases[] = {
        {12, 2, {0x21, 0x43, 0x65}, 2, {0x321, 0x654}},
        {10, 4, {0xFF, 0x03, 0x00, 0x00, 0x00}, 4, {1023, 0, 0, 0}},
        {10, 4, {0x01, 0x08, 0x30, 0x00, 0xFF}, 4, {1, 2, 3, 0x3FC}},
        {14, 4, {0xFF, 0x3F, 0x00, 0x00, 0x00, 0x00, 0xC0}, 4, {0x3FFF, 0, 0, 0x3000}},
        {12, 3, {0xFF, 0xFF, 0xFF, 0x11, 0x11, 0x11}, 2, {0xFFF, 0xFFF}},  // a partial group is not unpacked
        {10, 7, std::vector<HI_U8>(10, 0), 4, {0, 0, 0, 0}},
    };
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, width " << c.width);
        std::vector<HI_U16> out(c.width, 0xEEEE);
        EXPECT_EQ(SAMPLE_COMM_VI_ConvertBitPixel(c.packed.data(), c.width, c.bits, out.data()), c.count);
        // The comparison covers the count samples that were unpacked. For width 7 at 10 bits that
        // is 4, one whole group, although out has room for 7.
        EXPECT_EQ(std::vector<HI_U16>(out.begin(), out.begin() + c.count), c.samples);
    }
    HI_U16 out[4];
    const HI_U8 in[4] = {};
    // The next test maps 8 bits to a pixel format, yet the unpacker refuses that width with -1 and
    // prints it.
    const std::string msg = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_ConvertBitPixel(in, 4, 8, out), -1); });
    EXPECT_NE(msg.find("unsuport bitWidth: 8"), std::string::npos);
}

TEST(RawUnpack, FormatsBitsAndCompressionNames) {
    const std::pair<PIXEL_FORMAT_E, HI_U32> pairs[] = {{PIXEL_FORMAT_RGB_BAYER_8BPP, 8},
                                                       {PIXEL_FORMAT_RGB_BAYER_10BPP, 10},
                                                       {PIXEL_FORMAT_RGB_BAYER_12BPP, 12},
                                                       {PIXEL_FORMAT_RGB_BAYER_14BPP, 14},
                                                       {PIXEL_FORMAT_RGB_BAYER_16BPP, 16}};
    // Each pair is checked in both directions, so a format added to one conversion but not to the
    // other would fail here.
    for (auto [format, bits] : pairs) {
        EXPECT_EQ(SAMPLE_COMM_VI_PixelFormat2BitWidth(format), bits);
        PIXEL_FORMAT_E back = PIXEL_FORMAT_BUTT;
        EXPECT_EQ(SAMPLE_COMM_VI_BitWidth2PixelFormat(bits, &back), 0);
        EXPECT_EQ(back, format);
    }
    // A format that is not raw gives 0 bits rather than an error. NonRawFramesLeaveAnEmptyFile
    // sees that same 0 in its file name and message.
    EXPECT_EQ(SAMPLE_COMM_VI_PixelFormat2BitWidth(PIXEL_FORMAT_YVU_SEMIPLANAR_420), 0u);
    // The output starts as a format that no bit width maps to, so the check after the failed call
    // shows it was not written.
    PIXEL_FORMAT_E untouched = PIXEL_FORMAT_ARGB_1555;
    EXPECT_EQ(SAMPLE_COMM_VI_BitWidth2PixelFormat(11, &untouched), -1);
    EXPECT_EQ(untouched, PIXEL_FORMAT_ARGB_1555);
    EXPECT_STREQ(SAMPLE_COMM_VI_CompressMode2String(COMPRESS_MODE_NONE), "CMP_NONE");
    EXPECT_STREQ(SAMPLE_COMM_VI_CompressMode2String(COMPRESS_MODE_SEG), "CMP_SEG");
    EXPECT_STREQ(SAMPLE_COMM_VI_CompressMode2String(COMPRESS_MODE_LINE), "CMP_LINE");
    // Frame compression gets the placeholder text. These strings end up in the capture's file
    // name, so changing one renames the files the tests below open.
    EXPECT_STREQ(SAMPLE_COMM_VI_CompressMode2String(COMPRESS_MODE_FRAME), "CMP_XXX");
}

// Replaces pthread_create through sample_thread_create. Like the real call it returns the error
// code instead of setting errno, and it leaves the thread handle unwritten.
int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

// Runs in a fresh working directory with "./data", on a created raw pipe 0.
class RawCapture : public vi_test::ViFixture {
protected:
    void SetUp() override {
        ViFixture::SetUp();
        vi_test::start_system();
        ASSERT_TRUE(dir_.ok());
        fs::create_directories("data");
        VI_PIPE_ATTR_S attr;
        SAMPLE_COMM_VI_GetPipeAttrBySns(SONY_IMX290_MIPI_2M_30FPS_12BIT, &attr);
        ASSERT_EQ(HI_MPI_VI_CreatePipe(0, &attr), 0);
    }
    // The capture thread is stopped before the base fixture is torn down, because it may still be
    // using the pipe. The creation hook is put back here too, so a test that ends early on a
    // failed assertion does not pass refuse_thread on to the next one.
    void TearDown() override {
        SAMPLE_COMM_VI_StopDumpRawThread();
        sample_thread_create = pthread_create;
        ViFixture::TearDown();
    }

    // A frame of packed `bits`-bit samples: sample x of line y is (x * 7 + y * 13 + seed) masked.
    static mpi_test::RawFrame packed_frame(HI_U32 w, HI_U32 h, HI_U32 bits, HI_U32 seed) {
        mpi_test::RawFrame f;
        f.width = w;
        f.height = h;
        // The line length is rounded up to whole bytes: 6 samples of 10 bits are 60 bits, so (60 +
        // 7) / 8 gives 8 bytes, while 1920 samples give exactly 2400.
        f.stride = (w * bits + 7) / 8;
        f.format = bits == 10 ? PIXEL_FORMAT_RGB_BAYER_10BPP : PIXEL_FORMAT_RGB_BAYER_12BPP;
        f.data.assign(size_t(f.stride) * h, 0);
        for (HI_U32 y = 0; y < h; ++y) {
            for (HI_U32 x = 0; x < w; ++x) {
                const HI_U32 v = (x * 7 + y * 13 + seed) & ((1u << bits) - 1);
                for (HI_U32 b = 0; b < bits; ++b) {
                    // Bit b of sample x lands at bit x * bits + b of its line. At 10 bits, sample
                    // 1 starts at bit 10, which is bit 2 of byte 1. The OR depends on the data
                    // having been zeroed above.
                    const size_t bit = size_t(x) * bits + b;
                    if (v >> b & 1) f.data[y * f.stride + bit / 8] |= uint8_t(1u << (bit % 8));
                }
            }
        }
        return f;
    }
    // A line-compressed 12-bit frame of zeros; line y starts with length word words[y].
    static mpi_test::RawFrame compressed_frame(HI_U32 width, HI_U32 stride, const std::vector<HI_U16>& words) {
        mpi_test::RawFrame f;
        f.width = width;
        f.height = HI_U32(words.size());
        f.stride = stride;
        f.format = PIXEL_FORMAT_RGB_BAYER_12BPP;
        f.compress = COMPRESS_MODE_LINE;
        f.data.assign(size_t(stride) * words.size(), 0);
        for (size_t y = 0; y < words.size(); ++y) {
            // The length word goes in low byte first. The lengths the tests expect follow (word +
            // 1) * 16 bytes: 0 means 16, 4 means 80 and 15 means 256.
            f.data[y * stride] = uint8_t(words[y]);
            f.data[y * stride + 1] = uint8_t(words[y] >> 8);
        }
        return f;
    }
    // Polls the flag the capture thread sets at its end, every 5 ms and at most ms / 5 times, so a
    // capture that hangs fails the test after about five seconds instead of blocking it.
    static bool wait_done(int ms = 5000) {
        for (int i = 0; i < ms / 5; ++i) {
            if (g_stViDumpRawThreadInfo.bThreadDone) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index into the bytes.
    static std::vector<uint8_t> read_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Frames taken from the pipe must have been given back and their memory unmapped, on failure
    // paths as well. Call it once the capture has ended, since a running one may hold a frame.
    void expect_nothing_outstanding() {
        EXPECT_EQ(mpi_test::vi_pipe(0).frames_taken, 0u);
        EXPECT_EQ(mpi_test::sys_mappings(), 0u);
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the directory
    // outlives the capture thread.
    TempWorkDir dir_{"mosaro_raw_"};
};

// Follows 10-bit frames from the queue to the file. Four are queued for a capture of three,
// because the first one taken supplies the size and format and is not written.
TEST_F(RawCapture, TenBitFramesEndToEnd) {
    for (HI_U32 seed = 0; seed < 4; ++seed)  // the first is the probe
        ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, packed_frame(1920, 1080, 10, seed)), 0);
    ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 3, "cap"), 0);
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(SAMPLE_COMM_VI_StopDumpRawThread(), 0);
    const std::string name = "./data/cap_pipe0_w1920_h1080_10bits_CMP_NONE_3.raw";
    const auto bytes = read_file(name);
    // Each sample becomes a 16-bit value in the file, so a line takes 1920 * 2 = 3840 bytes.
    ASSERT_EQ(bytes.size(), 3u * 1080 * 3840);
    for (HI_U32 frame = 0; frame < 3; ++frame) {
        for (HI_U32 y : {0u, 539u, 1079u}) {
            for (HI_U32 x : {0u, 1u, 2u, 3u, 1000u, 1919u}) {
                const size_t at = (size_t(frame) * 1080 + y) * 3840 + 2 * x;
                const HI_U32 got = bytes[at] | bytes[at + 1] << 8;
                EXPECT_EQ(got, (x * 7 + y * 13 + frame + 1) & 0x3FF) << "frame " << frame << " x " << x << " y " << y;
            }
        }
    }
    expect_nothing_outstanding();
    EXPECT_EQ(mpi_test::vi_pipe(0).frames_queued, 0u);

    // The same capture again appends to the same file.
    for (HI_U32 seed = 0; seed < 4; ++seed) ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, packed_frame(1920, 1080, 10, seed)), 0);
    ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 3, "cap"), 0);
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(fs::file_size(name), 2u * 3 * 1080 * 3840);
    expect_nothing_outstanding();
}

TEST_F(RawCapture, CompressedFramesWriteTheParametersAndTheirLines) {
    mpi_test::RawFrame f = compressed_frame(64, 256, {0x0009, 0x0000, 0x000F});  // 160, 16 and 256 bytes
    // The fill starts at byte 2 to keep the length word, and the y * 50 term makes the lines
    // differ, so bytes copied from the wrong line would be noticed.
    for (int y = 0; y < 3; ++y)
        for (int i = 2; i < 256; ++i) f.data[y * 256 + i] = uint8_t(y * 50 + i);
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, f), 0);
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, f), 0);
    ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, "cmp"), 0);
    ASSERT_TRUE(wait_done());
    const auto bytes = read_file("./data/cmp_pipe0_w64_h3_12bits_CMP_LINE_1.raw");
    // The file holds 176 bytes of compression parameters and then each line cut to its own length,
    // 608 bytes in total.
    ASSERT_EQ(bytes.size(), 176u + 160 + 16 + 256);
    const VI_CMP_PARAM_S param = mpi_test::vi_pipe_cmp_param(0);
    EXPECT_EQ(std::memcmp(bytes.data(), param.au8CmpParam, 176), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 176, f.data.data(), 160), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 336, f.data.data() + 256, 16), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 352, f.data.data() + 512, 256), 0);
    expect_nothing_outstanding();
}

TEST_F(RawCapture, CompressedLineLongerThanItsStrideFailsTheSave) {
    const mpi_test::RawFrame f = compressed_frame(64, 64, {0x0000, 0x0004});  // line 1 claims 80 bytes
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, f), 0);
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, f), 0);
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, f), 0);
    // A failed ASSERT inside the lambda leaves the lambda alone, and the checks after it still
    // run. Printing out with them helps to tell the two cases apart.
    std::string out = stdout_of([] {
        ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 2, "long"), 0);
        ASSERT_TRUE(wait_done());
    });
    EXPECT_NE(out.find("exceeds the stride 64"), std::string::npos) << out;
    EXPECT_NE(out.find("SAMPLE_COMM_VI_SaveRaw failed with 0xffffffff!"), std::string::npos) << out;
    // Of the three frames one was the probe and one failed to save. The third stays queued
    // although two frames were asked for.
    EXPECT_EQ(mpi_test::vi_pipe(0).frames_queued, 1u) << "the capture ended at the failed frame";
    expect_nothing_outstanding();
}

TEST_F(RawCapture, PartialGroupSamplesAreZero) {
    mpi_test::RawFrame f = packed_frame(6, 2, 10, 0);  // 6 = one group of 4 and two more
    // With every bit set, a leftover sample that was unpacked after all would read 0x3FF, so a
    // zero can only mean it was skipped.
    for (uint8_t& b : f.data) b = 0xFF;
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, f), 0);
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, f), 0);
    ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, "tail"), 0);
    ASSERT_TRUE(wait_done());
    const auto bytes = read_file("./data/tail_pipe0_w6_h2_10bits_CMP_NONE_1.raw");
    // Lines keep their full width of 6 samples, 12 bytes each, even though just the first group of
    // 4 is unpacked.
    ASSERT_EQ(bytes.size(), 2u * 6 * 2);
    for (int line = 0; line < 2; ++line) {
        for (int x = 0; x < 6; ++x) {
            const HI_U32 v = bytes[line * 12 + 2 * x] | bytes[line * 12 + 2 * x + 1] << 8;
            EXPECT_EQ(v, x < 4 ? 0x3FFu : 0u) << "line " << line << " sample " << x;
        }
    }
}

// The name is built from the probe and the file is opened before the format is refused, so an
// empty file marked 0bits remains.
TEST_F(RawCapture, NonRawFramesLeaveAnEmptyFile) {
    mpi_test::RawFrame f;
    f.width = 16;
    f.height = 2;
    f.stride = 16;
    f.format = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    f.data.assign(32, 1);
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, f), 0);
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, f), 0);
    const std::string out = stdout_of([] {
        ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, "yuv"), 0);
        ASSERT_TRUE(wait_done());
    });
    EXPECT_NE(out.find("invalid pixel format:26, u32Nbit: 0"), std::string::npos) << out;
    const std::string name = "./data/yuv_pipe0_w16_h2_0bits_CMP_NONE_1.raw";
    ASSERT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    expect_nothing_outstanding();
}

// The start itself succeeds. The thread then rejects the count and still sets the done flag,
// before any frame is taken or file opened.
TEST_F(RawCapture, ZeroFramesOpensNothing) {
    const std::string out = stdout_of([] {
        ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 0, "none"), 0);
        ASSERT_TRUE(wait_done());
    });
    EXPECT_NE(out.find("You really want to dump 0 frame? That is impossible !"), std::string::npos);
    EXPECT_TRUE(fs::is_empty("data"));
}

TEST_F(RawCapture, StopEndsAfterWholeFramesAndASecondStartWaits) {
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, packed_frame(8, 4, 12, 0)), 0);
    ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, packed_frame(8, 4, 12, 1)), 0);
    ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 5, "stop"), 0);
    // Waits up to two seconds for the thread to take both frames. It wants four more after that,
    // so it is still running when the second start is tried.
    for (int i = 0; i < 400 && mpi_test::vi_pipe(0).frames_queued > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, "other"), EBUSY) << "one capture at a time";
    EXPECT_EQ(SAMPLE_COMM_VI_StopDumpRawThread(), 0);
    // One frame was written after the probe: 4 lines of 8 samples at 2 bytes make 64 bytes. The 5
    // in the name is the requested count, not the number written.
    EXPECT_EQ(fs::file_size("./data/stop_pipe0_w8_h4_12bits_CMP_NONE_5.raw"), 1u * 4 * 8 * 2);
    expect_nothing_outstanding();

    // A capture that ended by itself does not block the next one.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, packed_frame(8, 4, 12, 0)), 0);
    ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, "first"), 0);
    ASSERT_TRUE(wait_done());
    for (int i = 0; i < 2; ++i) ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, packed_frame(8, 4, 12, 0)), 0);
    // No stop is called in between. Unlike the refused start above, the earlier thread has already
    // set bThreadDone.
    ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, "second"), 0);
    ASSERT_TRUE(wait_done());
    EXPECT_TRUE(fs::exists("./data/second_pipe0_w8_h4_12bits_CMP_NONE_1.raw"));
}

TEST_F(RawCapture, PrefixStaysInsideTheDataDirectory) {
    // A slash is refused, and so is a double dot anywhere in the prefix, even inside a name such
    // as x..y. The error comes back from the start call, before a thread exists.
    for (const char* bad : {"../escape", "a/b", "..", "x..y"}) {
        EXPECT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, bad), EINVAL) << bad;
        EXPECT_FALSE(g_stViDumpRawThreadInfo.bThreadValid);
    }
    EXPECT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, nullptr), EINVAL);

    const std::string long_prefix(300, 'p');  // no terminator within 128 characters: taken bounded
    for (int i = 0; i < 2; ++i) ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, packed_frame(8, 2, 12, 0)), 0);
    ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, long_prefix.c_str()), 0);
    ASSERT_TRUE(wait_done());
    EXPECT_EQ(strlen(g_stViDumpRawThreadInfo.aszName), 127u);
    ASSERT_EQ(std::distance(fs::directory_iterator("data"), fs::directory_iterator()), 1);
    const std::string file = fs::directory_iterator("data")->path().filename().string();
    // The directory part takes 7 of the 127 characters, which leaves 120 for the name. The prefix
    // alone fills them, so the pipe, size and .raw parts are cut off.
    EXPECT_EQ(file.size(), 127u - std::string("./data/").size()) << "the name is cut at 127 characters";
}

TEST_F(RawCapture, FailedThreadCreationIsNeverJoined) {
    sample_thread_create = refuse_thread;
    const std::string out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, "x"), EAGAIN); });
    EXPECT_NE(out.find("create GetViFrame thread failed! " + std::string(strerror(EAGAIN))), std::string::npos);
    // The stop must not join a handle that was never filled in, so a failed creation has to leave
    // this flag clear.
    EXPECT_FALSE(g_stViDumpRawThreadInfo.bThreadValid);
    EXPECT_EQ(SAMPLE_COMM_VI_StopDumpRawThread(), 0);  // returns at once: there is no thread
    sample_thread_create = pthread_create;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(mpi_test::vi_queue_pipe_frame(0, packed_frame(8, 2, 12, 0)), 0);
    EXPECT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(0, 1, "x"), 0) << "a later start works";
    ASSERT_TRUE(wait_done());
}

TEST_F(RawCapture, MissingFrameEndsTheCapture) {
    const std::string out = stdout_of([] {
        // Pipe 7 was not created. The start still returns 0, because the error first shows on the
        // thread when it asks for the probe frame, and no file has been opened by then.
        ASSERT_EQ(SAMPLE_COMM_VI_StartDumpRawThread(7, 1, "gone"), 0);
        ASSERT_TRUE(wait_done());
    });
    EXPECT_NE(out.find("HI_MPI_VI_GetPipeFrame failed with 0xa0108005!"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty("data"));
}

}  // namespace
