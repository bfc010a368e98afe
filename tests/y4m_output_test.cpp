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
    VO_PUB_ATTR_S pub{};
    pub.u32BgColor = 0x0000FF;
    pub.enIntfType = VO_INTF_HDMI;
    pub.enIntfSync = VO_OUTPUT_1080P30;
    ASSERT_EQ(HI_MPI_VO_SetPubAttr(0, &pub), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_Enable(0), HI_SUCCESS);
    VO_VIDEO_LAYER_ATTR_S layer{{0, 0, 1920, 1080}, {1920, 1080}, 30, PIXEL_FORMAT_YVU_SEMIPLANAR_420,
                                HI_FALSE, HI_FALSE, DYNAMIC_RANGE_SDR8};
    ASSERT_EQ(HI_MPI_VO_SetVideoLayerAttr(0, &layer), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_EnableVideoLayer(0), HI_SUCCESS);
    VO_CHN_ATTR_S win{0, {0, 0, 960, 1080}, HI_FALSE};
    ASSERT_EQ(HI_MPI_VO_SetChnAttr(0, 0, &win), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_EnableChn(0, 0), HI_SUCCESS);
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
