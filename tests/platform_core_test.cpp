// The host model's core: SYS and VB state machines, the bind graph, the call
// gate, platform memory and the device seam.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "hi_aenc.h"
#include "hi_device.h"
#include "hi_mipi_tx.h"
#include "hi_sys.h"
#include "hi_vb.h"
#include "hi_vpss.h"
#include "mpi_test.h"
#include "mpi_test_audio.h"
#include "mpi_test_mipi_tx.h"
#include "mpi_test_vpss.h"

namespace {

// Value-initialising the record leaves the other pool entries at size and count 0, which counts as
// unused, and every zone name empty. Tests therefore get a valid configuration and break one field
// at a time.
VB_CONFIG_S one_pool(uint64_t blk_size, uint32_t count) {
    VB_CONFIG_S cfg{};
    cfg.u32MaxPoolCnt = 1;
    cfg.astCommPool[0].u64BlkSize = blk_size;
    cfg.astCommPool[0].u32BlkCnt = count;
    return cfg;
}

// Each test starts and ends with a full reset, because SYS, VB and the units keep process-wide
// state. The reset in TearDown also cleans up after a test that a failed ASSERT left half way,
// with pools or bindings still in place.
class Platform : public ::testing::Test {
protected:
    void SetUp() override { mpi_test::reset_platform(); }
    void TearDown() override { mpi_test::reset_platform(); }

    // The order matters: VB takes its configuration before it is initialised, and SYS refuses to
    // start until VB is up. A failed ASSERT here only leaves this helper, not the test that called
    // it.
    void start() {
        VB_CONFIG_S cfg = one_pool(4096, 4);
        ASSERT_EQ(HI_MPI_VB_SetConfig(&cfg), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
    }
};

// Checks the bit layout through known codes. 0xA005800C, for example, is the 0xA0 prefix, module
// 0x05 in bits 16 to 23, 0x8000 for the level and error number 0x00C. The casts are there because
// the codes are signed and negative, while the literals are unsigned.
TEST(ErrorCodes, LayoutIsAppModuleLevelNumber) {
    EXPECT_EQ(static_cast<uint32_t>(HI_ERR_SYS_NULL_PTR), 0xA0028006u);
    EXPECT_EQ(static_cast<uint32_t>(HI_ERR_VB_ILLEGAL_PARAM), 0xA0018003u);
    EXPECT_EQ(static_cast<uint32_t>(HI_DEF_ERR(HI_ID_VDEC, HI_ERRNO_NOMEM)), 0xA005800Cu);
    EXPECT_EQ(static_cast<uint32_t>(HI_DEF_ERR(HI_ID_VO, HI_ERRNO_NOT_SUPPORT)), 0xA00F8008u);
}

TEST_F(Platform, SysNeedsVbAndUnitsNeedSys) {
    // The reset left VB down, so SYS answers "not permitted" here, whereas the unit calls below
    // answer "not ready" because SYS itself is down.
    EXPECT_EQ(HI_MPI_SYS_Init(), HI_ERR_SYS_NOT_PERM);
    MPP_CHN_S src{HI_ID_VDEC, 0, 0}, dst{HI_ID_VPSS, 0, 0};
    EXPECT_EQ(HI_MPI_SYS_Bind(&src, &dst), HI_ERR_SYS_NOT_READY);
    VI_VPSS_MODE_S modes;
    EXPECT_EQ(HI_MPI_SYS_GetVIVPSSMode(&modes), HI_ERR_SYS_NOT_READY);
    start();
    EXPECT_TRUE(mpi_test::sys_running());
    // The same two addresses are accepted now, so the refusal above came from the system's state
    // and not from the arguments.
    EXPECT_EQ(HI_MPI_SYS_Bind(&src, &dst), HI_SUCCESS);
}

TEST_F(Platform, ExitsAreHarmlessInAnyStateAndRepeatable) {
    // Nothing has been initialised yet, neither SYS, VB nor the module pools, and all three exits
    // still report success.
    EXPECT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_Exit(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_ExitModCommPool(VB_UID_VDEC), HI_SUCCESS);
    start();
    // Teardown runs in the reverse order of start(): VB can only go down after SYS. The refused
    // exit must leave the pools usable, which the next line checks.
    EXPECT_EQ(HI_MPI_VB_Exit(), HI_ERR_VB_BUSY) << "pools stay while the system runs";
    EXPECT_TRUE(mpi_test::vb_initialised());
    EXPECT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_Exit(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_Exit(), HI_SUCCESS);
    EXPECT_TRUE(mpi_test::vb_pools().empty());
}

TEST_F(Platform, ConfigurationIsCopiedDuringTheCall) {
    VB_CONFIG_S cfg = one_pool(8192, 3);
    ASSERT_EQ(HI_MPI_VB_SetConfig(&cfg), HI_SUCCESS);
    cfg.astCommPool[0].u32BlkCnt = 99;  // the caller's record changes afterwards
    ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
    // The pools are built from what SetConfig saw, so 3 blocks are expected. A configuration held
    // by pointer would give 99.
    auto pools = mpi_test::vb_pools();
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].blk_cnt, 3u);
    EXPECT_EQ(pools[0].blk_size, 8192u);
}

