// The encoder services' worker threads: one at a time, refused lists, failed
// creations, and the frame sender's memory blocks and fetch errors.
#include <errno.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "mpi_test.h"
#include "mpi_test_vpss.h"
#include "sample_comm_thread.h"
#include "sample_comm_venc.h"
#include "sample_comm_venc_support.h"

namespace {

using venc_test::stdout_of;

int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

class VencThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mpi_test::start_system());
        ASSERT_TRUE(venc_test::start_vpss_source(0, 64, 64));
    }
    void TearDown() override {
        sample_thread_create = pthread_create;
        SAMPLE_COMM_VENC_StopGetStream();
        SAMPLE_COMM_VENC_StopSendQpmapFrame();
        mpi_test::reset_platform();
    }
    venc_test::WorkDir dir_;
};

// A service as its caller sees it: start with a channel list, stop.
struct Service {
    const char* name;
    std::function<HI_S32(const VENC_CHN*, HI_S32)> start;
    std::function<HI_S32()> stop;
};

const Service kServices[] = {
    {"stream thread", [](const VENC_CHN* c, HI_S32 n) { return SAMPLE_COMM_VENC_StartGetStream(c, n); },
     [] { return SAMPLE_COMM_VENC_StopGetStream(); }},
    {"layer thread", [](const VENC_CHN*, HI_S32 n) { return SAMPLE_COMM_VENC_StartGetStream_Svc_t(n); },
     [] { return SAMPLE_COMM_VENC_StopGetStream(); }},
    {"frame sender",
     [](const VENC_CHN* c, HI_S32 n) { return SAMPLE_COMM_VENC_QpmapSendFrame(0, 0, c, n, {64, 64}); },
     [] { return SAMPLE_COMM_VENC_StopSendQpmapFrame(); }},
};

TEST_F(VencThreads, ListLongerThanTheRecordOrNegativeIsRefused) {
    const std::vector<VENC_CHN> list(VENC_STREAM_MAX_CHN + 1, 0);
    for (const Service& s : kServices) {
        SCOPED_TRACE(s.name);
        for (HI_S32 n : {VENC_STREAM_MAX_CHN + 1, -1}) {
            const std::string out = stdout_of([&] { EXPECT_EQ(s.start(list.data(), n), EINVAL); });
            EXPECT_NE(out.find("channel count " + std::to_string(n) + " refused"), std::string::npos) << out;
        }
        EXPECT_EQ(s.stop(), HI_SUCCESS);
    }
    EXPECT_TRUE(dir_.files().empty());
}

TEST_F(VencThreads, StreamThreadsServeFewerThan128Channels) {
    // The record holds 128; the thread itself refuses 128 or more. With 127
    // it sets up the first channel, which does not exist here.
    const std::vector<VENC_CHN> list(VENC_STREAM_MAX_CHN, 0);
    const std::pair<HI_S32, const char*> counts[] = {{128, "input count invaild"},
                                                     {127, "HI_MPI_VENC_GetChnAttr chn[0] failed with 0xa0088005!"}};
    for (const Service& s : {kServices[0], kServices[1]}) {
        for (auto [n, message] : counts) {
            SCOPED_TRACE(testing::Message() << s.name << ", " << n << " channels");
            const std::string out = stdout_of([&, n = n] {
                ASSERT_EQ(s.start(list.data(), n), HI_SUCCESS);
                EXPECT_EQ(s.stop(), HI_SUCCESS);  // joins the thread that ended by itself
            });
            EXPECT_NE(out.find(message), std::string::npos) << out;
            EXPECT_TRUE(dir_.files().empty());
        }
    }
}

TEST_F(VencThreads, SecondStartWhileOneRunsIsRefused) {
    // With no channel, the stream thread waits for streams and the frame
    // sender takes frames until stopped.
    for (const Service& s : kServices) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.start(nullptr, 0), HI_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(s.start(nullptr, 0), EBUSY);
        EXPECT_EQ(s.stop(), HI_SUCCESS);
        EXPECT_EQ(s.start(nullptr, 0), HI_SUCCESS) << "a start after the stop";
        EXPECT_EQ(s.stop(), HI_SUCCESS);
    }
}

