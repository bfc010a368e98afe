// Decoder buffer sizes, the decoders' pools and the start and stop of the
// decoder channels, on the host model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mpi_test_vdec.h"
#include "sample_comm_vdec_support.h"

namespace {

using mpi_test::call_names;
using vdec_test::h264_channel;

// The switcher's nine channels.
std::vector<SAMPLE_VDEC_ATTR_S> switcher_channels() { return std::vector<SAMPLE_VDEC_ATTR_S>(9, h264_channel(1920, 1080)); }

// Drives the decoder setup through pool creation, channel start, channel stop and pool release,
// and compares pool lists, call order and channel state with values worked out by hand. The
// fixture starts a platform with one small common pool, which is why one pool remains once the
// decoders' own are gone. Failures are injected by call name and by which call of that name is to
// fail. The global g_enVdecVBSource picks module or user pools and is set before the pools are
// made. Whole lists of size and count pairs are compared, so the order of the pools matters too.
struct Pool {
    uint64_t size;
    uint32_t count;
    bool operator==(const Pool&) const = default;
};

// GoogleTest picks this up when a comparison fails, so a pool prints as "3146496 x 117" instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Pool& p) { return os << p.size << " x " << p.count; }

class VdecPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::reset_platform();
        // A global outlives the test that changed it, so it is put back both here and in TearDown,
        // whichever test ran before.
        g_enVdecVBSource = VB_SOURCE_MODULE;
        VB_CONFIG_S common = {};
        common.u32MaxPoolCnt = 1;
        common.astCommPool[0] = {4096, 2, VB_REMAP_MODE_NONE, {}};
        // The pool settings must be in place before VB starts, and VB must be up before SYS.
        ASSERT_EQ(HI_MPI_VB_SetConfig(&common), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
    }
    void TearDown() override {
        g_enVdecVBSource = VB_SOURCE_MODULE;
        mpi_test::reset_platform();
    }

    // The module pools of the decoders as configured.
    static std::vector<Pool> module_pools() {
        VB_CONFIG_S cfg;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(HI_MPI_VB_GetModPoolConfig(VB_UID_VDEC, &cfg), HI_SUCCESS);
        std::vector<Pool> out;
        for (HI_U32 i = 0; i < cfg.u32MaxPoolCnt; ++i)
            out.push_back({cfg.astCommPool[i].u64BlkSize, cfg.astCommPool[i].u32BlkCnt});
        return out;
    }
    static uint32_t blocks_in_use() {
        uint32_t n = 0;
        // Filtering by owner keeps the common pool's blocks out of the sum.
        for (const auto& p : mpi_test::vb_pools())
            if (p.owner == VB_UID_VDEC) n += p.blocks_in_use;
        return n;
    }
};

