// Media system start and stop, and the buffer size arithmetic.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mpi_test.h"
#include "sample_comm_sys.h"

namespace {

using mpi_test::call_names;

// Arguments of one COMMON_GetPicBufferSize call and the byte count it must return, where 0 means
// that no size can be given.
struct PicCase {
    HI_U32 w, h;
    PIXEL_FORMAT_E fmt;
    DATA_BITWIDTH_E bits;
    COMPRESS_MODE_E cmp;
    HI_U32 align;
    HI_U32 expected;
};

TEST(PicBufferSize, FormulaTable) {
    // Without compression the 8-bit 4:2:0 picture takes 1920 x 1080 x 3 / 2 = 3110400 bytes;
    // segment compression adds a header of 16 x 1620 = 25920, giving 3136320. An odd height is
    // rounded up: 1081 lines count as 1082, so the pixels take 1920 x 1623 = 3116160 bytes and the
    // header the other 25984. In the last row 200 goes up to 256, the next multiple of 128.
    const PicCase cases[] = {
        {1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8, COMPRESS_MODE_SEG, 0, 3136320},
        {1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 0, 3110400},
        {1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_10, COMPRESS_MODE_SEG, 0, 3913920},
        {1920, 1081, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8, COMPRESS_MODE_SEG, 0, 3142144},
        {1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_12, COMPRESS_MODE_SEG, 0, 0},
        {1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_422, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 0, 1920u * 1080 * 2},
        {1920, 1080, PIXEL_FORMAT_YUV_400, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 0, 1920u * 1080},
        {1920, 1080, PIXEL_FORMAT_S16C1, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 0, 1920u * 1080},
        {1920, 1080, PIXEL_FORMAT_RGB_888, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 0, 1920u * 1080 * 3},
        // Alignment 0 acts as 32, 100 as 128 and 2000 as 1024.
        {100, 2, PIXEL_FORMAT_YUV_400, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 0, 128 * 2},
        {100, 2, PIXEL_FORMAT_YUV_400, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 100, 128 * 2},
        {100, 2, PIXEL_FORMAT_YUV_400, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 2000, 1024 * 2},
        {100, 2, PIXEL_FORMAT_YUV_400, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 32, 128 * 2},
        {200, 2, PIXEL_FORMAT_YUV_400, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 100, 256 * 2},
    };
    for (const PicCase& c : cases) {
        // The rows have no names, so the trace prints the arguments to identify a failing one.
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " fmt " << c.fmt << " bits " << c.bits << " cmp "
                                        << c.cmp << " align " << c.align);
        EXPECT_EQ(COMMON_GetPicBufferSize(c.w, c.h, c.fmt, c.bits, c.cmp, c.align), c.expected);
    }
}

TEST(PicBufferSize, LayoutFields) {
    PIC_BUFFER_CONFIG_S cfg;
    // Ten bits make 1920 x 10 / 8 = 2400 bytes a line, split into 1952 main and 448 extension
    // bytes. With 1620 lines for luma and chroma, 2400 x 1620 + 25920 gives 3913920, the 10-bit
    // row of the size table.
    COMMON_GetPicBufferConfig(1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_10, COMPRESS_MODE_SEG, 0,
                              &cfg);
    EXPECT_EQ(cfg.u32MainStride, 1952u);
    EXPECT_EQ(cfg.u32ExtStride, 448u);
    EXPECT_EQ(cfg.u32HeaderStride, 16u);
    EXPECT_EQ(cfg.u32HeaderSize, 25920u);
    EXPECT_EQ(cfg.u32ExtLumaSize, 448u * 1080);
    // Only the width matters for the header stride, so a height of 16 will do. The stride goes
    // from 16 at width 1920 to 32 at 4097 and 64 at 8193.
    COMMON_GetPicBufferConfig(4097, 16, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8, COMPRESS_MODE_SEG, 0, &cfg);
    EXPECT_EQ(cfg.u32HeaderStride, 32u) << "width 4097 switches the header stride";
    COMMON_GetPicBufferConfig(8193, 16, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8, COMPRESS_MODE_SEG, 0, &cfg);
    EXPECT_EQ(cfg.u32HeaderStride, 64u);
    COMMON_GetPicBufferConfig(1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8, COMPRESS_MODE_NONE, 0,
                              &cfg);
    // The same record is used for all calls, so the header size of the compressed pictures has to
    // be overwritten with 0 and not just left alone.
    EXPECT_EQ(cfg.u32HeaderSize, 0u);
    EXPECT_EQ(cfg.u32MainLumaSize, 1920u * 1080);
}

