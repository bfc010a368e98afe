// The frame sender with QP maps: frames of a VPSS channel go with their maps
// to the H.264 and H.265 channels of the list, the streams decode, the maps
// lie in the slots of the sender's memory blocks, and nothing is left behind.
#include <gtest/gtest.h>

#include "sample_comm_venc_chain.h"
#include "sample_comm_venc_probe.h"

namespace {

using namespace venc_test;

// 640x360: QP map 2 x 32 x 23 bytes a slot, H.264 skip weights 2 x 16 x 23,
// H.265 skip weights 1 x 16 x 6.
constexpr HI_U32 kQpSlot = 1472, kH264Slot = 736, kH265Slot = 96, kSlots = 8;

// The sender is ready once it has deepened its VPSS channel to keep frames.
bool sender_ready() {
    return wait_for([] { return mpi_test::vpss_channel(0, 0).attr.u32Depth == 3; });
}

const mpi_test::MmzBlock* block_of_size(const std::vector<mpi_test::MmzBlock>& blocks, uint32_t size) {
    for (const auto& b : blocks)
        if (b.size == size) return &b;
    return nullptr;
}

TEST_F(EncoderChain, FramesWithQpMapsReachTheVideoChannelsOnly) {
    start_channel(0, PT_H264, SAMPLE_RC_QPMAP, 1, VENC_GOPMODE_NORMALP, false);
    start_channel(1, PT_H265, SAMPLE_RC_QPMAP, 0, VENC_GOPMODE_NORMALP, false);
    start_channel(2, PT_JPEG, SAMPLE_RC_CBR, 0, VENC_GOPMODE_NORMALP, false);
    const VENC_CHN list[] = {0, 1, 2};
    ASSERT_EQ(SAMPLE_COMM_VENC_StartGetStream(list, 2), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VENC_QpmapSendFrame(0, 0, list, 3, {kWidth, kHeight}), HI_SUCCESS);
    ASSERT_TRUE(sender_ready());
    const auto blocks = mpi_test::mmz_blocks();
    const mpi_test::MmzBlock* qp = block_of_size(blocks, kQpSlot * kSlots);
    const mpi_test::MmzBlock* h264 = block_of_size(blocks, kH264Slot * kSlots);
    const mpi_test::MmzBlock* h265 = block_of_size(blocks, kH265Slot * kSlots);
    ASSERT_TRUE(qp && h264 && h265);

    constexpr int kFrames = 11;  // the slots go round once and three further
    feed(kFrames, {0, 1});
    drain({0, 1});
    const auto v264 = mpi_test::venc_channel(0), v265 = mpi_test::venc_channel(1);
    EXPECT_EQ(mpi_test::venc_channel(2).pictures_received, 0u) << "a JPEG channel gets no frames";
    const HI_U32 last = (kFrames - 1) % kSlots;
    for (const auto* v : {&v264, &v265}) {
        EXPECT_EQ(v->pictures_received, uint32_t(kFrames));
        EXPECT_TRUE(v->rc_info_seen);
        EXPECT_EQ(v->last_rc_info.bQpMapValid, HI_TRUE);
        EXPECT_EQ(v->last_rc_info.bSkipWeightValid, HI_TRUE);
        EXPECT_EQ(v->last_rc_info.u32BlkStartQp, 30u);
        EXPECT_EQ(v->last_rc_info.enFrameType, FRAME_TYPE_I);
        EXPECT_EQ(v->last_rc_info.u64QpMapPhyAddr, qp->phys + last * kQpSlot);
    }
    EXPECT_EQ(v264.last_rc_info.u64SkipWeightPhyAddr, h264->phys + last * kH264Slot);
    EXPECT_EQ(v265.last_rc_info.u64SkipWeightPhyAddr, h265->phys + last * kH265Slot);
    const auto* qp_bytes = static_cast<const uint8_t*>(qp->host) + last * kQpSlot;
    EXPECT_EQ(std::count(qp_bytes, qp_bytes + kQpSlot, 0x5E), long(kQpSlot));
    const auto* skip_bytes = static_cast<const uint8_t*>(h265->host) + last * kH265Slot;
    EXPECT_EQ(std::count(skip_bytes, skip_bytes + kH265Slot, 0x88), long(kH265Slot));

    ASSERT_EQ(SAMPLE_COMM_VENC_StopSendQpmapFrame(), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VENC_StopGetStream(), HI_SUCCESS);
    EXPECT_TRUE(mpi_test::mmz_blocks().empty()) << "the blocks live as long as the sender";
    EXPECT_EQ(mpi_test::vpss_frames_held(), 0u);
    for (auto [name, format] : {std::pair{"stream_chn0.h264", "h264"}, std::pair{"stream_chn1.h265", "hevc"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(probe_frames(name, format).size(), size_t(kFrames));
        EXPECT_EQ(decode_errors(name, format), "");
    }
}

TEST_F(EncoderChain, SenderWithAnEmptyListTakesAndReleasesFrames) {
    ASSERT_EQ(SAMPLE_COMM_VENC_QpmapSendFrame(0, 0, nullptr, 0, {kWidth, kHeight}), HI_SUCCESS);
    ASSERT_TRUE(sender_ready());
    for (int i = 0; i < 10; ++i) {
        mpi_test::inject_into({HI_ID_VPSS, 0, 0}, moving_picture(kWidth, kHeight, i));
        ASSERT_TRUE(wait_for([] { return mpi_test::vpss_channel(0, 0).kept == 0 && mpi_test::vpss_frames_held() == 0; }));
    }
    ASSERT_EQ(SAMPLE_COMM_VENC_StopSendQpmapFrame(), HI_SUCCESS);
    EXPECT_TRUE(mpi_test::mmz_blocks().empty());
}

TEST_F(EncoderChain, SendWaitsWithoutLimitAndTheStopStillReturns) {
    // The encoder drains its queue, so a send that waits for room without a
    // limit never holds the stop.
    start_channel(0, PT_H264, SAMPLE_RC_QPMAP, 1, VENC_GOPMODE_NORMALP, false);
    const VENC_CHN list[] = {0};
    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_VENC_QpmapSendFrame(0, 0, list, 1, {kWidth, kHeight}), HI_SUCCESS);
    ASSERT_TRUE(sender_ready());
    feed(2, {0});
    ASSERT_EQ(SAMPLE_COMM_VENC_StopSendQpmapFrame(), HI_SUCCESS);
    int sends = 0;
    for (const auto& c : mpi_test::trace_stop())
        if (c.name == "HI_MPI_VENC_SendFrameEx") {
            ++sends;
            EXPECT_EQ(c.args.back(), -1);
        }
    EXPECT_EQ(sends, 2);
}

}  // namespace
