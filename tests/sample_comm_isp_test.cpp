// ISP control: the attribute and sensor tables, the per-pipe start with its
// run thread, the stop, and the undo of a start that fails on the way.
#include <errno.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "sample_comm_isp.h"
#include "sample_comm_thread.h"
#include "vi_test_support.h"

namespace {

using mpi_test::IspStage;
using vi_test::printed_exactly;
using vi_test::stdout_of;

// One expected result per sensor type. The fields are plain ints, so a row can also hold a number
// such as 40, which the test casts to the enum. w and h are the window, sns_w and sns_h the full
// sensor area.
struct AttrRow {
    int type;
    HI_U32 w, h, sns_w, sns_h;
    float fps;
    int bayer, wdr, mode;
};

TEST(IspTables, AttributesOfEverySensorType) {
    // The window may be smaller than the sensor: type 0 takes 4000x3000 out of 4056x3040. A number
    // as high as 40 still returns 0 with full attributes, the same values as types 4, 15 and 16.
    const AttrRow rows[] = {
        {0, 4000, 3000, 4056, 3040, 30, 0, 0, 0},      {1, 3000, 3000, 3000, 3000, 50, 0, 0, 0},
        {2, 3000, 3000, 3000, 3000, 59.94f, 0, 0, 1},  {3, 3840, 2160, 3840, 2160, 60, 0, 0, 0},
        {4, 3840, 2160, 3840, 2160, 29.97f, 0, 0, 1},  {5, 1920, 1080, 1920, 1080, 30, 0, 0, 0},
        {6, 1920, 1080, 1920, 1080, 30, 0, 6, 0},      {7, 3840, 2160, 3840, 2160, 30, 0, 0, 0},
        {8, 3840, 2160, 3840, 2160, 30, 0, 0, 0},      {9, 3840, 2160, 3840, 2160, 30, 0, 3, 0},
        {10, 3840, 2160, 3840, 2160, 120, 2, 0, 0},    {11, 3840, 2160, 3840, 2160, 30, 2, 0, 1},
        {12, 3840, 2160, 3840, 2160, 60, 2, 0, 2},     {13, 4000, 3000, 4104, 3062, 30, 2, 0, 0},
        {14, 1920, 1080, 1968, 1102, 240, 2, 0, 0},    {15, 3840, 2160, 3840, 2160, 29.97f, 0, 0, 1},
        {16, 3840, 2160, 3840, 2160, 29.97f, 0, 0, 1}, {40, 3840, 2160, 3840, 2160, 29.97f, 0, 0, 1},
    };
    for (const AttrRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type);
        ISP_PUB_ATTR_S a;
        // The fill makes an unwritten field visible. Without it, a window offset that was never
        // set could be 0 by chance and pass.
        std::memset(&a, 0x77, sizeof a);
        EXPECT_EQ(SAMPLE_COMM_ISP_GetIspAttrBySns(static_cast<SAMPLE_SNS_TYPE_E>(r.type), &a), 0);
        EXPECT_EQ(a.stWindow.s32X, 0);
        EXPECT_EQ(a.stWindow.s32Y, 0);
        EXPECT_EQ(a.stWindow.u32Width, r.w);
        EXPECT_EQ(a.stWindow.u32Height, r.h);
        EXPECT_EQ(a.stSensorSize.u32Width, r.sns_w);
        EXPECT_EQ(a.stSensorSize.u32Height, r.sns_h);
        // The comparison has no tolerance. It holds because the table keeps the rate in single
        // precision too: 59.94f equals the stored float, while the double 59.94 would not.
        EXPECT_EQ(a.f32FrameRate, r.fps);
        EXPECT_EQ(a.enBayer, r.bayer);
        EXPECT_EQ(a.enWDRMode, r.wdr);
        EXPECT_EQ(a.u8SensorMode, r.mode);
    }
}