// One compressed raw size: the mode, the ratio in thousandths (2000 halves the size) and the
// expected bytes. A ratio of 0 asks for the default.
struct RawCase {
    COMPRESS_MODE_E cmp;
    HI_U32 ratio;
    HI_U32 expected;
};

TEST(RawBufferSize, FormulaTable) {
    // Sixteen bits per pixel: 1920 x 1080 x 2 = 4147200, the figure the frame rows below are
    // divided from.
    EXPECT_EQ(VI_GetRawBufferSize(1920, 1080, PIXEL_FORMAT_RGB_BAYER_16BPP, COMPRESS_MODE_NONE, 32), 4147200u);
    // Frame mode divides the plain size by the ratio: 4147200 / 2 = 2073600 for 2000, and 1382400,
    // a third, for ratio 0, which therefore acts as 3000. Line mode comes to 2976 bytes for each
    // of the 1080 lines. Segment and tile modes have no raw size and give 0.
    const RawCase cases[] = {
        {COMPRESS_MODE_LINE, 0, 3214080},
        {COMPRESS_MODE_LINE, 5000, 3214080},  // line mode always uses 2000
        {COMPRESS_MODE_FRAME, 0, 1382400},
        {COMPRESS_MODE_FRAME, 2000, 2073600},
        {COMPRESS_MODE_FRAME, 0x20000000, 0},  // eightfold wraps to 0: quotient 0, no trap
        {COMPRESS_MODE_SEG, 0, 0},
        {COMPRESS_MODE_TILE, 0, 0},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.cmp << " ratio " << c.ratio);
        EXPECT_EQ(VI_GetRawBufferSizeEx(1920, 1080, PIXEL_FORMAT_RGB_BAYER_16BPP, c.cmp, c.ratio, 0), c.expected);
    }
    EXPECT_EQ(VI_GetRawBufferSize(1920, 1080, PIXEL_FORMAT_YVU_SEMIPLANAR_420, COMPRESS_MODE_NONE, 32), 0u)
        << "not a raw format: 0 bits";
}

TEST(PicSize, TableAndRefusals) {
    // The sevens are markers that no picture size in this test uses, so a value left unwritten is
    // easy to tell.
    SIZE_S size{7, 7};
    EXPECT_EQ(SAMPLE_COMM_SYS_GetPicSize(PIC_1080P, &size), HI_SUCCESS);
    EXPECT_EQ(size.u32Width, 1920u);
    EXPECT_EQ(size.u32Height, 1080u);
    EXPECT_EQ(SAMPLE_COMM_SYS_GetPicSize(PIC_3840x8640, &size), HI_SUCCESS);
    EXPECT_EQ(size.u32Width, 3840u);
    EXPECT_EQ(size.u32Height, 8640u);
    // Neither code has a size. The caller's record must stay as it was, so a caller that goes on
    // after a refusal still has its old values.
    for (int code : {14, -1}) {
        SIZE_S untouched{7, 7};
        EXPECT_EQ(SAMPLE_COMM_SYS_GetPicSize(static_cast<PIC_SIZE_E>(code), &untouched), HI_FAILURE);
        EXPECT_EQ(untouched.u32Width, 7u);
    }
}

// The platform state is shared by the whole process, so it is reset both before and after each
// test; neither an earlier suite nor a failed test here can leave a system running for the next.
class SysInit : public ::testing::Test {
protected:
    void SetUp() override { mpi_test::reset_platform(); }
    void TearDown() override { mpi_test::reset_platform(); }

    // Two pools, with the block sizes worked out in the tables above: 3136320 for a compressed
    // 1080p picture and 4147200 for a 16-bit raw frame. Each test gets its own copy.
    static VB_CONFIG_S running_config() {
        VB_CONFIG_S cfg{};
        cfg.u32MaxPoolCnt = 2;
        cfg.astCommPool[0].u64BlkSize = 3136320;
        cfg.astCommPool[0].u32BlkCnt = 100;
        cfg.astCommPool[1].u64BlkSize = 4147200;
        cfg.astCommPool[1].u32BlkCnt = 4;
        return cfg;
    }
};

