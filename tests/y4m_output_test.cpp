// The composed output written as a YUV4MPEG2 stream into a FIFO, read back
// and decoded by ffmpeg.
#include <gmock/gmock.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hi_vo.h"
#include "mpi_test_vo.h"
#include "output_fixture.h"
#include "support/temp_dir.h"

namespace {

using output_test::HeldClockTest;

class Y4mOutput : public HeldClockTest {
protected:
    void SetUp() override {
        HeldClockTest::SetUp();
        ASSERT_TRUE(dir_.ok());
        fifo_ = dir_.file("hdmi.y4m");
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    }
    void TearDown() override {
        // A reader still waiting for a writer gets its end of stream.
        const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        unsetenv("MOSARO_HDMI_Y4M");
        HeldClockTest::TearDown();
    }
    TempDir dir_{"mosaro_y4m_"};
    std::string fifo_;
};

const std::string kStreamHeader = "YUV4MPEG2 W1920 H1080 F30:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n";

// Composes a frame with window 0 showing a picture of colour `c`, `width`
// wide and the height of the frame.
bool compose_solid(uint32_t width, output_test::Rgb c) {
    mpi_test::inject_into({HI_ID_VO, 0, 0}, mpi_test::solid(width, 1080, c.r, c.g, c.b));
    return mpi_test::vo_compose_now(0) != nullptr;
}

// Waits until the writer has written `frames` frames (a reader taking them).
void wait_written(uint64_t frames) {
    for (int ms = 0; mpi_test::vo_device(0).stream_written < frames && ms < 20000; ++ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(Y4mOutput, FramesWrittenIntoAFifoDecodeWithFfmpeg) {
    ASSERT_EQ(setenv("MOSARO_HDMI_Y4M", fifo_.c_str(), 1), 0);
    output_test::start_device_and_layer(VO_OUTPUT_1080P30, 0x0000FF);
    output_test::start_window(0, {0, 0, 960, 1080});
    mpi_test::inject_into({HI_ID_VO, 0, 0}, mpi_test::solid(320, 240, 255, 0, 0));

    // ffmpeg reads the stream and prints, per frame, one row cut down to four
    // pixels as RGB: two in the red window, two on the blue background.
    const std::string cmd = "timeout 30 ffmpeg -nostdin -v error -f yuv4mpegpipe -i '" + fifo_ +
                             "' -vf 'crop=1920:2:0:539,scale=4:1:flags=neighbor' -f rawvideo -pix_fmt rgb24 pipe:1";
    FILE* reader = popen(cmd.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    constexpr int kFrames = 5;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(mpi_test::vo_compose_now(0));
        // A reader that keeps pace gets every frame: wait until it has this one.
        wait_written(uint64_t(i + 1));
    }
    ASSERT_EQ(HI_MPI_VO_Disable(0), HI_SUCCESS);  // finishes the stream and closes it

    std::vector<uint8_t> rgb;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, reader)) > 0) rgb.insert(rgb.end(), buf, buf + n);
    ASSERT_EQ(pclose(reader), 0);
    ASSERT_EQ(rgb.size(), size_t(kFrames) * 4 * 3) << "every composed frame, and only those";
    EXPECT_EQ(mpi_test::vo_device(0).stream_dropped, 0u);
    for (int f = 0; f < kFrames; ++f) {
        const uint8_t* px = &rgb[size_t(f) * 12];
        // Pixels 0 and 1 lie in the window (x < 960), 2 and 3 on the background.
        EXPECT_GT(px[0], 200);
        EXPECT_LT(px[2], 60);
        EXPECT_LT(px[6], 60);
        EXPECT_GT(px[8], 200);
    }
}

constexpr size_t kFrameBytes = 1920 * 1080 * 3 / 2;

// Reads a YUV4MPEG2 stream of 1920x1080 frames from the FIFO's non-blocking
// read end `fd` (its writer may not have opened it yet), after the `bytes`
// already taken, to its end or, given `limit`, up to that many bytes; per
// frame, the byte at `offset` in the frame.
std::vector<uint8_t> byte_per_frame(int fd, size_t offset, std::string bytes = {}, size_t limit = SIZE_MAX) {
    char buf[1 << 16];
    for (int idle_ms = 0; idle_ms < 20000 && bytes.size() < limit;) {
        const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - bytes.size()));
        if (n > 0) {
            bytes.append(buf, size_t(n));
            idle_ms = 0;
        } else if (n == 0 && !bytes.empty()) {
            break;  // the writer has closed
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++idle_ms;
        }
    }
    if (limit != SIZE_MAX) return {bytes.begin(), bytes.end()};
    std::vector<uint8_t> out;
    size_t at = bytes.find('\n');
    while (at != std::string::npos && bytes.compare(at + 1, 6, "FRAME\n") == 0 &&
           bytes.size() >= at + 7 + kFrameBytes) {
        out.push_back(uint8_t(bytes[at + 7 + offset]));
        at += 6 + kFrameBytes;
    }
    return out;
}

