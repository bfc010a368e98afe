// ISP control of raw input pipes. Per pipe: the sensor's callbacks and bus,
// the AE and AWB libraries, the ISP's memory, attributes and initialisation,
// and a thread that runs the ISP until it is stopped.
#include "sample_comm_isp.h"

#include <string.h>
#include <sys/prctl.h>

#include "sample_comm_thread.h"
#include "sample_comm_vi_entries.h"

namespace {

// Puts the picture window at 0,0 with size w by h inside a sensor area of sns_w by sns_h. The 12M
// entry below cuts 4000x3000 out of 4056x3040. Being constexpr, the attributes are ready before
// any run-time code asks for them.
constexpr ISP_PUB_ATTR_S pub_attr(HI_U32 w, HI_U32 h, HI_U32 sns_w, HI_U32 sns_h, HI_FLOAT fps,
                                  ISP_BAYER_FORMAT_E bayer, WDR_MODE_E wdr, HI_U8 mode) {
    return {{0, 0, w, h}, {sns_w, sns_h}, fps, bayer, wdr, mode};
}

constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX477_12M_30FPS =
    pub_attr(4000, 3000, 4056, 3040, 30, BAYER_RGGB, WDR_MODE_NONE, 0);
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX477_9M_50FPS = pub_attr(3000, 3000, 3000, 3000, 50, BAYER_RGGB, WDR_MODE_NONE, 0);
// Same window as the 50 fps entry; the rate and the mode number tell the two apart.
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX477_9M_60FPS =
    pub_attr(3000, 3000, 3000, 3000, 59.94f, BAYER_RGGB, WDR_MODE_NONE, 1);
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX477_8M_60FPS = pub_attr(3840, 2160, 3840, 2160, 60, BAYER_RGGB, WDR_MODE_NONE, 0);
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX477_8M_30FPS =
    pub_attr(3840, 2160, 3840, 2160, 29.97f, BAYER_RGGB, WDR_MODE_NONE, 1);
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX290_2M_30FPS = pub_attr(1920, 1080, 1920, 1080, 30, BAYER_RGGB, WDR_MODE_NONE, 0);
// The WDR mode given here holds only for direct users of the attribute: SAMPLE_COMM_VI_StartIsp
// replaces it with the mode of the input device.
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX290_MIPI_2M_30FPS_WDR3TO1_LINE =
    pub_attr(1920, 1080, 1920, 1080, 30, BAYER_RGGB, WDR_MODE_3To1_LINE, 0);
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX334_4K_30FPS = pub_attr(3840, 2160, 3840, 2160, 30, BAYER_RGGB, WDR_MODE_NONE, 0);
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX334_4K_30FPS_WDR2TO1_LINE =
    pub_attr(3840, 2160, 3840, 2160, 30, BAYER_RGGB, WDR_MODE_2To1_LINE, 0);
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX277_SLVS_8M_120FPS =
    pub_attr(3840, 2160, 3840, 2160, 120, BAYER_GBRG, WDR_MODE_NONE, 0);
// These three 8M entries share size and Bayer order, so the last argument, 0, 1 or 2, has to
// differ along with the rate.
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX277_SLVS_8M_30FPS =
    pub_attr(3840, 2160, 3840, 2160, 30, BAYER_GBRG, WDR_MODE_NONE, 1);
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX277_SLVS_8M_60FPS =
    pub_attr(3840, 2160, 3840, 2160, 60, BAYER_GBRG, WDR_MODE_NONE, 2);
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX277_SLVS_12M_30FPS =
    pub_attr(4000, 3000, 4104, 3062, 30, BAYER_GBRG, WDR_MODE_NONE, 0);
constexpr ISP_PUB_ATTR_S ISP_PUB_ATTR_IMX277_SLVS_2M_240FPS =
    pub_attr(1920, 1080, 1968, 1102, 240, BAYER_GBRG, WDR_MODE_NONE, 0);

constexpr HI_S32 kBusI2c = 0, kBusSpi = 1;

// Keeps all that depends on the sensor type in one row, so a new type needs one entry at its enum
// position.
struct SensorType {
    const ISP_PUB_ATTR_S* attr;
    ISP_SNS_OBJ_S* obj;  // for a sensor id whose slot holds this type
    HI_S32 bus;
};

// Indexed by sensor type 0-16; any other type takes the default row.
const SensorType kSensorTypes[SAMPLE_SNS_TYPE_BUTT + 1] = {
    {&ISP_PUB_ATTR_IMX477_12M_30FPS, &stSnsImx477Obj, kBusI2c},
    {&ISP_PUB_ATTR_IMX477_9M_50FPS, &stSnsImx477Obj, kBusI2c},
    {&ISP_PUB_ATTR_IMX477_9M_60FPS, &stSnsImx477Obj, kBusI2c},
    {&ISP_PUB_ATTR_IMX477_8M_60FPS, &stSnsImx477Obj, kBusI2c},
    {&ISP_PUB_ATTR_IMX477_8M_30FPS, &stSnsImx477Obj, kBusI2c},
    {&ISP_PUB_ATTR_IMX290_2M_30FPS, &stSnsImx290Obj, kBusI2c},
    {&ISP_PUB_ATTR_IMX290_MIPI_2M_30FPS_WDR3TO1_LINE, &stSnsImx290Obj, kBusI2c},
    {&ISP_PUB_ATTR_IMX334_4K_30FPS, &stSnsImx334SlaveObj, kBusI2c},
    {&ISP_PUB_ATTR_IMX334_4K_30FPS, &stSnsImx334Obj, kBusI2c},
    {&ISP_PUB_ATTR_IMX334_4K_30FPS_WDR2TO1_LINE, &stSnsImx334Obj, kBusI2c},
    {&ISP_PUB_ATTR_IMX277_SLVS_8M_120FPS, &stSnsImx277SlvsObj, kBusSpi},
    {&ISP_PUB_ATTR_IMX277_SLVS_8M_30FPS, &stSnsImx277SlvsObj, kBusSpi},
    {&ISP_PUB_ATTR_IMX277_SLVS_8M_60FPS, &stSnsImx277SlvsObj, kBusSpi},
    {&ISP_PUB_ATTR_IMX277_SLVS_12M_30FPS, &stSnsImx277SlvsObj, kBusSpi},
    {&ISP_PUB_ATTR_IMX277_SLVS_2M_240FPS, &stSnsImx277SlvsObj, kBusSpi},
    {&ISP_PUB_ATTR_IMX477_8M_30FPS, nullptr, kBusI2c},  // BT.1120: no sensor
    {&ISP_PUB_ATTR_IMX477_8M_30FPS, nullptr, kBusSpi},  // no input
};
// For values outside the table: attributes that can be used, but no sensor object, so registering
// a sensor fails for such a slot.
constexpr SensorType kDefaultType = {&ISP_PUB_ATTR_IMX477_8M_30FPS, nullptr, kBusI2c};

const SensorType& type_of(SAMPLE_SNS_TYPE_E type) {
    // The cast turns a negative value into a huge one, so one comparison covers both ends: -1
    // becomes 4294967295 and takes the default row.
    const unsigned t = static_cast<unsigned>(type);
    return t <= SAMPLE_SNS_TYPE_BUTT ? kSensorTypes[t] : kDefaultType;
}

// func and line are those of the public caller, so the message points there and not to this
// helper.
bool valid_isp_pipe(ISP_DEV pipe, const char* func, int line) {
    if (pipe >= 0 && pipe < ISP_MAX_PIPE_NUM) return true;
    vi_print_at(func, line, "invalid ISP pipe %d\n", pipe);
    return false;
}

// Register and unregister each build their record anew, and the pair is matched by id and name;
// both must therefore come from here. The pipe number as id gives each pipe its own library
// instance.
ALG_LIB_S lib_record(ISP_DEV pipe, const char* name) {
    ALG_LIB_S lib{};
    lib.s32Id = pipe;
    // At most one byte less than the field is copied into a zeroed record, so the name stays
    // terminated even if it is cut.
    strncpy(lib.acName, name, sizeof lib.acName - 1);
    return lib;
}

// The pipe the run thread of each pipe reads: stays valid after the start returns.
ISP_DEV s_IspRunPipe[ISP_MAX_PIPE_NUM];

// What a start has done on a pipe so far.
struct IspProgress {
    // Each flag is set only after its step succeeded, so release_pipe never undoes something that
    // wasn't done.
    bool sensor = false, ae = false, awb = false, mem = false;
};

// Takes a pipe's ISP down: exit, join the run thread, then the libraries and
// the sensor, as far as they were set up. Results are ignored.
void release_pipe(ISP_DEV pipe, const IspProgress& done) {
    // Must precede the join: HI_MPI_ISP_Run returns only after the exit, so joining first would
    // wait forever.
    if (done.mem) HI_MPI_ISP_Exit(pipe);
    if (g_IspPid[pipe]) {
        pthread_join(g_IspPid[pipe], nullptr);
        // Zero means that no run thread exists. Without this reset a second stop would join the
        // same thread again.
        g_IspPid[pipe] = 0;
    }
    // The libraries and the sensor go after the join, when the run thread can no longer call into
    // them, and in the reverse order of their registration.
    if (done.awb) SAMPLE_COMM_ISP_Awblib_UnCallback(pipe);
    if (done.ae) SAMPLE_COMM_ISP_Aelib_UnCallback(pipe);
    if (done.sensor) SAMPLE_COMM_ISP_Sensor_UnRegiter_callback(pipe);
}

// The sensor object of an id, printing why there is none.
ISP_SNS_OBJ_S* sensor_of(HI_U32 u32SnsId, const char* func, int line) {
    if (u32SnsId >= VI_MAX_SENSOR_NUM) {
        vi_print_at(func, line, "invalid sensor id: %d\n", u32SnsId);
        return nullptr;
    }
    // A valid id can still have no object, when its slot in g_enSnsType holds a type without a
    // sensor, such as BT.1120 input.
    ISP_SNS_OBJ_S* obj = SAMPLE_COMM_ISP_GetSnsObj(u32SnsId);
    if (!obj) vi_print_at(func, line, "sensor %d not exist!\n", u32SnsId);
    return obj;
}

// Calls a sensor's register or unregister operation (`what`) with the pipe's AE
// and AWB records; an absent operation is reported and counts as done.
HI_S32 sensor_callbacks(HI_S32 (*op)(VI_PIPE, ALG_LIB_S*, ALG_LIB_S*), ISP_DEV IspDev, const char* what,
                        const char* func, int line) {
    ALG_LIB_S stAeLib = lib_record(IspDev, HI_AE_LIB_NAME);
    ALG_LIB_S stAwbLib = lib_record(IspDev, HI_AWB_LIB_NAME);
    // Counting as success lets a start or stop go on for a sensor object that lacks this
    // operation.
    if (!op) {
        printf("[%s]-%d: %s failed with HI_NULL!", func, line, what);  // no line end of its own
        return HI_SUCCESS;
    }
    const HI_S32 s32Ret = op(IspDev, &stAeLib, &stAwbLib);
    if (s32Ret != HI_SUCCESS) vi_print_at(func, line, "%s failed with %#x!\n", what, s32Ret);
    return s32Ret;
}

}  // namespace