TEST(VdecBufferSizes, FollowTheDecodersLayout) {
    // 1080 lines round up to 1088, which is 68 rows of 16. The H.264 size is (68 x 4 x 32 + 1920 x
    // 1088) x 3/2 = 3146496; JPEG has no motion-vector part, leaving 1920 x 1088 x 3/2 = 3133440.
    EXPECT_EQ(VDEC_GetPicBufferSize(PT_H264, 1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8), 3146496u);
    EXPECT_EQ(VDEC_GetPicBufferSize(PT_JPEG, 1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8), 3133440u);
    EXPECT_EQ(VDEC_GetTmvBufferSize(PT_H264, 1920, 1080), 522240u);
    // H.265: ((1080+63)/64 x 16 x 32 + 1920 x 1088) x 3/2, plus the 10-bit extension.
    EXPECT_EQ(VDEC_GetPicBufferSize(PT_H265, 1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8),
              (17u * 16 * 32 + 1920 * 1088) * 3 / 2);
    EXPECT_EQ(VDEC_GetPicBufferSize(PT_H265, 1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_10),
              (17u * 16 * 32 + 1920 * 1088 + 480 * 1088) * 3 / 2);
    // H.265 counts rows of 64 lines, 17 for 1080, which gives 130560 bytes, a quarter of the H.264
    // figure.
    EXPECT_EQ(VDEC_GetTmvBufferSize(PT_H265, 1920, 1080), 1920u * 17 * 4);
    // RGB is one packed plane: bytes per row and lines each round up to 16. 100 pixels of 3 bytes
    // make 300, so 304; 2 bytes make 200, so 208; 4 bytes make 400, already a multiple. 50 lines
    // become 64.
    EXPECT_EQ(VDEC_GetPicBufferSize(PT_MJPEG, 100, 50, PIXEL_FORMAT_RGB_888, DATA_BITWIDTH_8), 304u * 64);
    EXPECT_EQ(VDEC_GetPicBufferSize(PT_JPEG, 100, 50, PIXEL_FORMAT_ARGB_1555, DATA_BITWIDTH_8), 208u * 64);
    EXPECT_EQ(VDEC_GetPicBufferSize(PT_JPEG, 100, 50, PIXEL_FORMAT_ABGR_8888, DATA_BITWIDTH_8), 400u * 64);
    EXPECT_EQ(VDEC_GetPicBufferSize(PT_PRORES, 1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8), 0u);
    EXPECT_EQ(VDEC_GetTmvBufferSize(PT_JPEG, 1920, 1080), 0u);
    // Beyond 8192 the motion-vector lines align to 8192.
    EXPECT_EQ(VDEC_GetPicBufferSize(PT_H264, 8200, 16, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8),
              (1u * 4 * 256 + 8256 * 16) * 3 / 2);
}

TEST_F(VdecPipeline, SwitcherChannelsGetTwoPoolsThatTheyFillExactly) {
    auto attrs = switcher_channels();
    ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(9, attrs.data()), HI_SUCCESS);
    // Each channel has 8 reference + 4 display + 1 = 13 picture buffers and 8 + 1 = 9 TMV buffers,
    // so nine channels need 117 and 81 blocks.
    EXPECT_EQ(module_pools(), (std::vector<Pool>{{3146496, 117}, {522240, 81}}));

    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_VDEC_Start(9, attrs.data()), HI_SUCCESS);
    const auto names = call_names(mpi_test::trace_stop());
    // The module parameters are handled once, ahead of the first channel; the four calls that
    // follow repeat for each channel in turn, with parameters set before receiving starts.
    std::vector<std::string> expected = {"HI_MPI_VDEC_GetModParam", "HI_MPI_VDEC_SetModParam"};
    for (int i = 0; i < 9; ++i)
        expected.insert(expected.end(), {"HI_MPI_VDEC_CreateChn", "HI_MPI_VDEC_GetChnParam", "HI_MPI_VDEC_SetChnParam",
                                         "HI_MPI_VDEC_StartRecvStream"});
    EXPECT_EQ(names, expected);
    // Every block of both pools is taken, so a count that was one too small would already have
    // made a channel fail.
    EXPECT_EQ(blocks_in_use(), 117u + 81u);

    VDEC_CHN_ATTR_S attr;
    ASSERT_EQ(HI_MPI_VDEC_GetChnAttr(8, &attr), HI_SUCCESS);
    // The stream buffer is one byte per pixel: 1920 x 1080 = 2073600.
    EXPECT_EQ(attr.u32StreamBufSize, 2073600u);
    EXPECT_EQ(attr.u32FrameBufSize, 3146496u);
    EXPECT_EQ(attr.stVdecVideoAttr.bTemporalMvpEnable, HI_TRUE);
    EXPECT_EQ(attr.stVdecVideoAttr.u32TmvBufSize, 522240u);
    VDEC_CHN_PARAM_S param;
    ASSERT_EQ(HI_MPI_VDEC_GetChnParam(8, &param), HI_SUCCESS);
    EXPECT_EQ(param.u32DisplayFrameNum, 4u);
    EXPECT_EQ(param.stVdecVideoParam.enOutputOrder, VIDEO_OUTPUT_ORDER_DISP);
    EXPECT_EQ(param.stVdecVideoParam.enCompressMode, COMPRESS_MODE_TILE);
    EXPECT_EQ(param.stVdecVideoParam.enVideoFormat, VIDEO_FORMAT_TILE_64x16);

    SAMPLE_VDEC_ATTR_S again = h264_channel(1920, 1080);
    EXPECT_EQ(SAMPLE_COMM_VDEC_Start(1, &again), HI_ERR_VDEC_NOT_PERM) << "module parameters are fixed while channels exist";
    // The channels go first because they hold blocks of the pools that are released next.
    ASSERT_EQ(SAMPLE_COMM_VDEC_Stop(9), HI_SUCCESS);
    EXPECT_EQ(blocks_in_use(), 0u);
    SAMPLE_COMM_VDEC_ExitVBPool();
    EXPECT_TRUE(mpi_test::vb_pools().size() == 1) << "only the common pool is left";
}

