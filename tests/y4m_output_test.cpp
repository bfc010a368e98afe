// The composed output written as a YUV4MPEG2 stream into a FIFO, read back
// and decoded by ffmpeg.
#include <gmock/gmock.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hi_vo.h"
#include "mpi_test_vo.h"
#include "output_fixture.h"

namespace {

using output_test::HeldClockTest;

class Y4mOutput : public HeldClockTest {
protected:
    void SetUp() override {
        HeldClockTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() / ("mosaro_y4m_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        fifo_ = (dir_ / "hdmi.y4m").string();
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    }
    void TearDown() override {
        // A reader still waiting for a writer gets its end of stream.
        const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        unsetenv("MOSARO_HDMI_Y4M");
        HeldClockTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::string fifo_;
};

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
    for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(mpi_test::vo_compose_now(0));
    ASSERT_EQ(HI_MPI_VO_Disable(0), HI_SUCCESS);  // finishes the stream and closes it

    std::vector<uint8_t> rgb;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, reader)) > 0) rgb.insert(rgb.end(), buf, buf + n);
    ASSERT_EQ(pclose(reader), 0);
    ASSERT_EQ(rgb.size(), size_t(kFrames) * 4 * 3) << "every composed frame, and only those";
    for (int f = 0; f < kFrames; ++f) {
        const uint8_t* px = &rgb[size_t(f) * 12];
        // Pixels 0 and 1 lie in the window (x < 960), 2 and 3 on the background.
        EXPECT_GT(px[0], 200);
        EXPECT_LT(px[2], 60);
        EXPECT_LT(px[6], 60);
        EXPECT_GT(px[8], 200);
    }
}

}  // namespace