// Indexed by sensor id and used to find the sensor object. The attributes and the bus come from
// the type in the caller's entry instead, so for one id both must name the same sensor.
const SAMPLE_SNS_TYPE_E g_enSnsType[VI_MAX_SENSOR_NUM] = {
    BT1120_2M_30FPS_8BIT,            SONY_IMX334_MIPI_8M_30FPS_12BIT, SONY_IMX334_MIPI_8M_30FPS_12BIT,
    SONY_IMX334_MIPI_8M_30FPS_12BIT, SONY_IMX277_SLVS_8M_30FPS_12BIT, SONY_IMX277_SLVS_8M_30FPS_12BIT,
    SONY_IMX277_SLVS_8M_30FPS_12BIT, SONY_IMX277_SLVS_8M_30FPS_12BIT,
};
// Written by SAMPLE_COMM_ISP_Run, reset by release_pipe; it is also the test for whether a pipe's
// ISP is running.
pthread_t g_IspPid[ISP_MAX_PIPE_NUM];
// Remembers which sensor was registered on each pipe, as the unregister call gets only the pipe.
// Its start value 0 is a valid id too, so an entry means something only after a registration.
HI_U32 g_au32IspSnsId[ISP_MAX_PIPE_NUM];

// Hands out a copy, so the caller may change fields without touching the shared table. An unknown
// type gets the default attributes and still success.
HI_S32 SAMPLE_COMM_ISP_GetIspAttrBySns(SAMPLE_SNS_TYPE_E enSnsType, ISP_PUB_ATTR_S* pstPubAttr) {
    hi_memcpy(pstPubAttr, sizeof(ISP_PUB_ATTR_S), type_of(enSnsType).attr, sizeof(ISP_PUB_ATTR_S));
    return HI_SUCCESS;
}

