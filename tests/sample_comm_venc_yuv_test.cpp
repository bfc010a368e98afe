// Raw picture files for the encoder: reading one planar picture into strided
// planes, and planar chroma turned into V,U pairs in place.
#include <gtest/gtest.h>

#include <numeric>

#include "sample_comm_venc.h"
#include "sample_comm_venc_support.h"

namespace {

using venc_test::Bytes;

TEST(ReadOneFrame, ReadsLumaThenBothChromaPlanesRowByRow) {
    venc_test::WorkDir dir;
    Bytes file(4 * 2 + 2 + 2 + 1);  // one byte more than a 4x2 picture
    std::iota(file.begin(), file.end(), 1);
    venc_test::write_file("p.yuv", file);
    FILE* fp = fopen("p.yuv", "rb");
    Bytes y(2 * 6, 0), u(3, 0), v(3, 0);  // luma stride 6, chroma stride 3
    SAMPLE_COMM_VENC_ReadOneFrame(fp, y.data(), u.data(), v.data(), 4, 2, 6, 3);
    fclose(fp);
    EXPECT_EQ(y, (Bytes{1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0}));
    EXPECT_EQ(u, (Bytes{9, 10, 0}));
    EXPECT_EQ(v, (Bytes{11, 12, 0}));
}

TEST(PlanToSemi, InterleavesVAndUAcrossBothPlanes) {
    // s = 8, h = 4: n = 4 x 2 = 8 bytes of each chroma plane, V directly after U.
    Bytes chroma(16);
    for (int i = 0; i < 8; ++i) chroma[i] = static_cast<uint8_t>(0x10 + i), chroma[8 + i] = static_cast<uint8_t>(0x80 + i);
    ASSERT_EQ(SAMPLE_COMM_VENC_PlanToSemi(nullptr, 8, chroma.data(), 8, chroma.data() + 8, 8, 8, 4), HI_SUCCESS);
    const Bytes expected = {0x80, 0x10, 0x81, 0x11, 0x82, 0x12, 0x83, 0x13,
                            0x84, 0x14, 0x85, 0x15, 0x86, 0x16, 0x87, 0x17};
    EXPECT_EQ(chroma, expected);
}

TEST(PlanToSemi, CountsWithoutBytesToInterleave) {
    // n = (s / 2) x (h / 2): a negative count is memory that cannot be had.
    struct Row {
        HI_S32 stride, height;
        HI_S32 returned;
        const char* printed;
    };
    const Row rows[] = {{-8, 4, HI_FAILURE, "malloc buf failed"}, {8, -4, HI_FAILURE, "malloc buf failed"},
                        {0, 4, HI_SUCCESS, ""}, {8, 1, HI_SUCCESS, ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "s " << r.stride << ", h " << r.height);
        Bytes chroma(16, 0x33);
        HI_S32 got = 0;
        const std::string out = venc_test::stdout_of([&] {
            got = SAMPLE_COMM_VENC_PlanToSemi(nullptr, 8, chroma.data(), r.stride, chroma.data() + 8, 8, 8, r.height);
        });
        EXPECT_EQ(got, r.returned);
        EXPECT_EQ(out, r.printed);
        EXPECT_EQ(chroma, Bytes(16, 0x33)) << "the planes are left as they were";
    }
}

}  // namespace