TEST(IspTables, SensorObjectsBySlotAndBusTypesByType) {
    // The index is the sensor slot, not the sensor type. Slots 1 to 3 share one object and slots 4
    // to 7 another, so registering a sensor needs the slot as well as the type. Slots 0 and 8 give
    // null.
    ISP_SNS_OBJ_S* const expected[9] = {nullptr,             &stSnsImx334Obj,     &stSnsImx334Obj,
                                        &stSnsImx334Obj,     &stSnsImx277SlvsObj, &stSnsImx277SlvsObj,
                                        &stSnsImx277SlvsObj, &stSnsImx277SlvsObj, nullptr};
    for (HI_U32 id = 0; id < 9; ++id) EXPECT_EQ(SAMPLE_COMM_ISP_GetSnsObj(id), expected[id]) << "sensor id " << id;
    // As an unsigned value this is 4294967295, so the upper bound has to catch it; a signed
    // comparison would let it through as a small number.
    EXPECT_EQ(SAMPLE_COMM_ISP_GetSnsObj(HI_U32(-1)), nullptr);
    // The range runs one past each end, and -1 and 17 both give bus type 0. Type 15 does too,
    // although it lies between the SPI types 10 to 14 and 16, so one range check is not enough.
    for (int type = -1; type <= 17; ++type) {
        const bool spi = (type >= 10 && type <= 14) || type == 16;
        EXPECT_EQ(SAMPLE_COMM_GetSnsBusType(static_cast<SAMPLE_SNS_TYPE_E>(type)), spi ? 1 : 0) << "type " << type;
    }
}

// Makes every thread creation fail.
int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

// Gives each test a started system, and afterwards takes down what the test left running, even if
// an ASSERT ended it half way.
class Isp : public vi_test::ViFixture {
protected:
    void SetUp() override {
        ViFixture::SetUp();
        vi_test::start_system();
    }
    void TearDown() override {
        // The creation hook is a global. It is put back first, so a test that ended while
        // refuse_thread was set does not break thread creation in the next one.
        sample_thread_create = pthread_create;
        // The ISPs stop before the base fixture is torn down, in the reverse order of the setup.
        // Pipes without a run thread are passed over, so this also works after a test that has
        // stopped everything itself.
        SAMPLE_COMM_All_ISP_Stop();
        ViFixture::TearDown();
    }
    // A linear IMX334 input on sensor slot 1 (bus 1) with pipes p0 and p1.
    static SAMPLE_VI_INFO_S entry(VI_PIPE p0, VI_PIPE p1 = -1) {
        // The two ones are the sensor slot and the bus id. A p1 of -1 stands for no second pipe.
        return vi_test::sensor_entry(SONY_IMX334_MIPI_8M_30FPS_12BIT, 1, 1, p0, p1);
    }
};

TEST_F(Isp, LinearInputRunsAnIspPerPipeAndWdrOnlyOnTheFirst) {
    SAMPLE_VI_INFO_S lin = entry(0, 1);
    ASSERT_EQ(SAMPLE_COMM_VI_StartIsp(&lin), 0);
    for (int p : {0, 1}) {
        // Starting only creates the thread; HI_MPI_ISP_Run is entered later on that thread. The
        // state is therefore read after a wait, not straight after the start.
        EXPECT_TRUE(mpi_test::isp_wait_running(p, 2000)) << "pipe " << p;
        const mpi_test::IspPipeState s = mpi_test::isp_pipe(p);
        EXPECT_EQ(s.sensor, "stSnsImx334Obj");
        EXPECT_EQ(s.bus, 1);
        EXPECT_TRUE(s.ae && s.awb);
        EXPECT_EQ(s.attr.stWindow.u32Width, 3840u);
        EXPECT_NE(g_IspPid[p], pthread_t(0));
        // The start records the slot for each pipe. The unregister call takes only a pipe number
        // and finds its sensor object through this array.
        EXPECT_EQ(g_au32IspSnsId[p], 1u);
    }
    ASSERT_EQ(SAMPLE_COMM_VI_StopIsp(&lin), 0);
    EXPECT_TRUE(mpi_test::isp_idle());
    // A zero handle marks a pipe that has no run thread, so the stop has to clear it after the
    // join. A stale handle would make a later stop join a thread that is gone.
    EXPECT_EQ(g_IspPid[0], pthread_t(0));

    SAMPLE_VI_INFO_S wdr = entry(0, 1);
    // Two pipes are still listed, but in this WDR mode only the first gets an ISP. Its attributes
    // must carry the mode set here in the device info.
    wdr.stDevInfo.enWDRMode = WDR_MODE_2To1_LINE;
    ASSERT_EQ(SAMPLE_COMM_VI_StartIsp(&wdr), 0);
    EXPECT_TRUE(mpi_test::isp_wait_running(0, 2000));
    EXPECT_EQ(mpi_test::isp_pipe(0).attr.enWDRMode, WDR_MODE_2To1_LINE);
    EXPECT_EQ(mpi_test::isp_pipe(1).stage, IspStage::kIdle);
    EXPECT_EQ(g_IspPid[1], pthread_t(0));
    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_VI_StopIsp(&wdr), 0);
    auto names = mpi_test::call_names(mpi_test::trace_stop());
    std::erase(names, "HI_MPI_ISP_Run");  // the run thread's own call ends in between
    // The stop exits the ISP first and releases the sensor last, because a sensor that an ISP
    // still uses cannot be unregistered. One set of calls is enough, as pipe 1 never started.
    EXPECT_EQ(names,
              (std::vector<std::string>{"HI_MPI_ISP_Exit", "HI_MPI_AWB_UnRegister", "HI_MPI_AE_UnRegister",
                                        "stSnsImx334Obj.pfnUnRegisterCallback"}));
    EXPECT_TRUE(mpi_test::isp_idle());
}