TEST_F(SysInit, CleanStartOrderAndTeardownOrder) {
    VB_CONFIG_S cfg = running_config();
    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_SYS_Init(&cfg), HI_SUCCESS);
    SAMPLE_COMM_SYS_Exit();
    auto calls = mpi_test::trace_stop();
    // The first five calls are the start. It releases whatever may still be up before it
    // configures anything, and brings up the pools before the system. The last three are the exit,
    // which goes the other way: system first, pools after.
    EXPECT_EQ(call_names(calls),
              (std::vector<std::string>{"HI_MPI_SYS_Exit", "HI_MPI_VB_Exit", "HI_MPI_VB_SetConfig", "HI_MPI_VB_Init",
                                        "HI_MPI_SYS_Init", "HI_MPI_SYS_Exit", "HI_MPI_VB_ExitModCommPool",
                                        "HI_MPI_VB_Exit"}));
    EXPECT_EQ(calls[6].args, (std::vector<int64_t>{4})) << "the decoder's module pools";
    EXPECT_FALSE(mpi_test::sys_running());
    EXPECT_FALSE(mpi_test::vb_initialised());
}

TEST_F(SysInit, EachFailingStepPrintsAndReturnsMinusOne) {
    struct Step {
        const char* call;
        const char* message;
    };
    const Step steps[] = {
        {"HI_MPI_VB_SetConfig", "HI_MPI_VB_SetConf failed!"},
        {"HI_MPI_VB_Init", "HI_MPI_VB_Init failed!"},
        {"HI_MPI_SYS_Init", "HI_MPI_SYS_Init failed!"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.call);
        // SetUp runs once per test, not once per row, so the loop has to clear the platform
        // itself. The reset comes before fail_call, so that the fault is set on the fresh
        // platform.
        mpi_test::reset_platform();
        mpi_test::fail_call(s.call, 1, HI_ERR_VB_NOMEM);
        VB_CONFIG_S cfg = running_config();
        testing::internal::CaptureStdout();
        EXPECT_EQ(SAMPLE_COMM_SYS_Init(&cfg), HI_FAILURE);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[sys_init]-"), std::string::npos);
        // The added newline checks that the message ends its line, with no error code or other
        // text after it.
        EXPECT_NE(out.find(std::string(s.message) + "\n"), std::string::npos) << out;
        EXPECT_FALSE(mpi_test::sys_running());
        SAMPLE_COMM_SYS_Exit();  // the caller's teardown releases what was made
        EXPECT_FALSE(mpi_test::vb_initialised());
    }
}

TEST_F(SysInit, SupplementStepSitsBetweenConfigAndInit) {
    VB_CONFIG_S cfg = running_config();
    mpi_test::trace_start();
    // The fault hits only the first supplement call, so the second start below succeeds without
    // clearing it.
    mpi_test::fail_call("HI_MPI_VB_SetSupplementConfig", 1, HI_ERR_VB_BUSY);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SAMPLE_COMM_SYS_InitWithVbSupplement(&cfg, 0x2), HI_FAILURE);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("HI_MPI_VB_SetSupplementConf failed!"), std::string::npos);
    ASSERT_EQ(SAMPLE_COMM_SYS_InitWithVbSupplement(&cfg, 0x2), HI_SUCCESS);
    auto names = call_names(mpi_test::trace_stop());
    // The trace holds both attempts. The last five names belong to the second one, which went
    // through to the end; they show the supplement after the configuration and before the pool
    // Init.
    const std::vector<std::string> second(names.end() - 5, names.end());
    EXPECT_EQ(second, (std::vector<std::string>{"HI_MPI_VB_Exit", "HI_MPI_VB_SetConfig",
                                                "HI_MPI_VB_SetSupplementConfig", "HI_MPI_VB_Init",
                                                "HI_MPI_SYS_Init"}));
}

TEST_F(SysInit, NullRecordStillReleasesAnEarlierSystem) {
    VB_CONFIG_S cfg = running_config();
    // A system must be up first, or the checks at the end would hold even if the null record were
    // refused before any release.
    ASSERT_EQ(SAMPLE_COMM_SYS_Init(&cfg), HI_SUCCESS);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SAMPLE_COMM_SYS_Init(nullptr), HI_FAILURE);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("input parameter is null, it is invaild!"),
              std::string::npos);
    EXPECT_FALSE(mpi_test::sys_running());
    EXPECT_FALSE(mpi_test::vb_initialised());
}