ISP_SNS_OBJ_S* SAMPLE_COMM_ISP_GetSnsObj(HI_U32 u32SnsId) {
    if (u32SnsId >= VI_MAX_SENSOR_NUM) return nullptr;
    return type_of(g_enSnsType[u32SnsId]).obj;
}

HI_S32 SAMPLE_COMM_GetSnsBusType(SAMPLE_SNS_TYPE_E enSnsType) { return type_of(enSnsType).bus; }

HI_S32 SAMPLE_COMM_ISP_Sensor_Regiter_callback(ISP_DEV IspDev, HI_U32 u32SnsId) {
    if (!valid_isp_pipe(IspDev, __FUNCTION__, __LINE__)) return HI_FAILURE;
    ISP_SNS_OBJ_S* obj = sensor_of(u32SnsId, __FUNCTION__, __LINE__);
    if (!obj) return HI_FAILURE;
    // Any non-zero code leaves the function, before the sensor id is noted for the pipe.
    if (HI_S32 s32Ret = sensor_callbacks(obj->pfnRegisterCallback, IspDev, "sensor_register_callback", __FUNCTION__,
                                             __LINE__))
        return s32Ret;
    g_au32IspSnsId[IspDev] = u32SnsId;
    return HI_SUCCESS;
}

// Relies on the id stored by the registration. The entry is kept afterwards, so it does not tell
// whether a sensor is still registered.
HI_S32 SAMPLE_COMM_ISP_Sensor_UnRegiter_callback(ISP_DEV IspDev) {
    if (!valid_isp_pipe(IspDev, __FUNCTION__, __LINE__)) return HI_FAILURE;
    const HI_U32 u32SnsId = g_au32IspSnsId[IspDev];
    if (u32SnsId >= VI_MAX_SENSOR_NUM) {
        SAMPLE_PRT("%s: invalid sensor id: %d\n", __FUNCTION__, u32SnsId);
        return HI_FAILURE;
    }
    ISP_SNS_OBJ_S* obj = SAMPLE_COMM_ISP_GetSnsObj(u32SnsId);
    if (!obj) return HI_FAILURE;
    return sensor_callbacks(obj->pfnUnRegisterCallback, IspDev, "sensor_unregister_callback", __FUNCTION__, __LINE__);
}