TEST_F(Isp, SensorSlotWithoutObjectAndInvalidIds) {
    SAMPLE_VI_INFO_S e = entry(0);
    e.stSnsInfo.s32SnsId = 0;  // slot 0 holds the BT.1120 input: no sensor object
    // Two messages are expected for one fault: one from the lookup of the sensor object, one from
    // the start that gives up because of it.
    std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_StartIsp(&e), HI_FAILURE); });
    EXPECT_NE(out.find("sensor 0 not exist!"), std::string::npos) << out;
    EXPECT_NE(out.find("register sensor 0 to ISP 0 failed"), std::string::npos) << out;
    EXPECT_TRUE(mpi_test::isp_idle());

    // Slot 7 still holds an object, so 8 is the first id out of range. It gets its own message,
    // unlike slot 0, which is in range but empty.
    out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_ISP_Sensor_Regiter_callback(0, 8), HI_FAILURE); });
    EXPECT_NE(out.find("invalid sensor id: 8"), std::string::npos);
    out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_ISP_BindSns(0, 8, SONY_IMX334_MIPI_8M_30FPS_12BIT, 0), HI_FAILURE); });
    EXPECT_NE(out.find("invalid sensor id: 8"), std::string::npos);
    // The unregister call has no sensor parameter, so the bad id is planted in the array it reads.
    // Putting 0 back below turns the case into a valid slot without an object.
    g_au32IspSnsId[3] = 9;
    out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_ISP_Sensor_UnRegiter_callback(3), HI_FAILURE); });
    EXPECT_NE(out.find("SAMPLE_COMM_ISP_Sensor_UnRegiter_callback: invalid sensor id: 9"), std::string::npos);
    g_au32IspSnsId[3] = 0;
    EXPECT_EQ(SAMPLE_COMM_ISP_Sensor_UnRegiter_callback(3), HI_FAILURE) << "slot 0 has no object";
    // Slot 1 has a sensor object, so the failure can only come from the pipe number.
    EXPECT_EQ(SAMPLE_COMM_ISP_Sensor_Regiter_callback(10, 1), HI_FAILURE) << "no pipe 10";
}

TEST_F(Isp, BusByteOfSpiAndI2cSensors) {
    mpi_test::trace_start();
    // For an SPI sensor only the low four bits of the bus id are used: 0x13 gives device 3 and the
    // upper half of the byte stays 0, so 0x03 is passed. For an I2C sensor the whole byte goes
    // through, and -1 becomes 0xFF.
    ASSERT_EQ(SAMPLE_COMM_ISP_BindSns(2, 4, SONY_IMX277_SLVS_8M_30FPS_12BIT, 0x13), 0);
    ASSERT_EQ(SAMPLE_COMM_ISP_BindSns(3, 1, SONY_IMX334_MIPI_8M_30FPS_12BIT, -1), 0);
    const auto calls = mpi_test::trace_stop();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "stSnsImx277SlvsObj.pfnSetBusInfo");
    EXPECT_EQ(calls[0].args[1], 0x03) << "SPI device 3, chip select 0";
    EXPECT_EQ(calls[1].args[1], 0xFF);
    EXPECT_EQ(mpi_test::isp_pipe(2).bus, 0x03);
    EXPECT_EQ(mpi_test::isp_pipe(3).bus, 0xFF);

    SAMPLE_VI_INFO_S snap = entry(0, 1);
    // Both pipes get an ISP here, but only the one not named by SnapPipeId receives the bus of the
    // sensor entry. The other is bound with -1, which shows up as 0xFF.
    snap.stSnapInfo.bSnapTwoPipes = HI_TRUE;
    snap.stSnapInfo.SnapPipeId = 1;
    ASSERT_EQ(SAMPLE_COMM_VI_StartIsp(&snap), 0);
    EXPECT_EQ(mpi_test::isp_pipe(0).bus, 1);
    EXPECT_EQ(mpi_test::isp_pipe(1).bus, 0xFF) << "the snap pipe gets no bus";
}

