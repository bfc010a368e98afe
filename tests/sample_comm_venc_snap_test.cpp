// JPEG snapshots with DCF thumbnails from a snapshot channel fed through VPSS:
// the files decode and keep their colour; a burst that runs through stops
// receiving, one that ends early leaves that to the channel's count, and no
// exit keeps a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "sample_comm_venc_chain.h"
#include "sample_comm_venc_probe.h"

namespace {

using namespace venc_test;

constexpr VENC_CHN kSnap = 0;

// A snapshot channel bound to VPSS group 0, with a feeder that keeps
// injecting one solid colour (orange) while a test takes pictures.
class Snapshots : public EncoderChain {
protected:
    void SetUp() override {
        EncoderChain::SetUp();
        start_snap(HI_TRUE);
    }
    void TearDown() override {
        stop_feeding();
        EncoderChain::TearDown();
    }
    void start_snap(HI_BOOL dcf) {
        const SIZE_S size = {kWidth, kHeight};
        ASSERT_EQ(SAMPLE_COMM_VENC_SnapStart(kSnap, &size, dcf), HI_SUCCESS);
        ASSERT_EQ(SAMPLE_COMM_VPSS_Bind_VENC(0, 0, kSnap), HI_SUCCESS);
    }
    void start_feeding() {
        feeding_ = true;
        feeder_ = std::thread([this] {
            const auto orange = mpi_test::solid(kWidth, kHeight, 255, 128, 0);
            while (feeding_) {
                mpi_test::inject_into({HI_ID_VPSS, 0, 0}, orange);
                usleep(10000);
            }
        });
    }
    void stop_feeding() {
        feeding_ = false;
        if (feeder_.joinable()) feeder_.join();
    }
    // The number the next saved snapshot gets (the counter lives as long as
    // the process): one picture is taken to see it.
    int next_snap_number() {
        EXPECT_EQ(SAMPLE_COMM_VENC_SnapProcess(kSnap, 1, HI_TRUE, HI_FALSE), HI_SUCCESS);
        const auto files = dir_.files();
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1) return -1;
        fs::remove(files[0]);
        return std::stoi(files[0].substr(5)) + 1;
    }
    static void expect_idle() {
        const auto v = mpi_test::venc_channel(kSnap);
        EXPECT_FALSE(v.receiving);
        EXPECT_EQ(v.streams_held, 0u);
    }
    std::atomic<bool> feeding_{false};
    std::thread feeder_;
};

TEST_F(Snapshots, PicturesAndThumbnailsDecodeInTheirColour) {
    start_feeding();
    ASSERT_EQ(SAMPLE_COMM_VENC_SnapProcess(kSnap, 2, HI_TRUE, HI_TRUE), HI_SUCCESS);
    stop_feeding();
    expect_idle();
    const auto files = dir_.files();  // snap_<n>.jpg, snap_<n+1>.jpg and their thumbnails
    ASSERT_EQ(files.size(), 4u);
    const int n = std::stoi(files[0].substr(5));
    const std::string picture = "snap_" + std::to_string(n) + ".jpg", thumbnail = "snap_thm_" + std::to_string(n) + ".jpg";
    EXPECT_EQ(files, (std::vector<std::string>{picture, "snap_" + std::to_string(n + 1) + ".jpg", thumbnail,
                                               "snap_thm_" + std::to_string(n + 1) + ".jpg"}));
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const auto frames = probe_frames(name, "image2");
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].width == int(kWidth), name.find("thm") == std::string::npos);
        const Rgb c = centre_colour(name);
        EXPECT_NEAR(c.r, 255, 12);
        EXPECT_NEAR(c.g, 128, 12);
        EXPECT_NEAR(c.b, 0, 12);
    }
    EXPECT_LT(fs::file_size(thumbnail), fs::file_size(picture));
}

TEST_F(Snapshots, ZeroPicturesWritesNothing) {
    // The unit refuses to receive a count of 0: the snapshot fails at its
    // start, with nothing written and nothing held.
    start_feeding();
    HI_S32 r = 0;
    const std::string out = stdout_of([&] { r = SAMPLE_COMM_VENC_SnapProcess(kSnap, 0, HI_TRUE, HI_TRUE); });
    EXPECT_EQ(r, HI_FAILURE);
    EXPECT_NE(out.find("HI_MPI_VENC_StartRecvPic faild with0xa0088003!"), std::string::npos) << out;
    EXPECT_TRUE(dir_.files().empty());
    expect_idle();
}