std::vector<uint8_t> luma_per_frame(int fd, uint32_t x, uint32_t y) { return byte_per_frame(fd, size_t(y) * 1920 + x); }

TEST_F(Y4mOutput, AReaderThatFellBehindGetsTheNewestFramesAndTheDropsAreCounted) {
    ASSERT_EQ(setenv("MOSARO_HDMI_Y4M", fifo_.c_str(), 1), 0);
    const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    output_test::start_device_and_layer(VO_OUTPUT_1080P30, 0x000000);
    output_test::start_window(0, {0, 0, 1920, 1080});

    // Frame i shows grey level 10 * (i + 1); the reader takes nothing meanwhile.
    constexpr int kFrames = 20;
    std::vector<uint8_t> luma_of_frame;
    for (int i = 0; i < kFrames; ++i) {
        const uint8_t grey = uint8_t(10 * (i + 1));
        luma_of_frame.push_back(output_test::yuv({grey, grey, grey}).y);
        ASSERT_TRUE(compose_solid(1920, {grey, grey, grey}));
    }
    // Now the reader catches up, while the output closes.
    std::vector<uint8_t> got;
    std::thread read_all([&] { got = luma_per_frame(reader, 960, 540); });
    ASSERT_EQ(HI_MPI_VO_Disable(0), HI_SUCCESS);  // finishes the stream and closes it
    read_all.join();
    close(reader);

    std::vector<int> frames;
    for (uint8_t l : got) {
        const auto it = std::find(luma_of_frame.begin(), luma_of_frame.end(), l);
        ASSERT_NE(it, luma_of_frame.end()) << "luma " << int(l) << " is no composed frame";
        frames.push_back(int(it - luma_of_frame.begin()));
    }
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()) &&
                std::adjacent_find(frames.begin(), frames.end()) == frames.end())
        << "in order, none twice";
    EXPECT_EQ(frames[frames.size() - 2], kFrames - 2) << "the newest frames are kept";
    EXPECT_EQ(frames.back(), kFrames - 1);
    const auto device = mpi_test::vo_device(0);
    EXPECT_GT(device.stream_dropped, 0u);
    EXPECT_EQ(device.stream_written, frames.size());
    EXPECT_EQ(device.stream_written + device.stream_dropped, uint64_t(kFrames)) << "every frame written or counted";
}

// The writer hands the FIFO a frame's memory rather than a copy, and the
// compositor draws later frames into memory an earlier frame used: the part
// of a frame that waits in the FIFO must keep what the frame showed.
TEST_F(Y4mOutput, AFrameWaitingInTheFifoKeepsItsPictureWhileLaterFramesAreDrawn) {
    ASSERT_EQ(setenv("MOSARO_HDMI_Y4M", fifo_.c_str(), 1), 0);
    const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    output_test::start_device_and_layer(VO_OUTPUT_1080P30, 0x000000);
    output_test::start_window(0, {0, 0, 960, 1080});  // drawn into the frame, not the whole frame

    // Frame i is red level 40 * (i + 1) in the window. The reader takes the
    // first frame but its last 256 KiB (red shows in the V plane, the last
    // 518,400 bytes), and nothing more while the later frames are drawn.
    constexpr int kFrames = 5;
    constexpr size_t kV = 1920 * 1080 + 960 * 540;
    constexpr size_t kLeft = 256 << 10, kOffset = kFrameBytes - 960 + 100;  // V, last row, in the window
    std::vector<uint8_t> v_of_frame;
    std::string taken;
    for (int i = 0; i < kFrames; ++i) {
        const output_test::Rgb red{uint8_t(40 * (i + 1)), 0, 0};
        v_of_frame.push_back(output_test::yuv(red).v);
        ASSERT_TRUE(compose_solid(960, red));
        if (i > 0) continue;
        const size_t head_bytes = kStreamHeader.size() + 6 + kFrameBytes - kLeft;  // "FRAME\n" and the frame
        const std::vector<uint8_t> head = byte_per_frame(reader, 0, {}, head_bytes);
        taken.assign(head.begin(), head.end());
        ASSERT_EQ(taken.size(), head_bytes);
        wait_written(1);
        ASSERT_EQ(mpi_test::vo_device(0).stream_written, 1u) << "the first frame is in the FIFO";
    }
    std::vector<uint8_t> got;
    std::thread read_all([&] { got = byte_per_frame(reader, kOffset, taken); });
    ASSERT_EQ(HI_MPI_VO_Disable(0), HI_SUCCESS);  // finishes the stream and closes it
    read_all.join();
    close(reader);

    static_assert(kOffset >= kV && kOffset >= kFrameBytes - kLeft);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], v_of_frame[0]) << "the first frame's waiting part as it was composed";
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_NE(std::find(v_of_frame.begin(), v_of_frame.end(), got[i]), v_of_frame.end())
            << "frame " << i << " shows V " << int(got[i]) << ", no composed frame's";
}