// One step of the start that is made to fail, and the text it must print. The call is a traced
// function name, or the word "thread" for the thread creation.
struct StartFault {
    const char* call;
    const char* message;
};

// Each step of a pipe's start fails in turn: the start fails and leaves no
// registration, ISP context or thread behind.
TEST_F(Isp, FailedStartUndoesItsRegistrations) {
    // The rows follow the order of the start, so each later row leaves more to undo.
    // HI_ERR_ISP_BUSY prints as 0xa0118012, and the refused thread as 0xb, which is EAGAIN, 11.
    const StartFault faults[] = {
        {"stSnsImx334Obj.pfnRegisterCallback", "register sensor 1 to ISP 0 failed\n"},
        {"stSnsImx334Obj.pfnSetBusInfo", "register sensor 1 bus id 1 failed\n"},
        {"HI_MPI_AE_Register", "SAMPLE_COMM_ISP_Aelib_Callback failed"},
        {"HI_MPI_AWB_Register", "SAMPLE_COMM_ISP_Awblib_Callback failed"},
        {"HI_MPI_ISP_MemInit", "Init Ext memory failed with 0xa0118012!\n"},
        {"HI_MPI_ISP_SetPubAttr", "SetPubAttr failed with 0xa0118012!\n"},
        {"HI_MPI_ISP_Init", "ISP Init failed with 0xa0118012!\n"},
        {"thread", "ISP Run failed with 0xb!\n"},
    };
    for (const StartFault& f : faults) {
        SCOPED_TRACE(f.call);
        // Thread creation is not an MPI call, so fail_call cannot reach it and the hook is swapped
        // instead. The std::string makes this compare text; two const char pointers would compare
        // addresses.
        if (std::string(f.call) == "thread") {
            sample_thread_create = refuse_thread;
        } else {
            mpi_test::fail_call(f.call, 1, HI_ERR_ISP_BUSY);
        }
        SAMPLE_VI_INFO_S e = entry(0);
        const std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_StartIsp(&e), HI_FAILURE); });
        mpi_test::clear_faults();
        sample_thread_create = pthread_create;
        EXPECT_TRUE(printed_exactly(out, f.message));
        // Every row starts the same pipe again, so a leftover would also disturb the next row: a
        // second AE registration, for example, is refused with HI_ERR_ISP_EXIST.
        EXPECT_TRUE(mpi_test::isp_idle());
        EXPECT_EQ(g_IspPid[0], pthread_t(0));
    }
    SAMPLE_VI_CONFIG_S cfg = vi_test::running_config();
    cfg.astViInfo[0] = entry(0);
    // The same fault, seen one level up: SAMPLE_COMM_VI_CreateIsp adds its own message, passes the
    // failure on and leaves nothing running.
    mpi_test::fail_call("HI_MPI_ISP_Init", 1, HI_ERR_ISP_BUSY);
    const std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_CreateIsp(&cfg), HI_FAILURE); });
    EXPECT_TRUE(printed_exactly(out, "SAMPLE_COMM_VI_StartIsp failed !"));
    EXPECT_TRUE(mpi_test::isp_idle());
}