TEST_F(Platform, PoolConfigurationChecks) {
    EXPECT_EQ(HI_MPI_VB_SetConfig(nullptr), HI_ERR_VB_NULL_PTR);
    VB_CONFIG_S cfg = one_pool(4096, 1);
    cfg.u32MaxPoolCnt = 17;
    EXPECT_EQ(HI_MPI_VB_SetConfig(&cfg), HI_ERR_VB_ILLEGAL_PARAM);
    // The record is built afresh so that the pool count is valid again and only the zone name can
    // be the reason for the next refusal.
    cfg = one_pool(4096, 1);
    // Fills the whole array, so no terminating zero is left. A check that used an unbounded string
    // length would read past the field.
    std::memset(cfg.astCommPool[0].acMmzName, 'z', sizeof cfg.astCommPool[0].acMmzName);
    // The printed line is part of the behaviour under test, so stdout is captured around this one
    // call and compared exactly.
    testing::internal::CaptureStdout();
    EXPECT_EQ(static_cast<uint32_t>(HI_MPI_VB_SetConfig(&cfg)), 0xA0018003u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mmz name len it's too long\n");
    // A full-length name in an unused entry (size or count 0) is not looked at.
    cfg.astCommPool[0].u32BlkCnt = 0;
    EXPECT_EQ(HI_MPI_VB_SetConfig(&cfg), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
    // A configuration whose only entry is unused is valid: VB comes up and simply has no pools.
    EXPECT_TRUE(mpi_test::vb_pools().empty());
}

// Runs the full cycle three times, since state left behind by one round shows up only when the
// next one starts.
TEST_F(Platform, InitExitInitInOneProcess) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        start();
        // The same pair is used in every round on purpose. A binding that outlived the exit would
        // still occupy the sink when the next round binds it.
        MPP_CHN_S src{HI_ID_VPSS, 1, 0}, dst{HI_ID_VO, 0, 1};
        ASSERT_EQ(HI_MPI_SYS_Bind(&src, &dst), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
        EXPECT_TRUE(mpi_test::bindings().empty()) << "SYS exit removes every binding";
        ASSERT_EQ(HI_MPI_VB_Exit(), HI_SUCCESS);
    }
}

TEST_F(Platform, ModulePoolsReserveBlocksAndRefuseShortfall) {
    start();
    // Two pools for one module, one of 13 blocks of 1000 bytes and one of 9 blocks of 300 bytes.
    // The test drains both exactly, to reach the point where a single block more is refused.
    VB_CONFIG_S mod{};
    mod.u32MaxPoolCnt = 2;
    mod.astCommPool[0] = {1000, 13, VB_REMAP_MODE_NONE, ""};
    mod.astCommPool[1] = {300, 9, VB_REMAP_MODE_NONE, ""};
    // Module pools have their own configuration, separate from the common pools that start() set
    // up, so they cannot be initialised before it is given.
    ASSERT_EQ(HI_MPI_VB_InitModCommPool(VB_UID_VDEC), HI_ERR_VB_NOT_CONFIG);
    ASSERT_EQ(HI_MPI_VB_SetModPoolConfig(VB_UID_VDEC, &mod), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_InitModCommPool(VB_UID_VDEC), HI_SUCCESS);

    mpi_test::VbBlocks pictures, tmv, more;
    // Takes every 1000-byte block. This comes first so that the larger pool is already empty when
    // the 300-byte request below runs dry.
    ASSERT_EQ(mpi_test::take_module_blocks(VB_UID_VDEC, 1000, 13, &pictures), 0);
    ASSERT_EQ(mpi_test::take_module_blocks(VB_UID_VDEC, 300, 9, &tmv), 0);
    EXPECT_EQ(tmv.blk_size, 300u) << "the smallest blocks that fit are taken";
    // A 1000-byte block would also fit a 300-byte request, but all 13 are out as well as the 9
    // small ones, so even one block is refused. The helper returns the bare error number, not a
    // full code built by HI_DEF_ERR.
    EXPECT_EQ(mpi_test::take_module_blocks(VB_UID_VDEC, 300, 1, &more), HI_ERRNO_NOMEM);
    // Blocks still held keep the module's pools alive. Both sets have to be given back before the
    // exit goes through, after which it may be repeated.
    EXPECT_EQ(HI_MPI_VB_ExitModCommPool(VB_UID_VDEC), HI_ERR_VB_BUSY);
    mpi_test::give_back(&pictures);
    mpi_test::give_back(&tmv);
    EXPECT_EQ(HI_MPI_VB_ExitModCommPool(VB_UID_VDEC), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_ExitModCommPool(VB_UID_VDEC), HI_SUCCESS);
}

TEST_F(Platform, PoolMemoryIsLazyAndMappedThroughFakePhysicalAddresses) {
    VB_CONFIG_S cfg = one_pool(3136320, 100);  // 313 MB, committed only when touched
    ASSERT_EQ(HI_MPI_VB_SetConfig(&cfg), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
    // A user pool of exactly two 4096-byte blocks, so that the end of the second block is also the
    // end of the pool. The address checks below rely on that.
    VB_POOL_CONFIG_S user{4096, 2, VB_REMAP_MODE_NONE, ""};
    VB_POOL pool = HI_MPI_VB_CreatePool(&user);
    ASSERT_NE(pool, VB_INVALID_POOLID);
    mpi_test::VbBlocks b;
    ASSERT_EQ(mpi_test::take_pool_blocks(pool, 4096, 2, &b), 0);
    // Index 1 is the second and last block. A zero address means there is none, and the test stops
    // there instead of mapping it.
    const uint64_t phys = mpi_test::block_phys(b, 1);
    ASSERT_NE(phys, 0u);
    auto* p = static_cast<uint8_t*>(HI_MPI_SYS_Mmap(phys, 4096));
    ASSERT_NE(p, nullptr);
    // Writes the last byte of the block and reads it back through a second mapping that starts at
    // that byte. Both mappings must show the same memory, and a start inside a page must work.
    p[4095] = 0x5A;
    EXPECT_EQ(static_cast<uint8_t*>(HI_MPI_SYS_Mmap(phys + 4095, 1))[0], 0x5A);
    EXPECT_EQ(HI_MPI_SYS_Mmap(phys + 4096, 1), nullptr) << "past the pool";
    EXPECT_EQ(HI_MPI_SYS_Munmap(p, 4096), HI_SUCCESS);
    // The mapping p has been undone, yet the pool is still busy: it is the blocks that are out
    // which hold it, not the mapping.
    EXPECT_EQ(HI_MPI_VB_DestroyPool(pool), HI_ERR_VB_BUSY);
    mpi_test::give_back(&b);
    EXPECT_EQ(HI_MPI_VB_DestroyPool(pool), HI_SUCCESS);
    // Destroying the same pool twice is an error, unlike the module pool exit, which succeeds when
    // repeated.
    EXPECT_EQ(HI_MPI_VB_DestroyPool(pool), HI_ERR_VB_UNEXIST);
}

TEST_F(Platform, BindGraphRules) {
    start();
    // Two sources that differ only in device number and two sinks that differ only in channel
    // number, so the graph has to compare the whole address and not just the module.
    MPP_CHN_S vpss1{HI_ID_VPSS, 1, 0}, vpss2{HI_ID_VPSS, 2, 0};
    MPP_CHN_S win0{HI_ID_VO, 0, 0}, win1{HI_ID_VO, 0, 1};
    // One source feeds many sinks.
    EXPECT_EQ(HI_MPI_SYS_Bind(&vpss1, &win0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_Bind(&vpss1, &win1), HI_SUCCESS);
    // A sink has one source: a second bind is refused and changes nothing.
    EXPECT_EQ(HI_MPI_SYS_Bind(&vpss2, &win0), HI_ERR_SYS_EXIST);
    MPP_CHN_S found{};
    ASSERT_EQ(HI_MPI_SYS_GetBindbyDest(&win0, &found), HI_SUCCESS);
    // Device 1 is vpss1, the first source bound, so the refused bind of vpss2 did not replace it.
    EXPECT_EQ(found.s32DevId, 1);
    // Unbinding a pair that is not bound is refused and changes nothing.
    EXPECT_EQ(HI_MPI_SYS_UnBind(&vpss2, &win0), HI_ERR_SYS_UNEXIST);
    // Two bindings remain, vpss1 to win0 and vpss1 to win1. Neither the refused bind nor the
    // refused unbind added or removed one.
    EXPECT_EQ(mpi_test::bindings().size(), 2u);
    // A missing address.
    EXPECT_EQ(static_cast<uint32_t>(HI_MPI_SYS_Bind(nullptr, &win0)), 0xA0028006u);
    EXPECT_EQ(static_cast<uint32_t>(HI_MPI_SYS_UnBind(nullptr, &win0)), 0xA0028006u);
    // Out-of-range addresses and units that cannot be sinks.
    MPP_CHN_S bad_group{HI_ID_VPSS, 256, 0}, vdec{HI_ID_VDEC, 0, 0};
    // Group number 256 is out of range for a VPSS sink, while in the next line VDEC's address is
    // well formed but a decoder takes no input from a binding.
    EXPECT_EQ(HI_MPI_SYS_Bind(&vpss1, &bad_group), HI_ERR_SYS_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_SYS_Bind(&vpss1, &vdec), HI_ERR_SYS_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_SYS_UnBind(&vpss1, &win0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_UnBind(&vpss1, &win0), HI_ERR_SYS_UNEXIST);
}

// Records what reaches it; can hold a delivery until released.
class SlowSink : public mpi_test::Sink {
public:
    // Runs on the thread that delivers the picture and keeps that thread here until release is
    // set. entered goes up first, so the test can tell that a delivery is under way, and count
    // goes up only once it is let go.
    void receive(const MPP_CHN_S&, const mpi_test::PictureRef&) override {
        entered = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++count;
    }
    // Atomic because the producer's thread works on these fields while the test's own thread polls
    // and sets them.
    std::atomic<bool> entered{false}, release{false};
    std::atomic<int> count{0};
};

TEST_F(Platform, UnbindWaitsForTheDeliveryInFlight) {
    start();
    SlowSink receiver;
    mpi_test::StandIn stand_in(HI_ID_VENC, receiver);
    MPP_CHN_S src{HI_ID_VPSS, 3, 0}, sink{HI_ID_VENC, 0, 5};
    ASSERT_EQ(HI_MPI_SYS_Bind(&src, &sink), HI_SUCCESS);
    // The injection needs its own thread: the delivery runs inside the call and stays blocked in
    // the sink until the test releases it.
    std::thread producer([&] { mpi_test::inject_from(src, mpi_test::solid(16, 16, 255, 0, 0)); });
    while (!receiver.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> unbound{false};
    // The unbind also gets its own thread, because it is expected to block. unbound is set only
    // after the call has returned, so a false value means it is still waiting.
    std::thread unbinder([&] {
        EXPECT_EQ(HI_MPI_SYS_UnBind(&src, &sink), HI_SUCCESS);
        unbound = true;
    });
    // Gives an unbind that does not wait enough time to return and set the flag. Without this
    // pause the check below could pass simply because the thread had not run yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(unbound) << "the unbind returned while a picture was being handed over";
    // The release has to come before the joins. The producer waits in the sink and the unbinder
    // waits for the producer, so joining first would never end.
    receiver.release = true;
    producer.join();
    unbinder.join();
    EXPECT_EQ(receiver.count, 1);
    // This injection can run on the test's own thread: release is still true, so even a wrongly
    // delivered picture would not block and would just raise the count to 2.
    mpi_test::inject_from(src, mpi_test::solid(16, 16, 255, 0, 0));
    EXPECT_EQ(receiver.count, 1) << "nothing flows after the unbind";
}

// Counts what reaches it.
class CountingSink : public mpi_test::Sink {
public:
    // Keeps the latest picture so that a test can tell which one was delivered, not only how many.
    // The fields are plain because the test using this sink starts no threads.
    void receive(const MPP_CHN_S&, const mpi_test::PictureRef& p) override {
        ++count;
        last = p;
    }
    int count = 0;
    mpi_test::PictureRef last;
};

TEST_F(Platform, ANewBindingGetsTheSourcesLatestPictureAtOnce) {
    start();
    CountingSink receiver;
    mpi_test::StandIn stand_in(HI_ID_AVS, receiver);
    MPP_CHN_S src{HI_ID_VPSS, 6, 0}, sink{HI_ID_AVS, 1, 0};
    ASSERT_EQ(HI_MPI_SYS_Bind(&src, &sink), HI_SUCCESS);
    EXPECT_EQ(receiver.count, 0) << "nothing produced yet";
    ASSERT_EQ(HI_MPI_SYS_UnBind(&src, &sink), HI_SUCCESS);
    // Two different pictures are injected while nothing is bound. Neither is delivered, but the
    // source has to remember the second.
    auto first = mpi_test::solid(16, 16, 0, 255, 0), second = mpi_test::solid(16, 16, 0, 0, 255);
    mpi_test::inject_from(src, first);
    mpi_test::inject_from(src, second);
    EXPECT_EQ(receiver.count, 0);
    ASSERT_EQ(HI_MPI_SYS_Bind(&src, &sink), HI_SUCCESS);
    // Exactly one delivery, made before Bind returns: the latest picture and not a replay of both.
    EXPECT_EQ(receiver.count, 1);
    EXPECT_EQ(receiver.last, second);
    // SYS exit removes the binding as well as the remembered picture, so the same pair can be
    // bound again. VB was left running, which is why SYS can be initialised straight away.
    HI_MPI_SYS_Exit();
    ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Bind(&src, &sink), HI_SUCCESS);
    EXPECT_EQ(receiver.count, 1) << "a system exit forgets the pictures";
}

TEST_F(Platform, CallsFromOtherThreadsDuringExitGetErrorsNotCrashes) {
    start();
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    // Binds and unbinds without pause so that the exit lands at an arbitrary point of either call.
    // Only the "not ready" answers are counted; the other results depend on timing and are
    // ignored.
    std::thread caller([&] {
        MPP_CHN_S src{HI_ID_VPSS, 4, 0}, dst{HI_ID_VO, 0, 4};
        while (!stop) {
            if (HI_MPI_SYS_Bind(&src, &dst) == HI_ERR_SYS_NOT_READY) ++refused;
            HI_MPI_SYS_UnBind(&src, &dst);
        }
    });
    // Lets the caller loop for a while with the system running, so that the exit meets calls in
    // progress and not a thread that has yet to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    // Waits about five seconds at most for the first refusal, then gives up. The caller must not
    // be stopped earlier, or it might end without one call made after the exit.
    for (int i = 0; i < 5000 && refused == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    caller.join();
    EXPECT_GT(refused, 0);
    // A bind that overlapped the exit must either have been refused or had its binding removed;
    // none may survive in the stopped system.
    EXPECT_TRUE(mpi_test::bindings().empty());
}

TEST_F(Platform, SysExitStopsEveryUnitProducersFirst) {
    const std::vector<std::string> order = mpi_test::exit_order();
    // Position of a unit in the exit order. A missing name is reported as a failure and then
    // counts as standing at the end, since an ASSERT cannot be used in a lambda that returns a
    // value.
    const auto at = [&](const char* name) {
        auto it = std::find(order.begin(), order.end(), name);
        EXPECT_NE(it, order.end()) << name;
        return it - order.begin();
    };
    // Only these pairs are fixed, each a unit followed by one that must stop later. The full order
    // may change as long as, for instance, VDEC still precedes VPSS and VPSS still precedes VENC.
    const std::pair<const char*, const char*> before[] = {
        {"VI", "VPSS"}, {"VDEC", "VPSS"}, {"VPSS", "VENC"}, {"VPSS", "VO"},  {"VO", "RGN"},
        {"VO", "HDMI"}, {"AI", "AENC"},   {"AI", "AO"},     {"ADEC", "AO"},
    };
    for (const auto& [source, sink] : before) EXPECT_LT(at(source), at(sink)) << source << " before " << sink;

    // The list above is only what the model reports, so this part creates a real group and checks
    // that an exit takes it down.
    start();
    const VPSS_GRP_ATTR_S attr{64, 64, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DYNAMIC_RANGE_SDR8, {-1, -1}, HI_FALSE, {}};
    ASSERT_EQ(HI_MPI_VPSS_CreateGrp(2, &attr), HI_SUCCESS);
    HI_MPI_SYS_Exit();
    EXPECT_FALSE(mpi_test::vpss_group(2).created) << "the unit was stopped";
    EXPECT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS) << "a second exit finds nothing to stop";
}

// What outlives SYS and VB exit goes at the test side's fresh start, so that a
// test runs the same however often and after whatever it runs.
TEST_F(Platform, ResetBringsEveryUnitBackToItsStartState) {
    start();
    VB_CONFIG_S mod = one_pool(1000, 2);
    ASSERT_EQ(HI_MPI_VB_SetModPoolConfig(VB_UID_VDEC, &mod), HI_SUCCESS);
    HI_U64 phys = 0;
    HI_VOID* vir = nullptr;
    // This block is deliberately never freed: the reset has to reclaim it.
    ASSERT_EQ(HI_MPI_SYS_MmzAlloc(&phys, &vir, nullptr, nullptr, 4096), HI_SUCCESS);
    AENC_ENCODER_S encoder{};
    encoder.enType = PAYLOAD_TYPE_E(77);
    encoder.u32MaxFrmLen = 64;
    // The callbacks do nothing. The encoder is only registered, to leave an entry behind, and no
    // frame is ever encoded. Lambdas without captures convert to the plain function pointers the
    // record holds.
    encoder.pfnOpenEncoder = [](HI_VOID*, HI_VOID**) -> HI_S32 { return HI_SUCCESS; };
    encoder.pfnEncodeFrm = [](HI_VOID*, const AUDIO_FRAME_S*, HI_U8*, HI_U32*) -> HI_S32 { return HI_SUCCESS; };
    encoder.pfnCloseEncoder = [](HI_VOID*) -> HI_S32 { return HI_SUCCESS; };
    HI_S32 handle;
    ASSERT_EQ(HI_MPI_AENC_RegisterEncoder(&handle, &encoder), HI_SUCCESS);
    const int fd = mpi_dev_open(MIPI_TX_DEV_NAME, O_RDWR);
    ASSERT_GE(fd, 0);
    // The node is closed again, but the enabled state and the logged request belong to the device
    // and stay after the descriptor is gone.
    ASSERT_EQ(mpi_dev_ioctl(fd, HI_MIPI_TX_ENABLE, nullptr), 0);
    ASSERT_EQ(mpi_dev_close(fd), 0);
    // The fault and the missing node are set up last, since either would make the open and the
    // request above fail.
    mpi_test::mipi_tx_fail(_IOC_NR(HI_MIPI_TX_ENABLE), 1, EIO);
    mpi_test::set_device_present(MIPI_TX_DEV_NAME, false);

    mpi_test::reset_platform();
    VB_CONFIG_S cfg;
    // The first two checks cover the configurations of the common and the module pools, which must
    // be gone along with the pools themselves.
    EXPECT_EQ(HI_MPI_VB_GetConfig(&cfg), HI_ERR_VB_NOT_CONFIG);
    EXPECT_EQ(HI_MPI_VB_GetModPoolConfig(VB_UID_VDEC, &cfg), HI_ERR_VB_NOT_CONFIG);
    EXPECT_TRUE(mpi_test::mmz_blocks().empty());
    EXPECT_TRUE(mpi_test::aenc_registered().empty());
    EXPECT_TRUE(mpi_test::mipi_tx_log().empty());
    EXPECT_FALSE(mpi_test::mipi_tx_enabled());
    // The state checks come before this point, because opening the node and enabling the output
    // again changes the state they look at.
    const int again = mpi_dev_open(MIPI_TX_DEV_NAME, O_RDWR);
    ASSERT_GE(again, 0) << "the node is back";
    EXPECT_EQ(mpi_dev_ioctl(again, HI_MIPI_TX_ENABLE, nullptr), 0) << "no fault armed";
    EXPECT_EQ(mpi_dev_close(again), 0);
}

TEST_F(Platform, TraceAndFaultInjection) {
    VB_CONFIG_S cfg = one_pool(4096, 1);
    mpi_test::trace_start();
    // Arms the second VB_Init from here on. The first one has to work normally, and the VB_Exit
    // between them makes the second a real initialisation that would otherwise succeed.
    mpi_test::fail_call("HI_MPI_VB_Init", 2, HI_ERR_VB_NOMEM);
    ASSERT_EQ(HI_MPI_VB_SetConfig(&cfg), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_Exit(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VB_Init(), HI_ERR_VB_NOMEM) << "the second call answers the injected code";
    EXPECT_FALSE(mpi_test::vb_initialised()) << "an injected failure does nothing";
    // The fault covered that one call only, so a third attempt goes through.
    EXPECT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
    auto calls = mpi_test::trace_stop();
    // SetConfig, Init, Exit, the failed Init and the repeated Init make five. The failed one
    // stands at index 3 with its injected code, so refused calls are recorded too.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].name, "HI_MPI_VB_SetConfig");
    EXPECT_EQ(calls[0].args, (std::vector<int64_t>{1}));
    EXPECT_EQ(calls[3].result, HI_ERR_VB_NOMEM);
    // Unlike fail_call, this form goes on failing from the given call onward until the faults are
    // cleared, hence the two refusals.
    mpi_test::fail_call_from("HI_MPI_SYS_Init", 1, HI_ERR_SYS_BUSY);
    EXPECT_EQ(HI_MPI_SYS_Init(), HI_ERR_SYS_BUSY);
    EXPECT_EQ(HI_MPI_SYS_Init(), HI_ERR_SYS_BUSY);
    mpi_test::clear_faults();
    // VB is still up from the last successful Init above, so SYS can start as soon as the fault is
    // gone.
    EXPECT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
}

TEST_F(Platform, MemConfigChecksTheZoneName) {
    start();
    MPP_CHN_S vdec{HI_ID_VDEC, 0, 3};
    EXPECT_EQ(HI_MPI_SYS_SetMemConfig(&vdec, nullptr), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_SetMemConfig(&vdec, "anonymous"), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_SetMemConfig(&vdec, "ddr9"), HI_ERR_SYS_ILLEGAL_PARAM);
    // The refused "ddr9" did not overwrite the zone set before it.
    EXPECT_EQ(mpi_test::sys_mem_zone(vdec), "anonymous");
    MPP_CHN_S bad{HI_ID_VDEC, 1, 0};
    EXPECT_EQ(HI_MPI_SYS_SetMemConfig(&bad, nullptr), HI_ERR_SYS_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_SYS_SetMemConfig(nullptr, nullptr), HI_ERR_SYS_NULL_PTR);
}

TEST_F(Platform, ViVpssModesAreCheckedAndClearedAtExit) {
    start();
    VI_VPSS_MODE_S modes{};
    modes.aenMode[3] = VI_PARALLEL_VPSS_OFFLINE;
    EXPECT_EQ(HI_MPI_SYS_SetVIVPSSMode(&modes), HI_SUCCESS);
    EXPECT_EQ(mpi_test::vi_vpss_modes().aenMode[3], VI_PARALLEL_VPSS_OFFLINE);
    // Entry 3 is still valid here, so a single bad entry is enough to have the whole record
    // refused.
    modes.aenMode[0] = static_cast<VI_VPSS_MODE_E>(6);
    EXPECT_EQ(HI_MPI_SYS_SetVIVPSSMode(&modes), HI_ERR_SYS_ILLEGAL_PARAM);
    HI_MPI_SYS_Exit();
    // After the exit entry 3 is back at fully offline, so the mode set earlier does not carry over
    // into the next start.
    EXPECT_EQ(mpi_test::vi_vpss_modes().aenMode[3], VI_OFFLINE_VPSS_OFFLINE);
}

TEST(DeviceSeam, RoutesPlatformNodesAndPassesOthersThrough) {
    // These tests use no fixture, so the test resets the platform itself and further down puts
    // back the node it removes.
    mpi_test::reset_platform();
    int fd = mpi_dev_open(MIPI_TX_DEV_NAME, O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mpi_dev_ioctl(fd, HI_MIPI_TX_ENABLE, nullptr), 0);
    EXPECT_TRUE(mpi_test::mipi_tx_enabled()) << "the request reached the node's driver";
    EXPECT_EQ(mpi_test::open_descriptors(MIPI_TX_DEV_NAME), 1);
    EXPECT_EQ(mpi_dev_close(fd), 0);
    EXPECT_EQ(mpi_test::open_descriptors(MIPI_TX_DEV_NAME), 0);

    mpi_test::set_device_present(MIPI_TX_DEV_NAME, false);
    // Cleared first so that the ENOENT below can only come from this open.
    errno = 0;
    EXPECT_EQ(mpi_dev_open(MIPI_TX_DEV_NAME, O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    mpi_test::set_device_present(MIPI_TX_DEV_NAME, true);

    // Any other path is a plain file.
    int real = mpi_dev_open("/proc/self/stat", O_RDONLY);
    ASSERT_GE(real, 0);
    // Descriptors of modelled nodes start at 1 << 20, far above what the kernel hands out here, so
    // a smaller number means a real file was opened.
    EXPECT_LT(real, 1 << 20);
    EXPECT_EQ(mpi_dev_close(real), 0);
}

TEST(DeviceSeam, DevMemMapsTheModelsMemoryNeverTheReal) {
    int fd = mpi_dev_open("/dev/mem", O_RDWR | O_SYNC);
    // This has to be an ASSERT: going on with a real /dev/mem would write to the machine's
    // physical memory.
    ASSERT_GE(fd, 1 << 20) << "the real /dev/mem was opened";
    auto* reg = static_cast<volatile uint32_t*>(
        mpi_dev_mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0x12020000));
    ASSERT_NE(reg, MAP_FAILED);
    reg[1] = 0xCAFE;
    // A second mapping of the same physical page has to show the value written through the first,
    // as hardware registers would. The pointers are volatile so that both the write and the read
    // really take place.
    auto* again = static_cast<volatile uint32_t*>(
        mpi_dev_mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0x12020000));
    EXPECT_EQ(again[1], 0xCAFEu);
    EXPECT_EQ(mpi_dev_munmap(const_cast<uint32_t*>(reg), 4096), 0);
    EXPECT_EQ(mpi_dev_munmap(const_cast<uint32_t*>(again), 4096), 0);
    EXPECT_EQ(mpi_dev_close(fd), 0);
}

TEST(Pictures, SolidPictureHoldsItsColour) {
    auto pic = mpi_test::solid(64, 36, 255, 0, 0);
    const auto red = mpi_test::rgb_to_yuv(255, 0, 0);
    EXPECT_EQ(pic->at(0, 0).y, red.y);
    // Column 63 of row 35 is the last pixel of a 64 by 36 picture, so the fill is checked at both
    // ends.
    EXPECT_EQ(pic->at(63, 35).v, red.v);
    // Pins the conversion to the limited-range BT.601 values for pure red: 16 + 66 * 255 / 256
    // rounds to 82, and V is 128 + 112 * 255 / 256, which rounds to 240.
    EXPECT_EQ(red.y, 82);
    EXPECT_EQ(red.v, 240);
}

}  // namespace