// A plain file takes the frames as copies, every frame whole.
TEST_F(Y4mOutput, FramesWrittenIntoAFileAreWholeAndInOrder) {
    const std::string file = dir_.file("hdmi_file.y4m");
    ASSERT_EQ(setenv("MOSARO_HDMI_Y4M", file.c_str(), 1), 0);
    output_test::start_device_and_layer(VO_OUTPUT_1080P30, 0x000000);
    output_test::start_window(0, {0, 0, 960, 1080});
    constexpr int kFrames = 3;
    std::vector<uint8_t> luma_of_frame;
    for (int i = 0; i < kFrames; ++i) {
        const uint8_t grey = uint8_t(60 * (i + 1));
        luma_of_frame.push_back(output_test::yuv({grey, grey, grey}).y);
        ASSERT_TRUE(compose_solid(960, {grey, grey, grey}));
        wait_written(uint64_t(i + 1));
    }
    ASSERT_EQ(HI_MPI_VO_Disable(0), HI_SUCCESS);  // finishes the stream and closes it

    const int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> got = luma_per_frame(fd, 480, 540);
    close(fd);
    EXPECT_EQ(got, luma_of_frame);
    EXPECT_EQ(std::filesystem::file_size(file), kStreamHeader.size() + kFrames * (6 + kFrameBytes));
}

TEST_F(Y4mOutput, AClockCatchingUpWritesEveryMissedFrame) {
    mpi_test::vo_hold_clock(false);
    mpi_test::vo_virtual_clock(true);
    ASSERT_EQ(setenv("MOSARO_HDMI_Y4M", fifo_.c_str(), 1), 0);
    const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::vector<uint8_t> got;
    std::thread read_all([&] { got = luma_per_frame(reader, 10, 10); });

    output_test::start_device_and_layer(VO_OUTPUT_1080P30, 0x000000);
    const auto wait_for = [](uint64_t frames) {
        for (int i = 0; i < 5000 && mpi_test::vo_device(0).frames < frames; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return mpi_test::vo_device(0).frames;
    };
    EXPECT_EQ(wait_for(1), 1u);
    constexpr int64_t kPeriodUs = 1'000'000 / 30 + 1;
    mpi_test::vo_advance_clock(kPeriodUs);
    EXPECT_EQ(wait_for(2), 2u);
    mpi_test::vo_advance_clock(5 * kPeriodUs);  // a wake five periods late
    EXPECT_EQ(wait_for(7), 7u);
    ASSERT_EQ(HI_MPI_VO_Disable(0), HI_SUCCESS);  // finishes the stream and closes it
    read_all.join();
    close(reader);
    mpi_test::vo_virtual_clock(false);

    // Every frame of the schedule goes to the writer. How many of the five
    // made at once reach the reader depends on how fast it reads; those it
    // misses are counted, never lost silently.
    const auto device = mpi_test::vo_device(0);
    EXPECT_EQ(device.frames, 7u);
    EXPECT_EQ(device.stream_written + device.stream_dropped, 7u) << "every frame of the schedule written or counted";
    EXPECT_EQ(got.size(), device.stream_written);
    EXPECT_GE(device.stream_written, 2u) << "the newest frames of the schedule are written";
}

}  // namespace
