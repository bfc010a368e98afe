// An encoding chain for the tests: pictures injected into VPSS group 0 reach
// the encoder channels bound to its channel 0 (or the frame sender takes them).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "mpi_test.h"
#include "mpi_test_venc.h"
#include "mpi_test_vpss.h"
#include "sample_comm_venc.h"
#include "sample_comm_venc_support.h"

namespace venc_test {

class EncoderChain : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 640, kHeight = 360;

    void SetUp() override {
        ASSERT_TRUE(mpi_test::start_system());
        ASSERT_TRUE(start_vpss_source(0, kWidth, kHeight));
    }
    void TearDown() override {
        SAMPLE_COMM_VENC_StopGetStream();
        SAMPLE_COMM_VENC_StopSendQpmapFrame();
        mpi_test::reset_platform();
    }

    // A channel at 640x360 that receives, bound to VPSS group 0 when `bound`.
    void start_channel(VENC_CHN chn, PAYLOAD_TYPE_E type, SAMPLE_RC_E rc = SAMPLE_RC_CBR, HI_U32 profile = 1,
                       VENC_GOP_MODE_E gop_mode = VENC_GOPMODE_NORMALP, bool bound = true) {
        VENC_GOP_ATTR_S gop = {};
        ASSERT_EQ(SAMPLE_COMM_VENC_GetGopAttr(gop_mode, &gop), HI_SUCCESS);
        ASSERT_EQ(SAMPLE_COMM_VENC_Start(chn, type, PIC_360P, rc, profile, &gop), HI_SUCCESS);
        if (bound) {
            ASSERT_EQ(SAMPLE_COMM_VPSS_Bind_VENC(0, 0, chn), HI_SUCCESS);
        }
    }

    // Injects `count` moving pictures one at a time, each once the channels
    // of `paced` have encoded the one before (the unit drops what it cannot
    // take at once).
    void feed(int count, std::initializer_list<VENC_CHN> paced) {
        for (int i = 0; i < count; ++i) {
            mpi_test::inject_into({HI_ID_VPSS, 0, 0}, moving_picture(kWidth, kHeight, fed_ + i));
            for (VENC_CHN c : paced)
                ASSERT_TRUE(wait_for([&] { return mpi_test::venc_channel(c).pictures_encoded >= uint64_t(fed_ + i + 1); }))
                    << "channel " << c << " picture " << i;
        }
        fed_ += count;
    }

    // Sends `count` moving pictures to each channel of `chns` with
    // HI_MPI_VENC_SendFrameEx, each send waiting for room, so that nothing is
    // dropped: the pictures pass through VPSS group 0, whose channel keeps
    // them for the sends.
    void send(int count, std::initializer_list<VENC_CHN> chns) {
        VPSS_CHN_ATTR_S a;
        ASSERT_EQ(HI_MPI_VPSS_GetChnAttr(0, 0, &a), HI_SUCCESS);
        a.u32Depth = 2;
        ASSERT_EQ(HI_MPI_VPSS_SetChnAttr(0, 0, &a), HI_SUCCESS);
        for (int i = 0; i < count; ++i) {
            mpi_test::inject_into({HI_ID_VPSS, 0, 0}, moving_picture(kWidth, kHeight, fed_ + i));
            USER_FRAME_INFO_S f = {};
            ASSERT_EQ(HI_MPI_VPSS_GetChnFrame(0, 0, &f.stUserFrame, 1000), HI_SUCCESS);
            for (VENC_CHN c : chns) EXPECT_EQ(HI_MPI_VENC_SendFrameEx(c, &f, -1), HI_SUCCESS) << "channel " << c;
            ASSERT_EQ(HI_MPI_VPSS_ReleaseChnFrame(0, 0, &f.stUserFrame), HI_SUCCESS);
        }
        fed_ += count;
    }

    // Stops the channel's receiving, so that what its coder holds back comes
    // out, and waits for `pictures` coded pictures.
    static void finish(VENC_CHN chn, uint32_t pictures) {
        ASSERT_EQ(HI_MPI_VENC_StopRecvFrame(chn), HI_SUCCESS);
        EXPECT_TRUE(wait_for([&] { return mpi_test::venc_channel(chn).pictures_encoded == pictures; }))
            << "channel " << chn;
    }

    // Waits until the stream thread has taken every stream of the channels.
    static void drain(std::initializer_list<VENC_CHN> chns) {
        for (VENC_CHN c : chns)
            EXPECT_TRUE(wait_for([&] {
                const auto v = mpi_test::venc_channel(c);
                return v.streams_waiting == 0 && v.streams_held == 0;
            })) << "channel " << c;
    }

    int fed_ = 0;
    WorkDir dir_;
};

}  // namespace venc_test