TEST_F(VdecPipeline, EqualSizesShareAPoolAndEachSizeGetsItsOwn) {
    struct Case {
        const char* what;
        std::vector<SAMPLE_VDEC_ATTR_S> channels;
        std::vector<Pool> pools;
    };
    const uint64_t pic64 = VDEC_GetPicBufferSize(PT_H264, 64, 64, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8);
    const uint64_t pic128 = VDEC_GetPicBufferSize(PT_H264, 128, 64, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8);
    const uint64_t tmv64 = VDEC_GetTmvBufferSize(PT_H264, 64, 64), tmv128 = VDEC_GetTmvBufferSize(PT_H264, 128, 64);
    std::vector<SAMPLE_VDEC_ATTR_S> seventeen;
    std::vector<Pool> sixteen;
    // Widths run from 64 to 1088 in steps of 64, so no two channels share a size. Sixteen picture
    // pools of 13 blocks fill the list, which leaves no entry for the seventeenth size or for TMV.
    for (HI_U32 i = 0; i < 17; ++i) {
        seventeen.push_back(h264_channel(64 + 64 * i, 64));
        if (i < 16) sixteen.push_back({VDEC_GetPicBufferSize(PT_H264, 64 + 64 * i, 64, PIXEL_FORMAT_YVU_SEMIPLANAR_420,
                                                             DATA_BITWIDTH_8),
                                       13});
    }
    const Case cases[] = {
        {"five equal channels", std::vector<SAMPLE_VDEC_ATTR_S>(5, h264_channel(64, 64)), {{pic64, 65}, {tmv64, 45}}},
        {"decode mode IP: no TMV", {h264_channel(64, 64, VIDEO_DEC_MODE_IP), h264_channel(64, 64)}, {{pic64, 26}, {tmv64, 9}}},
        {"two sizes: two picture pools, then two TMV pools",
         {h264_channel(64, 64), h264_channel(128, 64), h264_channel(64, 64)},
         {{pic64, 26}, {pic128, 13}, {tmv64, 18}, {tmv128, 9}}},
        {"seventeen sizes: the last gets nothing, and no TMV pool", seventeen, sixteen},
    };
    // All 129 records really exist, so the refusal is tested without a count that runs past the
    // array.
    std::vector<SAMPLE_VDEC_ATTR_S> too_many(129, h264_channel(64, 64));
    EXPECT_EQ(SAMPLE_COMM_VDEC_InitVBPool(129, too_many.data()), HI_FAILURE) << "beyond the 128 channels sized";
    for (const Case& c : cases) {
        auto attrs = c.channels;
        ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(static_cast<HI_U32>(attrs.size()), attrs.data()), HI_SUCCESS) << c.what;
        EXPECT_EQ(module_pools(), c.pools) << c.what;
        SAMPLE_COMM_VDEC_ExitVBPool();
    }
}