// Tells the sensor object which bus device to use on this pipe. The object is looked up by id, the
// bus kind by enSnsType.
HI_S32 SAMPLE_COMM_ISP_BindSns(ISP_DEV IspDev, HI_U32 u32SnsId, SAMPLE_SNS_TYPE_E enSnsType, HI_S8 s8SnsDev) {
    ISP_SNS_OBJ_S* obj = sensor_of(u32SnsId, __FUNCTION__, __LINE__);
    if (!obj) return HI_FAILURE;
    ISP_SNS_COMMBUS_U uSnsBusInfo;
    if (SAMPLE_COMM_GetSnsBusType(enSnsType) == kBusI2c) {
        uSnsBusInfo.s8I2cDev = s8SnsDev;
    } else {
        // SPI device in the low four bits, chip select 0 in the high four.
        uSnsBusInfo.s8I2cDev = static_cast<HI_S8>(s8SnsDev & 0x0F);
    }
    if (!obj->pfnSetBusInfo) {
        SAMPLE_PRT("not support set sensor bus info!");
        return HI_FAILURE;
    }
    const HI_S32 s32Ret = obj->pfnSetBusInfo(IspDev, uSnsBusInfo);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("set sensor bus info failed with %#x!\n", s32Ret);
        return s32Ret;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_ISP_Aelib_Callback(ISP_DEV IspDev) {
    ALG_LIB_S stAeLib = lib_record(IspDev, HI_AE_LIB_NAME);
    SAMPLE_CHECK_RET(HI_MPI_AE_Register(IspDev, &stAeLib), "aelib register call back");
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_ISP_Aelib_UnCallback(ISP_DEV IspDev) {
    ALG_LIB_S stAeLib = lib_record(IspDev, HI_AE_LIB_NAME);
    SAMPLE_CHECK_RET(HI_MPI_AE_UnRegister(IspDev, &stAeLib), "aelib unregister call back");
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_ISP_Awblib_Callback(ISP_DEV IspDev) {
    ALG_LIB_S stAwbLib = lib_record(IspDev, HI_AWB_LIB_NAME);
    SAMPLE_CHECK_RET(HI_MPI_AWB_Register(IspDev, &stAwbLib), "awblib register call back");
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_ISP_Awblib_UnCallback(ISP_DEV IspDev) {
    ALG_LIB_S stAwbLib = lib_record(IspDev, HI_AWB_LIB_NAME);
    SAMPLE_CHECK_RET(HI_MPI_AWB_UnRegister(IspDev, &stAwbLib), "awblib unregister call back");
    return HI_SUCCESS;
}

// Body of the run thread. It reads the pipe number once, names the thread after it, such as
// ISP0_RUN, and then stays in HI_MPI_ISP_Run until the ISP is exited.
HI_VOID* SAMPLE_COMM_ISP_Thread(HI_VOID* param) {
    const ISP_DEV IspDev = *static_cast<const ISP_DEV*>(param);
    char szThreadName[20];
    snprintf(szThreadName, sizeof szThreadName, "ISP%d_RUN", IspDev);
    prctl(PR_SET_NAME, szThreadName, 0, 0, 0);
    SAMPLE_PRT("ISP Dev %d running !\n", IspDev);
    const HI_S32 s32Ret = HI_MPI_ISP_Run(IspDev);
    if (s32Ret != HI_SUCCESS) SAMPLE_PRT("HI_MPI_ISP_Run failed with %#x!\n", s32Ret);
    return nullptr;
}

HI_S32 SAMPLE_COMM_ISP_Run(ISP_DEV* pIspDev) {
    if (!pIspDev || !valid_isp_pipe(*pIspDev, __FUNCTION__, __LINE__)) return HI_FAILURE;
    const ISP_DEV IspDev = *pIspDev;
    // The thread gets the address of this static slot and not the caller's pointer, because the
    // caller's variable may be gone before the thread reads it.
    s_IspRunPipe[IspDev] = IspDev;
    pthread_t tid;
    const HI_S32 s32Ret = sample_thread_create(&tid, nullptr, SAMPLE_COMM_ISP_Thread, &s_IspRunPipe[IspDev]);
    if (s32Ret != 0) {
        SAMPLE_PRT("create isp running thread failed!, error: %d, %s\r\n", s32Ret, strerror(s32Ret));
        return s32Ret;
    }
    // Stored only after a successful creation: a failed one leaves the id undefined, and a stray
    // value here would later be joined.
    g_IspPid[IspDev] = tid;
    return HI_SUCCESS;
}

HI_VOID SAMPLE_COMM_ISP_Stop(ISP_DEV IspDev) {
    // Without a run thread there is nothing to stop, so calling this for an idle pipe or a second
    // time has no effect.
    if (!valid_isp_pipe(IspDev, __FUNCTION__, __LINE__) || !g_IspPid[IspDev]) return;
    // All four steps count as done, since start_pipe_isp starts the thread only after the other
    // steps succeeded.
    release_pipe(IspDev, {true, true, true, true});
}

HI_VOID SAMPLE_COMM_All_ISP_Stop(HI_VOID) {
    for (ISP_DEV IspDev = 0; IspDev < ISP_MAX_PIPE_NUM; ++IspDev) SAMPLE_COMM_ISP_Stop(IspDev);
}

// Undoes a failed start on a pipe: a running ISP is stopped, otherwise what
// the start registered and initialised is released. Always -1.
static HI_S32 undo_start(ISP_DEV IspDev, const IspProgress& done) {
    // Starting the thread is the last step and stores an id only on success, so a thread found
    // here was running before this start began.
    if (g_IspPid[IspDev]) {
        SAMPLE_COMM_ISP_Stop(IspDev);
    } else {
        release_pipe(IspDev, done);
    }
    return HI_FAILURE;
}

// Starts the ISP of the entry's pipe element; on a failure undoes what it did.
static HI_S32 start_pipe_isp(const SAMPLE_VI_INFO_S& e, HI_S32 element, ISP_PUB_ATTR_S* attr) {
    // Runs the steps in the order the ISP needs: sensor and libraries registered, memory,
    // attributes, initialisation, then the thread. After each step its flag is set, so undo_start
    // knows how far the start came.
    ISP_DEV IspDev = e.stPipeInfo.aPipe[element];
    const HI_U32 u32SnsId = static_cast<HI_U32>(e.stSnsInfo.s32SnsId);
    IspProgress done;
    if (SAMPLE_COMM_ISP_Sensor_Regiter_callback(IspDev, u32SnsId) != HI_SUCCESS) {
        SAMPLE_PRT("register sensor %d to ISP %d failed\n", u32SnsId, IspDev);
        return undo_start(IspDev, done);
    }
    done.sensor = true;
    const SAMPLE_SNAP_INFO_S& snap = e.stSnapInfo;
    // The snapshot pipe of a two-pipe setup gets -1 in place of a bus number. With bus 2 and
    // snapshot pipe 1, pipe 0 is bound to bus 2 and pipe 1 to -1, so only one of the pipes gets
    // the sensor's real bus.
    const HI_S8 bus = snap.bSnapTwoPipes && snap.SnapPipeId == IspDev ? HI_S8(-1) : HI_S8(e.stSnsInfo.s32BusId);
    if (SAMPLE_COMM_ISP_BindSns(IspDev, u32SnsId, e.stSnsInfo.enSnsType, bus) != HI_SUCCESS) {
        SAMPLE_PRT("register sensor %d bus id %d failed\n", u32SnsId, e.stSnsInfo.s32BusId);
        // BindSns has no flag of its own: unregistering the sensor is all there is to undo.
        return undo_start(IspDev, done);
    }
    if (SAMPLE_COMM_ISP_Aelib_Callback(IspDev) != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_ISP_Aelib_Callback failed");
        return undo_start(IspDev, done);
    }
    done.ae = true;
    if (SAMPLE_COMM_ISP_Awblib_Callback(IspDev) != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_ISP_Awblib_Callback failed");
        return undo_start(IspDev, done);
    }
    done.awb = true;
    HI_S32 s32Ret = HI_MPI_ISP_MemInit(IspDev);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("Init Ext memory failed with %#x!\n", s32Ret);
        return undo_start(IspDev, done);
    }
    done.mem = true;
    // Belongs between MemInit and Init: it needs the ISP's memory, and Init works with these
    // values.
    s32Ret = HI_MPI_ISP_SetPubAttr(IspDev, attr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SetPubAttr failed with %#x!\n", s32Ret);
        return undo_start(IspDev, done);
    }
    s32Ret = HI_MPI_ISP_Init(IspDev);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("ISP Init failed with %#x!\n", s32Ret);
        return undo_start(IspDev, done);
    }
    s32Ret = SAMPLE_COMM_ISP_Run(&IspDev);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("ISP Run failed with %#x!\n", s32Ret);
        // The ISP is initialised but has no thread, so release_pipe exits it and skips the join.
        return undo_start(IspDev, done);
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_StartIsp(SAMPLE_VI_INFO_S* pstViInfo) {
    for (HI_S32 i = 0; i < WDR_MAX_PIPE_NUM; ++i) {
        // Unused elements of the pipe array are passed over; they don't end the loop.
        if (!vi_is_pipe(pstViInfo->stPipeInfo.aPipe[i])) continue;
        ISP_PUB_ATTR_S stPubAttr;
        SAMPLE_COMM_ISP_GetIspAttrBySns(pstViInfo->stSnsInfo.enSnsType, &stPubAttr);
        // The device setting wins over the table, so one sensor type can be run with the WDR mode
        // chosen in the configuration.
        stPubAttr.enWDRMode = pstViInfo->stDevInfo.enWDRMode;
        if (!vi_pipe_carries_chn(*pstViInfo, i)) continue;
        // The failed pipe has been undone already, while pipes of this entry started before it
        // keep running until they are stopped.
        if (start_pipe_isp(*pstViInfo, i, &stPubAttr) != HI_SUCCESS) return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_StopIsp(SAMPLE_VI_INFO_S* pstViInfo) {
    for (HI_S32 i = 0; i < WDR_MAX_PIPE_NUM; ++i) {
        const VI_PIPE ViPipe = pstViInfo->stPipeInfo.aPipe[i];
        // The same two tests as in the start, so just the pipes that could have been started are
        // stopped. A pipe whose start failed has no thread and is ignored by the stop.
        if (vi_is_pipe(ViPipe) && vi_pipe_carries_chn(*pstViInfo, i)) SAMPLE_COMM_ISP_Stop(ViPipe);
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_CreateIsp(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    for (HI_S32 i = 0; i < pstViConfig->s32WorkingViNum; ++i) {
        // Ends at the first entry that fails and leaves earlier entries running;
        // SAMPLE_COMM_VI_DestroyIsp can take them down, as it passes over idle pipes.
        if (SAMPLE_COMM_VI_StartIsp(&vi_working_entry(pstViConfig, i)) != HI_SUCCESS) {
            SAMPLE_PRT("SAMPLE_COMM_VI_StartIsp failed !");
            return HI_FAILURE;
        }
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_DestroyIsp(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    // Needs the same configuration as the creation, because the pipes to stop are read from it and
    // not from a list of started ones.
    for (HI_S32 i = 0; i < pstViConfig->s32WorkingViNum; ++i) SAMPLE_COMM_VI_StopIsp(&vi_working_entry(pstViConfig, i));
    return HI_SUCCESS;
}