TEST_F(Isp, RunThreadKeepsItsPipeAndFailedCreationStoresNoHandle) {
    SAMPLE_VI_INFO_S e = entry(4);
    // The steps of a start are made by hand up to Init, because the test has to call
    // SAMPLE_COMM_ISP_Run itself, once with a refused thread and once with a real one.
    ASSERT_EQ(SAMPLE_COMM_ISP_Sensor_Regiter_callback(4, 1), 0);
    ASSERT_EQ(SAMPLE_COMM_ISP_Aelib_Callback(4), 0);
    ASSERT_EQ(SAMPLE_COMM_ISP_Awblib_Callback(4), 0);
    ISP_PUB_ATTR_S attr;
    SAMPLE_COMM_ISP_GetIspAttrBySns(e.stSnsInfo.enSnsType, &attr);
    ASSERT_EQ(HI_MPI_ISP_MemInit(4), 0);
    ASSERT_EQ(HI_MPI_ISP_SetPubAttr(4, &attr), 0);
    ASSERT_EQ(HI_MPI_ISP_Init(4), 0);

    sample_thread_create = refuse_thread;
    ISP_DEV pipe = 4;
    const std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_ISP_Run(&pipe), EAGAIN); });
    EXPECT_NE(out.find("create isp running thread failed!, error: 11,"), std::string::npos) << out;
    EXPECT_EQ(g_IspPid[4], pthread_t(0));
    // This must also leave the ISP context alone: the second SAMPLE_COMM_ISP_Run below relies on
    // the Init made above and does not repeat it.
    SAMPLE_COMM_ISP_Stop(4);  // nothing to join

    sample_thread_create = pthread_create;
    ASSERT_EQ(SAMPLE_COMM_ISP_Run(&pipe), 0);
    pipe = 9;  // the caller's variable changes at once; the thread still runs pipe 4
    EXPECT_TRUE(mpi_test::isp_wait_running(4, 2000));
    EXPECT_EQ(mpi_test::isp_pipe(9).stage, IspStage::kIdle);
    SAMPLE_COMM_ISP_Stop(4);
    EXPECT_TRUE(mpi_test::isp_idle());
}

TEST_F(Isp, StopPassesOverPipesThatNeverRan) {
    SAMPLE_VI_INFO_S e = entry(6);
    ASSERT_EQ(SAMPLE_COMM_VI_StartIsp(&e), 0);
    ASSERT_TRUE(mpi_test::isp_wait_running(6, 2000));
    mpi_test::trace_start();
    SAMPLE_COMM_ISP_Stop(2);
    // The snapshot reads the trace without ending it, so the same trace goes on to record the full
    // stop.
    EXPECT_TRUE(mpi_test::trace_snapshot().empty());
    SAMPLE_COMM_All_ISP_Stop();
    const auto calls = mpi_test::trace_stop();
    // An empty trace would let the loop below pass without checking anything.
    ASSERT_FALSE(calls.empty());
    for (const auto& c : calls) EXPECT_EQ(c.args[0], 6) << c.name;
    EXPECT_TRUE(mpi_test::isp_idle());
}

TEST_F(Isp, SensorWithoutRegisterOperationCountsAsRegistered) {
    // The sensor object is a global that other tests use, so it is saved whole and restored at the
    // end. The checks in between are EXPECTs, which do not leave the test early and skip the
    // restore.
    const ISP_SNS_OBJ_S saved = stSnsImx334Obj;
    stSnsImx334Obj.pfnRegisterCallback = nullptr;
    stSnsImx334Obj.pfnSetBusInfo = nullptr;
    // Starts from 0, so the 2 found later proves that the slot is recorded even when there is no
    // register operation to call.
    g_au32IspSnsId[5] = 0;
    std::string out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_ISP_Sensor_Regiter_callback(5, 2), 0); });
    EXPECT_TRUE(printed_exactly(out, "sensor_register_callback failed with HI_NULL!"));
    EXPECT_EQ(g_au32IspSnsId[5], 2u);
    // The two missing operations are treated differently: without a register operation the sensor
    // still counts as registered, but without a bus operation the binding fails.
    out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_ISP_BindSns(5, 2, SONY_IMX334_MIPI_8M_30FPS_12BIT, 0), -1); });
    EXPECT_TRUE(printed_exactly(out, "not support set sensor bus info!"));
    stSnsImx334Obj = saved;
}

