// The picture size read from sequence parameter sets as encoders write them,
// and from bytes that end too soon.
#include <gtest/gtest.h>

#include <string>

#include "h264_sps.h"
#include "stream_support.h"
#include "vdec_test_support.h"

namespace {

using vdec_test::Bytes;
using vdec_test::encoder_sps;

struct SizeCase {
    std::string size, options;
    unsigned width, height;
};

TEST(H264Sps, ReadsThePictureSizeEncodersWrite) {
    const SizeCase cases[] = {
        {"176x144", "-profile:v baseline", 176, 144},
        {"1920x1080", "", 1920, 1080},  // coded as 1088 rows, cropped
        {"3840x2160", "", 3840, 2160},
        {"1278x718", "", 1278, 718},    // cropped on both axes
        {"1920x1080", "-flags +ildct -x264-params tff=1", 1920, 1080},  // field pictures: rows count twice
        {"640x360", "-pix_fmt yuv444p -x264-params cqm=jvt", 640, 360},  // 4:4:4, scaling lists in the SPS
        {"640x360", "-pix_fmt yuv422p", 640, 360},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size + " " + c.options);
        const Bytes sps = encoder_sps(c.size, c.options);
        ASSERT_FALSE(sps.empty());
        H264PictureSize got;
        ASSERT_TRUE(h264SpsPictureSize(sps.data(), sps.size(), &got));
        EXPECT_EQ(got.width, c.width);
        EXPECT_EQ(got.height, c.height);
    }
}

TEST(H264Sps, BytesThatEndTooSoonOrAreNoSpsTellNoSize) {
    const Bytes sps = encoder_sps("1920x1080", "");
    ASSERT_FALSE(sps.empty());
    H264PictureSize got;
    // The size is known once the cropping offsets are read; before that,
    // every shorter piece is refused.
    size_t shortest = sps.size();
    for (size_t n = 0; n <= sps.size(); ++n) {
        if (h264SpsPictureSize(sps.data(), n, &got)) {
            shortest = std::min(shortest, n);
            EXPECT_EQ(got.width, 1920u) << n << " bytes";
            EXPECT_EQ(got.height, 1080u) << n << " bytes";
        } else {
            EXPECT_LT(n, shortest) << "a longer piece read the size already";
        }
    }
    EXPECT_LT(shortest, sps.size()) << "the VUI after the size is not needed";
    Bytes pps = sps;
    pps[0] = 0x68;
    EXPECT_FALSE(h264SpsPictureSize(pps.data(), pps.size(), &got));
    const Bytes zeros(64, 0);  // 32 leading zero bits and more: no exp-Golomb code
    Bytes endless = {0x67, 0x64, 0x00, 0x28};
    endless.insert(endless.end(), zeros.begin(), zeros.end());
    EXPECT_FALSE(h264SpsPictureSize(endless.data(), endless.size(), &got));
}

TEST(StreamSupport, NamesWhatTheDecodersCannotShow) {
    EXPECT_EQ(codecRefusal("H264"), "");
    EXPECT_EQ(codecRefusal("h264"), "");
    EXPECT_EQ(codecRefusal("H265"), "H.265 video is not supported");
    EXPECT_EQ(codecRefusal("JPEG"), "JPEG video is not supported");
    const Bytes uhd = encoder_sps("3840x2160", ""), hd = encoder_sps("1920x1080", ""),
                tall = encoder_sps("1080x1920", "");
    EXPECT_EQ(pictureSizeRefusal(uhd.data(), uhd.size()), "3840x2160 is larger than the decoder's 1920x1080");
    EXPECT_EQ(pictureSizeRefusal(tall.data(), tall.size()), "1080x1920 is larger than the decoder's 1920x1080");
    EXPECT_EQ(pictureSizeRefusal(hd.data(), hd.size()), "");
    EXPECT_EQ(pictureSizeRefusal(uhd.data(), 6), "") << "too short to tell";
}

}  // namespace