TEST_F(VdecPipeline, DecodeModeOtherThanIpbTurnsTemporalPredictionOff) {
    SAMPLE_VDEC_ATTR_S attr = h264_channel(64, 64, VIDEO_DEC_MODE_I);
    ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(1, &attr), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VDEC_Start(1, &attr), HI_SUCCESS);
    VDEC_CHN_ATTR_S chn;
    ASSERT_EQ(HI_MPI_VDEC_GetChnAttr(0, &chn), HI_SUCCESS);
    EXPECT_EQ(chn.stVdecVideoAttr.bTemporalMvpEnable, HI_FALSE);
    EXPECT_EQ(chn.stVdecVideoAttr.u32TmvBufSize, 0u);
    EXPECT_EQ(mpi_test::vdec_channel(0).tmv_buffers, 0u);
    VDEC_CHN_PARAM_S param;
    ASSERT_EQ(HI_MPI_VDEC_GetChnParam(0, &param), HI_SUCCESS);
    EXPECT_EQ(param.stVdecVideoParam.enDecMode, VIDEO_DEC_MODE_I);
    // Without B pictures, decoding order is already display order, so nothing has to be reordered
    // on output. The IPB channels above expect display order instead.
    EXPECT_EQ(param.stVdecVideoParam.enOutputOrder, VIDEO_OUTPUT_ORDER_DEC);
}

TEST_F(VdecPipeline, ModulePoolFailuresAreReported) {
    SAMPLE_VDEC_ATTR_S attr = h264_channel(64, 64);
    const HI_S32 busy = HI_ERR_VB_BUSY;
    mpi_test::fail_call("HI_MPI_VB_SetModPoolConfig", 1, busy);
    testing::internal::CaptureStdout();
    // A refused configuration returns the platform's own code. The failed init further down
    // returns plain HI_FAILURE, and its code appears just in the printed line.
    EXPECT_EQ(SAMPLE_COMM_VDEC_InitVBPool(1, &attr), busy);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "\33[0;31mHI_MPI_VB_SetModPoolConfigig failed at SAMPLE_COMM_VDEC_InitVBPool: LINE: "),
              std::string::npos);

    mpi_test::clear_faults();
    mpi_test::fail_call("HI_MPI_VB_InitModCommPool", 1, HI_ERR_VB_NOMEM);
    mpi_test::trace_start();
    testing::internal::CaptureStdout();
    EXPECT_EQ(SAMPLE_COMM_VDEC_InitVBPool(1, &attr), HI_FAILURE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "HI_MPI_VB_InitModCommPool fail for 0xa001800c\n");
    // The first exit call clears pools left from an earlier setup; the last one undoes the
    // configuration that had already been accepted when init failed.
    EXPECT_EQ(call_names(mpi_test::trace_stop()),
              (std::vector<std::string>{"HI_MPI_VB_ExitModCommPool", "HI_MPI_VB_SetModPoolConfig",
                                        "HI_MPI_VB_InitModCommPool", "HI_MPI_VB_ExitModCommPool"}));
}