TEST_F(Snapshots, WithoutFlagsPicturesAreTakenAndNothingIsWritten) {
    start_feeding();
    ASSERT_EQ(SAMPLE_COMM_VENC_SnapProcess(kSnap, 2, HI_FALSE, HI_FALSE), HI_SUCCESS);
    EXPECT_TRUE(dir_.files().empty());
    EXPECT_EQ(mpi_test::venc_channel(kSnap).pictures_encoded, 2u);
    expect_idle();
    // The counter did not move.
    const int n = next_snap_number();
    ASSERT_EQ(SAMPLE_COMM_VENC_SnapProcess(kSnap, 2, HI_FALSE, HI_FALSE), HI_SUCCESS);
    EXPECT_EQ(next_snap_number(), n + 1);
}

TEST_F(Snapshots, SaveJpegTakesPicturesOfAReceivingChannel) {
    const VENC_RECV_PIC_PARAM_S recv = {-1};
    ASSERT_EQ(HI_MPI_VENC_StartRecvFrame(kSnap, &recv), HI_SUCCESS);
    start_feeding();
    ASSERT_EQ(SAMPLE_COMM_VENC_SaveJpeg(kSnap, 2), HI_SUCCESS);
    stop_feeding();
    const auto files = dir_.files();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files) EXPECT_EQ(probe_frames(f, "image2").size(), 1u) << f;
    EXPECT_TRUE(mpi_test::venc_channel(kSnap).receiving) << "SaveJpeg leaves receiving as it was";
}

// A snapshot that ends early returns without stopping the channel, whose
// count of pictures stops it by itself, and gives back the stream it got.
TEST_F(Snapshots, AnEarlyEndLeavesReceivingToTheCountAndReleasesTheStream) {
    start_feeding();
    const std::string n = std::to_string(next_snap_number());
    struct Case {
        const char* what;
        const char* call;     // made to answer `code` without doing anything
        HI_S32 code;
        std::string blocked;  // a directory in the way of this file
        std::string message;
        HI_S32 returned;
    };
    const Case cases[] = {
        {"descriptor", "HI_MPI_VENC_GetFd", HI_ERR_VENC_BUSY, "", "HI_MPI_VENC_GetFd faild with", HI_FAILURE},
        {"status", "HI_MPI_VENC_QueryStatus", HI_ERR_VENC_BUSY, "", "HI_MPI_VENC_QueryStatus failed with 0xa0088012!",
         HI_FAILURE},
        {"status without packs", "HI_MPI_VENC_QueryStatus", HI_SUCCESS, "", "NOTE: Current  frame is NULL!",
         HI_SUCCESS},
        {"stream", "HI_MPI_VENC_GetStream", HI_ERR_VENC_BUSY, "", "HI_MPI_VENC_GetStream failed with 0xa0088012!",
         HI_FAILURE},
        {"picture file", nullptr, 0, "snap_" + n + ".jpg", "open file err", HI_FAILURE},
        {"thumbnail file", nullptr, 0, "snap_thm_" + n + ".jpg", "save thm picture failed!", HI_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.call) mpi_test::fail_call(c.call, 1, c.code);
        if (!c.blocked.empty()) fs::create_directory(c.blocked);
        HI_S32 r = 0;
        mpi_test::trace_start();
        const std::string out = stdout_of([&] { r = SAMPLE_COMM_VENC_SnapProcess(kSnap, 1, HI_TRUE, HI_TRUE); });
        const auto calls = mpi_test::call_names(mpi_test::trace_stop());
        mpi_test::clear_faults();
        EXPECT_EQ(r, c.returned);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "HI_MPI_VENC_StopRecvFrame"), 0) << "receiving is not stopped";
        EXPECT_EQ(mpi_test::venc_channel(kSnap).streams_held, 0u);
        EXPECT_TRUE(wait_for([] { return !mpi_test::venc_channel(kSnap).receiving; })) << "the count stops it";
        for (const auto& f : dir_.files()) fs::remove_all(f);
    }
}

TEST_F(EncoderChain, SnapshotOfAChannelWithoutDcfFailsOnTheThumbnailAndIsReleased) {
    const SIZE_S size = {kWidth, kHeight};
    ASSERT_EQ(SAMPLE_COMM_VENC_SnapStart(kSnap, &size, HI_FALSE), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_VPSS_Bind_VENC(0, 0, kSnap), HI_SUCCESS);
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        while (feeding) {
            mpi_test::inject_into({HI_ID_VPSS, 0, 0}, moving_picture(kWidth, kHeight, 0));
            usleep(10000);
        }
    });
    const std::string out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VENC_SnapProcess(kSnap, 1, HI_TRUE, HI_TRUE), HI_FAILURE); });
    feeding = false;
    feeder.join();
    EXPECT_NE(out.find("NO DCF info, get .thm 33 fail!fail to get thm"), std::string::npos) << out;
    const auto v = mpi_test::venc_channel(kSnap);
    EXPECT_FALSE(v.receiving);
    EXPECT_EQ(v.streams_held, 0u);
}

}  // namespace