// The ISP unit itself: its states, the run loop and the library names.
TEST_F(Isp, UnitStatesRunLoopAndLibraryNames) {
    ALG_LIB_S ae{0, "hisi_ae_lib"}, other{0, "my_ae_lib"}, awb{0, "hisi_awb_lib"};
    // The library name decides. An unknown name is refused, and so is the AE library when offered
    // as AWB; that refused attempt leaves nothing registered, hence HI_ERR_ISP_UNEXIST further
    // down.
    EXPECT_EQ(HI_MPI_AE_Register(0, &other), HI_ERR_ISP_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_AWB_Register(0, &ae), HI_ERR_ISP_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_AE_Register(0, &ae), 0);
    EXPECT_EQ(HI_MPI_AE_Register(0, &ae), HI_ERR_ISP_EXIST);
    EXPECT_EQ(HI_MPI_AWB_UnRegister(0, &awb), HI_ERR_ISP_UNEXIST);
    EXPECT_EQ(HI_MPI_AE_UnRegister(0, &ae), 0);

    // From here each step is first tried too early and then in its place: sensor, memory,
    // attributes, Init, Run. Neither AE nor AWB is registered any more, and Init and Run still
    // succeed.
    EXPECT_EQ(HI_MPI_ISP_MemInit(0), HI_ERR_ISP_NOT_CONFIG) << "no sensor registered";
    ASSERT_EQ(SAMPLE_COMM_ISP_Sensor_Regiter_callback(0, 1), 0);
    ISP_PUB_ATTR_S attr;
    SAMPLE_COMM_ISP_GetIspAttrBySns(SONY_IMX334_MIPI_8M_30FPS_12BIT, &attr);
    EXPECT_EQ(HI_MPI_ISP_SetPubAttr(0, &attr), HI_ERR_ISP_NOT_PERM) << "before the memory";
    ASSERT_EQ(HI_MPI_ISP_MemInit(0), 0);
    EXPECT_EQ(HI_MPI_ISP_Init(0), HI_ERR_ISP_NOT_CONFIG) << "before the attributes";
    // A copy is spoiled, so attr stays valid for the real call. 4000 exceeds the sensor width of
    // 3840.
    ISP_PUB_ATTR_S bad = attr;
    bad.stWindow.u32Width = 4000;
    EXPECT_EQ(HI_MPI_ISP_SetPubAttr(0, &bad), HI_ERR_ISP_ILLEGAL_PARAM) << "window wider than the sensor";
    ASSERT_EQ(HI_MPI_ISP_SetPubAttr(0, &attr), 0);
    EXPECT_EQ(HI_MPI_ISP_Run(0), HI_ERR_ISP_NOT_PERM) << "before Init";
    ASSERT_EQ(HI_MPI_ISP_Init(0), 0);
    EXPECT_EQ(SAMPLE_COMM_ISP_Sensor_UnRegiter_callback(0), HI_ERR_ISP_BUSY) << "the ISP still uses it";

    // HI_MPI_ISP_Run blocks until Exit, so it needs a thread of its own. The -1 shows later that
    // the 0 really came from the return of Run; it is read only after the join.
    HI_S32 run_result = -1;
    std::thread runner([&] { run_result = HI_MPI_ISP_Run(0); });
    ASSERT_TRUE(mpi_test::isp_wait_running(0, 2000));
    EXPECT_EQ(HI_MPI_ISP_Run(0), HI_ERR_ISP_BUSY);
    attr.enWDRMode = WDR_MODE_2To1_LINE;
    // The hold has to be in place before the mode changes. Otherwise the run loop could finish the
    // switch before the query and the pending state would never be seen.
    mpi_test::isp_hold_switch(0, true);
    ASSERT_EQ(HI_MPI_ISP_SetPubAttr(0, &attr), 0);
    ISP_INNER_STATE_INFO_S inner{};
    // Gives the run loop time to complete the switch in spite of the hold, so that a hold without
    // effect would be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(HI_MPI_ISP_QueryInnerStateInfo(0, &inner), 0);
    EXPECT_EQ(inner.bWDRSwitchFinish, HI_FALSE) << "a WDR switch is pending";
    EXPECT_EQ(inner.bResSwitchFinish, HI_TRUE);
    mpi_test::isp_hold_switch(0, false);
    // Polls for up to 200 x 5 ms, one second, because the run loop completes the switch on its own
    // thread.
    for (int i = 0; i < 200 && !inner.bWDRSwitchFinish; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        HI_MPI_ISP_QueryInnerStateInfo(0, &inner);
    }
    EXPECT_EQ(inner.bWDRSwitchFinish, HI_TRUE);
    ASSERT_EQ(HI_MPI_ISP_Exit(0), 0);
    runner.join();
    EXPECT_EQ(run_result, 0) << "Run returns once Exit is called";
    EXPECT_EQ(mpi_test::isp_pipe(0).stage, IspStage::kIdle);
    // The same call returned HI_ERR_ISP_BUSY before; Exit is what frees the sensor.
    EXPECT_EQ(SAMPLE_COMM_ISP_Sensor_UnRegiter_callback(0), 0);
    EXPECT_TRUE(mpi_test::isp_idle());
}

}  // namespace