TEST_F(VdecPipeline, UserPoolsArePerChannelAndUndoneOnFailure) {
    g_enVdecVBSource = VB_SOURCE_USER;
    std::vector<SAMPLE_VDEC_ATTR_S> attrs = {h264_channel(64, 64), h264_channel(64, 64, VIDEO_DEC_MODE_IP), h264_channel(128, 64)};

    // The third channel's TMV pool (the fifth pool) cannot be made.
    mpi_test::fail_call("HI_MPI_VB_CreatePool", 5, VB_INVALID_POOLID);
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_VDEC_InitVBPool(3, attrs.data()), HI_FAILURE);
    auto calls = mpi_test::trace_stop();
    std::vector<int64_t> destroyed;
    for (const auto& c : calls)
        if (c.name == "HI_MPI_VB_DestroyPool") destroyed.push_back(c.args[0]);
    ASSERT_EQ(destroyed.size(), 4u) << "channel 2's picture pool, channel 1's, channel 0's TMV and picture pools";
    // Sorted when read backwards means that the pool numbers fall, so the pool made last is
    // destroyed first.
    EXPECT_TRUE(std::is_sorted(destroyed.rbegin(), destroyed.rend())) << "falling order";
    EXPECT_EQ(mpi_test::vb_pools().size(), 1u);
    // The stored numbers must be cleared along with the pools, or a later start could attach a
    // channel to a pool that is gone.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_ahPicVbPool[i], VB_INVALID_POOLID);

    mpi_test::clear_faults();
    // The same request now succeeds, which shows that the failed attempt left nothing in the way.
    ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(3, attrs.data()), HI_SUCCESS);
    EXPECT_EQ(g_ahTmvVbPool[1], VB_INVALID_POOLID) << "decode mode IP has no TMV";
    ASSERT_EQ(SAMPLE_COMM_VDEC_Start(3, attrs.data()), HI_SUCCESS);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mpi_test::vdec_channel(i).frame_pool, g_ahPicVbPool[i]);
        // This holds for channel 1 as well, where both sides are the invalid pool number.
        EXPECT_EQ(mpi_test::vdec_channel(i).tmv_pool, g_ahTmvVbPool[i]);
    }
    ASSERT_EQ(SAMPLE_COMM_VDEC_Stop(3), HI_SUCCESS);
    SAMPLE_COMM_VDEC_ExitVBPool();
    EXPECT_EQ(mpi_test::vb_pools().size(), 1u);
    EXPECT_EQ(g_ahPicVbPool[2], VB_INVALID_POOLID);
}

TEST_F(VdecPipeline, StartStopsAtTheFirstFailingChannel) {
    auto attrs = switcher_channels();
    ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(9, attrs.data()), HI_SUCCESS);
    // Start makes this call once per channel, so the third call belongs to channel 2.
    mpi_test::fail_call("HI_MPI_VDEC_StartRecvStream", 3, HI_ERR_VDEC_NOT_PERM);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SAMPLE_COMM_VDEC_Start(9, attrs.data()), HI_ERR_VDEC_NOT_PERM);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "\33[0;31mHI_MPI_VDEC_StartRecvStream chn 2 failed at SAMPLE_COMM_VDEC_Start: LINE: "),
              std::string::npos);
    // Channel 2 was created before its receive call failed, so it exists too. Start does not roll
    // back; a caller that gets an error still has channels to stop.
    EXPECT_TRUE(mpi_test::vdec_channel(2).exists) << "started channels stay";
    EXPECT_FALSE(mpi_test::vdec_channel(3).exists);
}

TEST_F(VdecPipeline, StopGoesThroughEveryChannelAndReturnsTheFirstFailure) {
    auto attrs = switcher_channels();
    ASSERT_EQ(SAMPLE_COMM_VDEC_InitVBPool(9, attrs.data()), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VDEC_Start(9, attrs.data()), HI_SUCCESS);
    mpi_test::fail_call("HI_MPI_VDEC_DestroyChn", 2, HI_ERR_VDEC_NOT_PERM);
    // The fifth call is channel 4 as long as the loop goes on after channel 1's failure, so the
    // printed channel number checks that as well.
    mpi_test::fail_call("HI_MPI_VDEC_StopRecvStream", 5, HI_ERR_VDEC_UNEXIST);
    testing::internal::CaptureStdout();
    // Channel 1 fails first, so its code is returned and the different one from channel 4 is
    // merely printed.
    EXPECT_EQ(SAMPLE_COMM_VDEC_Stop(9), HI_ERR_VDEC_NOT_PERM);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("HI_MPI_VDEC_DestroyChn chn 1 failed at SAMPLE_COMM_VDEC_Stop"), std::string::npos);
    EXPECT_NE(out.find("HI_MPI_VDEC_StopRecvStream chn 4 failed at SAMPLE_COMM_VDEC_Stop"), std::string::npos);
    // Channel 4 is gone although its receive stop failed, so the destroy is still tried after that
    // error. Channel 1 remains, since its destroy was the call that failed.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(mpi_test::vdec_channel(i).exists, i == 1) << "channel " << i;
}

}  // namespace
