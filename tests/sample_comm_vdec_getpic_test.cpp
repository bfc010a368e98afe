// The picture-getting threads: decoded JPEG pictures saved to files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "sample_comm_vdec_support.h"
#include "support/temp_dir.h"

namespace {

using namespace vdec_test;

// Runs a get-picture thread beside a decoder channel and checks what it writes. Red JPEG pictures
// are sent in, and the saved files are read back and compared by size and by bytes at chosen
// offsets. The fixture holds the thread record and handles that start, stop and tear-down share.
// Pools are made before the channel starts, and the thread is stopped before a file is read. The
// last test sends nothing and watches the thread end by itself on an H.264 channel.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class VdecGetPic : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::reset_platform();
        start_platform({});
        ASSERT_TRUE(dir_.ok());
        param_ = {};
        param_.s32ChnId = 0;
        param_.s32MilliSec = 10;
        std::strcpy(param_.cFileName, "pic");
    }
    void TearDown() override {
        // Comes before the reset, so that no thread is still asking for pictures while the
        // platform is taken down.
        SAMPLE_COMM_VDEC_StopGetPic(1, &param_, threads_);
        mpi_test::reset_platform();
    }

    // A 64x48 JPEG channel decoding into `format`.
    void start_jpeg_channel(PIXEL_FORMAT_E format) {
        SAMPLE_VDEC_ATTR_S a = jpeg_channel(64, 48, format);
        ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(1, &a), HI_SUCCESS);
        ASSERT_EQ(SAMPLE_COMM_VDEC_Start(1, &a), HI_SUCCESS);
        param_.enType = PT_JPEG;
    }

    // Sends `n` red pictures and waits for the n-th file.
    std::string save_red_pictures(int n, const std::string& extension) {
        const Bytes red = encode_clip("color=c=red:size=64x48", 1, "-c:v mjpeg -q:v 2", "mjpeg");
        EXPECT_FALSE(red.empty());
        SAMPLE_COMM_VDEC_StartGetPic(1, &param_, threads_);
        for (int i = 0; i < n; ++i) EXPECT_EQ(send(0, red), HI_SUCCESS);
        const std::string last = "chn0_" + std::to_string(n) + "_pic." + extension;
        // A file is visible as soon as it is opened, so its presence does not prove that its
        // contents are complete.
        EXPECT_TRUE(eventually([&] { return access(last.c_str(), F_OK) == 0; }));
        SAMPLE_COMM_VDEC_StopGetPic(1, &param_, threads_);  // the last file is closed once the thread ends
        return last;
    }

    TempWorkDir dir_{"vdec_getpic_"};
    VDEC_THREAD_PARAM_S param_;
    pthread_t threads_[VDEC_MAX_THREAD_NUM] = {};
};

TEST_F(VdecGetPic, SemiPlanarPicturesAreSavedAsPlanarYuv) {
    start_jpeg_channel(PIXEL_FORMAT_YVU_SEMIPLANAR_420);
    testing::internal::CaptureStdout();
    const std::string last = save_red_pictures(2, "yuv");
    // Taken after the thread has ended; otherwise its closing message could be missing.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\33[0;34m chn 0 saving yuv file:chn0_1_pic.yuv \33[0;39m \n"), std::string::npos);
    EXPECT_NE(out.find("\33[0;35m chn 0 get pic thread return ...  \33[0;39m\n"), std::string::npos);

    const Bytes yuv = read_file(last);
    ASSERT_EQ(yuv.size(), 64u * 48 * 3 / 2);
    const size_t luma = 64 * 48, chroma = 32 * 24;
    // Red in limited-range BT.601: Y 81, U 90, V 240.
    EXPECT_NEAR(yuv[0], 81, 3);
    EXPECT_NEAR(yuv[luma - 1], 81, 3);
    // U fills bytes 3072 to 3839 and V starts at 3840. The two U checks fall on an even and an odd
    // offset of the chroma, so pairs left interleaved would fail one of them.
    EXPECT_NEAR(yuv[luma], 90, 4) << "U plane first";
    EXPECT_NEAR(yuv[luma + chroma - 1], 90, 4);
    EXPECT_NEAR(yuv[luma + chroma], 240, 4) << "then the V plane";
    EXPECT_EQ(read_file("chn0_1_pic.yuv"), yuv);
}

TEST_F(VdecGetPic, RgbPicturesAreSavedRowByRow) {
    start_jpeg_channel(PIXEL_FORMAT_BGR_888);
    testing::internal::CaptureStdout();
    const std::string last = save_red_pictures(1, "bgr888");
    testing::internal::GetCapturedStdout();
    const Bytes rgb = read_file(last);
    ASSERT_EQ(rgb.size(), 64u * 48 * 3);
    for (size_t at : {size_t(0), rgb.size() - 3}) {
        EXPECT_NEAR(rgb[at], 254, 4) << "red first in BGR888's memory order";
        EXPECT_NEAR(rgb[at + 1], 0, 4);
        EXPECT_NEAR(rgb[at + 2], 0, 4);
    }
}

TEST_F(VdecGetPic, ThreadRefusesChannelsThatAreNotJpeg) {
    SAMPLE_VDEC_ATTR_S a = h264_channel(64, 48, VIDEO_DEC_MODE_IPB, 1);
    ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(1, &a), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VDEC_Start(1, &a), HI_SUCCESS);
    testing::internal::CaptureStdout();
    SAMPLE_COMM_VDEC_StartGetPic(1, &param_, threads_);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(threads_[VDEC_GET_PIC_THREAD_BASE], &result), 0);
    // The handle is already joined and must not be joined again when TearDown passes the array on.
    threads_[VDEC_GET_PIC_THREAD_BASE] = 0;
    EXPECT_EQ(reinterpret_cast<intptr_t>(result), HI_FAILURE);
    // The record's enType is still zero here, so the 96 does not come from what the fixture filled
    // in.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("chn 0 enType 96 do not suport save file!\n"),
              std::string::npos);
}

}  // namespace