TEST_F(VencThreads, FailedCreationLeavesTheRecordIdle) {
    for (const Service& s : kServices) {
        SCOPED_TRACE(s.name);
        sample_thread_create = refuse_thread;
        EXPECT_EQ(s.start(nullptr, 0), EAGAIN);
        EXPECT_EQ(s.stop(), HI_SUCCESS);  // returns at once: nothing to join
        sample_thread_create = pthread_create;
        EXPECT_EQ(s.start(nullptr, 0), HI_SUCCESS);
        EXPECT_EQ(s.stop(), HI_SUCCESS);
    }
}

TEST_F(VencThreads, ThreadThatEndedByItselfIsCollectedByTheNextStart) {
    // The frame sender ends at once on a group that does not exist.
    const std::string out = stdout_of([] {
        ASSERT_EQ(SAMPLE_COMM_VENC_QpmapSendFrame(9, 0, nullptr, 0, {64, 64}), HI_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(SAMPLE_COMM_VENC_QpmapSendFrame(0, 0, nullptr, 0, {64, 64}), HI_SUCCESS);
    });
    EXPECT_NE(out.find("HI_MPI_VPSS_GetChnAttr err:0x"), std::string::npos) << out;
    // The second sender runs: it deepens its channel to keep three frames.
    for (int i = 0; i < 100 && mpi_test::vpss_channel(0, 0).attr.u32Depth != 3u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(mpi_test::vpss_channel(0, 0).attr.u32Depth, 3u);
}

// ---- the frame sender's memory blocks and fetches ------------------------

TEST_F(VencThreads, EveryBlockIsFreedEvenAfterAFailedFree) {
    mpi_test::fail_call("HI_MPI_SYS_MmzFree", 1, HI_ERR_SYS_ILLEGAL_PARAM);
    const std::string out = stdout_of([] {
        ASSERT_EQ(SAMPLE_COMM_VENC_QpmapSendFrame(0, 0, nullptr, 0, {1920, 1080}), HI_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SAMPLE_COMM_VENC_StopSendQpmapFrame();
    });
    EXPECT_NE(out.find("HI_MPI_SYS_MmzFree err:0x"), std::string::npos) << out;
    // Only the block whose free failed is left: the QP map, 8 slots of 8704 bytes.
    const auto left = mpi_test::mmz_blocks();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].size, 8u * 8704u);
    mpi_test::clear_faults();
    EXPECT_EQ(HI_MPI_SYS_MmzFree(left[0].phys, left[0].host), HI_SUCCESS);
}

TEST_F(VencThreads, FailedBlockAllocationFreesTheEarlierBlocks) {
    mpi_test::fail_call("HI_MPI_SYS_MmzAlloc", 3, HI_ERR_SYS_NOMEM);
    const std::string out = stdout_of([] {
        ASSERT_EQ(SAMPLE_COMM_VENC_QpmapSendFrame(0, 0, nullptr, 0, {1920, 1080}), HI_SUCCESS);
        SAMPLE_COMM_VENC_StopSendQpmapFrame();
    });
    EXPECT_NE(out.find("HI_MPI_SYS_MmzAlloc err:0x"), std::string::npos) << out;
    EXPECT_TRUE(mpi_test::mmz_blocks().empty());
}

TEST_F(VencThreads, SenderBacksOffAfterAnImmediateFetchError) {
    mpi_test::fail_call_from("HI_MPI_VPSS_GetChnFrame", 1, HI_DEF_ERR(HI_ID_VPSS, HI_ERRNO_ILLEGAL_PARAM));
    mpi_test::trace_start();
    stdout_of([] {
        ASSERT_EQ(SAMPLE_COMM_VENC_QpmapSendFrame(0, 0, nullptr, 0, {64, 64}), HI_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SAMPLE_COMM_VENC_StopSendQpmapFrame();
    });
    const auto names = mpi_test::call_names(mpi_test::trace_stop());
    const auto fetches = std::count(names.begin(), names.end(), "HI_MPI_VPSS_GetChnFrame");
    EXPECT_GE(fetches, 2);
    EXPECT_LE(fetches, 60) << "the sender spins on a fetch that fails at once";
}

}  // namespace