TEST_F(SysInit, InitExitInitAndRestartOverARunningSystem) {
    VB_CONFIG_S cfg = running_config();
    ASSERT_EQ(SAMPLE_COMM_SYS_Init(&cfg), HI_SUCCESS);
    ASSERT_EQ(SAMPLE_COMM_SYS_Init(&cfg), HI_SUCCESS) << "a clean start releases the running system first";
    SAMPLE_COMM_SYS_Exit();
    ASSERT_EQ(SAMPLE_COMM_SYS_Init(&cfg), HI_SUCCESS);
    auto pools = mpi_test::vb_pools();
    // Two pools after three starts: each start replaces the pools of the one before and does not
    // add to them.
    ASSERT_EQ(pools.size(), 2u);
    EXPECT_EQ(pools[0].blk_size, 3136320u);
    EXPECT_EQ(pools[1].blk_cnt, 4u);
    SAMPLE_COMM_SYS_Exit();
    // The second exit finds nothing running, and has to get through that as well.
    SAMPLE_COMM_SYS_Exit();
}

TEST_F(SysInit, MemConfigWalksEveryAddressAndStopsAtTheFirstFailure) {
    VB_CONFIG_S cfg = running_config();
    ASSERT_EQ(SAMPLE_COMM_SYS_Init(&cfg), HI_SUCCESS);
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_SYS_MemConfig(), HI_SUCCESS);
    auto calls = mpi_test::trace_stop();
    // Each term is the number of addresses of one table row, 1091 in all. The 90 input addresses
    // are 10 devices of 9 channels, which is why index 9 below is the first channel of device 1.
    EXPECT_EQ(calls.size(), 90u + 32 + 256 + 128 + 455 + 128 + 2);
    EXPECT_EQ(calls[1].args, (std::vector<int64_t>{HI_ID_VI, 0, 1, 0})) << "channels in the inner loop";
    EXPECT_EQ(calls[9].args, (std::vector<int64_t>{HI_ID_VI, 1, 0, 0}));
    EXPECT_EQ(calls.back().args, (std::vector<int64_t>{HI_ID_MCF, 1, 0, 0}));

    // A failing address: its row's text exactly, and nothing after it is tried.
    const std::pair<int, const char*> failures[] = {
        {1, ": HI_MPI_SYS_SetMemConfig ERR !"},                  // the first input address
        {90 + 32 + 256 + 1, ": HI_MPI_SYS_SetMemConf ERR !"},  // the first encoder address
    };
    // The second case lets 90 + 32 + 256 = 378 addresses pass and fails the 379th. The two texts
    // differ slightly, MemConfig against MemConf, so each is compared in full.
    for (const auto& [nth, text] : failures) {
        mpi_test::fail_call("HI_MPI_SYS_SetMemConfig", nth, HI_ERR_SYS_ILLEGAL_PARAM);
        mpi_test::trace_start();
        testing::internal::CaptureStdout();
        EXPECT_EQ(SAMPLE_COMM_SYS_MemConfig(), HI_FAILURE);
        const std::string out = testing::internal::GetCapturedStdout();
        // Cuts off what is printed before the first colon and space, and compares all the rest, so
        // a second message would fail the test too.
        EXPECT_EQ(out.substr(out.find(": ")), text) << out;
        // The failing call is traced as well, so the count equals its position, and one more would
        // mean that the walk had gone on.
        EXPECT_EQ(mpi_test::trace_stop().size(), size_t(nth));
        mpi_test::clear_faults();
    }
}

TEST_F(SysInit, RegisterAccessThroughDevMem) {
    ASSERT_EQ(SAMPLE_SYS_SetReg(0x12030010, 0xA5A5F00D), 0);
    HI_U32 value = 0;
    ASSERT_EQ(SAMPLE_SYS_GetReg(0x12030010, &value), 0);
    EXPECT_EQ(value, 0xA5A5F00Du);
    // The result is a signed value with the top bit set, so it is cast to unsigned before it is
    // compared with the hex code.
    EXPECT_EQ(static_cast<uint32_t>(SAMPLE_SYS_GetReg(0x12030010, nullptr)), 0xA0028006u);

    // A mapping has to start on a page boundary. The address is rounded down to 0x12031000, and
    // 4094 + 4 = 4098 bytes no longer fit one page of 4096, so two are mapped and the pointer
    // returned lies inside the first.
    void* p = SAMPLE_SYS_IOMmap(0x12031000 + 4094, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mpi_test::dev_mem_maps().back().length, 8192u) << "4 bytes 4094 into a page span two pages";
    EXPECT_EQ(mpi_test::dev_mem_maps().back().offset, 0x12031000u);
    // The caller hands back the pointer and size it knows, not the page start and the 8192 bytes
    // that were really mapped.
    EXPECT_EQ(SAMPLE_SYS_Munmap(p, 4), 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(SAMPLE_SYS_IOMmap(0x12031000, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Func: SAMPLE_SYS_IOMmap u32Size can't be 0.\n");
}

}  // namespace
