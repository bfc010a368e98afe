// The local video input: the input configuration, the per-kind tables, the
// receiver, the VI device, pipes and channels, the input mode switch and raw
// capture.
#pragma once

#include <pthread.h>

#include <atomic>

#include "hi_vi.h"
#include "sample_comm.h"
#include "sample_comm_sys.h"
#include "sample_comm_vi_mipi.h"

// Input kinds.
typedef enum {
    SONY_IMX477_MIPI_12M_30FPS_12BIT = 0,
    SONY_IMX477_MIPI_9M_50FPS_10BIT = 1,
    SONY_IMX477_MIPI_9M_60FPS_10BIT = 2,
    SONY_IMX477_MIPI_8M_60FPS_10BIT = 3,
    SONY_IMX477_MIPI_8M_30FPS_12BIT = 4,
    SONY_IMX290_MIPI_2M_30FPS_12BIT = 5,
    SONY_IMX290_MIPI_2M_30FPS_12BIT_WDR3TO1 = 6,
    SONY_IMX334_SLAVE_MIPI_8M_30FPS_12BIT = 7,
    SONY_IMX334_MIPI_8M_30FPS_12BIT = 8,
    SONY_IMX334_MIPI_8M_30FPS_12BIT_WDR2TO1 = 9,
    SONY_IMX277_SLVS_8M_120FPS_10BIT = 10,
    SONY_IMX277_SLVS_8M_30FPS_12BIT = 11,
    SONY_IMX277_SLVS_8M_60FPS_12BIT = 12,
    SONY_IMX277_SLVS_12M_30FPS_12BIT = 13,
    SONY_IMX277_SLVS_2M_240FPS_12BIT = 14,
    BT1120_2M_30FPS_8BIT = 15,  // the board's local BT.1120 input; no ISP
    SAMPLE_SNS_TYPE_BUTT = 16,  // no input
} SAMPLE_SNS_TYPE_E;

#define VI_MAX_SENSOR_NUM 8   // input entries, one per sensor slot
#define WDR_MAX_PIPE_NUM 4    // pipes of one input

typedef struct {
    // Selects the table entries from which the device, pipe and channel attributes are filled.
    SAMPLE_SNS_TYPE_E enSnsType;
    HI_S32 s32SnsId;
    HI_S32 s32BusId;
    HI_S32 MipiDev;  // combo device of the receiver
} SAMPLE_SENSOR_INFO_S;

typedef struct {
    VI_DEV ViDev;
    // Replaces the WDR mode from the kind's table when the device is started, so it must be set
    // for every input.
    WDR_MODE_E enWDRMode;
} SAMPLE_DEV_INFO_S;

typedef struct {
    // Unused elements need a value such as -1. Zeroing the array is not enough, because 0 is a
    // valid pipe and would be bound and started four times over. The first element must be a pipe,
    // or SAMPLE_COMM_VI_SetParam refuses the whole configuration.
    VI_PIPE aPipe[WDR_MAX_PIPE_NUM];  // an element outside 0-9 is no pipe
    // Besides being the VI-VPSS mode of the first pipe, it decides whether the device runs at
    // double data rate and whether the channels of the input are enabled at all.
    VI_VPSS_MODE_E enMastPipeMode;
} SAMPLE_PIPE_INFO_S;

typedef struct {
    // The same channel number is used on each pipe of the input that carries a channel.
    VI_CHN ViChn;
    // This field and the three after it replace the table's values when the channel attributes are
    // set, so none of them may be left unset.
    PIXEL_FORMAT_E enPixelFormat;
    DYNAMIC_RANGE_E enDynamicRange;
    VIDEO_FORMAT_E enVideoFormat;
    COMPRESS_MODE_E enCompressMode;
} SAMPLE_CHN_INFO_S;

typedef struct {
    HI_BOOL bSnapOn;
    // Has an effect only together with bSnapOn.
    HI_BOOL bSnapTwoPipes;
    HI_S32 SnapSpare0;
    // Names the pipe that the input start creates without starting. It must also stand in aPipe,
    // since only the pipes listed there are bound and created.
    VI_PIPE SnapPipeId;
    HI_S32 SnapSpare1;
    // Applied to element 1 of aPipe, and only when both snap flags are set.
    VI_VPSS_MODE_E enSnapVpssMode;
} SAMPLE_SNAP_INFO_S;

// One input.
typedef struct {
    SAMPLE_SENSOR_INFO_S stSnsInfo;
    SAMPLE_DEV_INFO_S stDevInfo;
    SAMPLE_PIPE_INFO_S stPipeInfo;
    SAMPLE_CHN_INFO_S stChnInfo;
    SAMPLE_SNAP_INFO_S stSnapInfo;
} SAMPLE_VI_INFO_S;

// The input configuration: eight entries and the list of the working ones.
typedef struct {
    SAMPLE_VI_INFO_S astViInfo[VI_MAX_SENSOR_NUM];
    // Inputs are created and destroyed in the order of this list, not in the order of astViInfo.
    HI_S32 as32WorkingViId[VI_MAX_SENSOR_NUM];
    // Counts the leading elements of as32WorkingViId in use; with 0 the loops over the inputs do
    // nothing and report success.
    HI_S32 s32WorkingViNum;
} SAMPLE_VI_CONFIG_S;

// The five parts add up to 4 + 2 + 5 + 5 + 6 = 22 words, that is 88 bytes. A new field or a wider
// type stops the build here.
static_assert(sizeof(SAMPLE_VI_INFO_S) == 22 * 4, "an input entry is 22 words");

// ---- bounded memory functions ----------------------------------------------
int hi_memset(void* dest, size_t destMax, int c, size_t count);
int hi_memcpy(void* dest, size_t destMax, const void* src, size_t count);

// ---- receiver ("/dev/hi_mipi") ------------------------------------------------
HI_S32 SAMPLE_COMM_VI_GetSnsInputMode(SAMPLE_SNS_TYPE_E enSnsType);
HI_BOOL IsSensorInput(SAMPLE_SNS_TYPE_E enSnsType);
// Copies the kind's record for the combo device; a kind without a record for
// that device is reported and leaves the record as it was. Always 0.
HI_S32 SAMPLE_COMM_VI_GetComboAttrBySns(SAMPLE_SNS_TYPE_E enSnsType, combo_dev_t MipiDev,
                                        combo_dev_attr_t* pstComboAttr);
HI_S32 SAMPLE_COMM_VI_SetMipiHsMode(HI_S32 s32HsMode);
HI_S32 SAMPLE_COMM_VI_ResetSns(HI_S32 s32SnsId);
HI_S32 SAMPLE_COMM_VI_EnableMipiClock(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_DisableMipiClock(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_ResetMipi(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_UnresetMipi(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_ClearMipi(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_SetMipiAttr(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_EnableSensorClock(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_DisableSensorClock(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_ResetSensor(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_UnresetSensor(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_StartMIPI(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_StopMIPI(SAMPLE_VI_CONFIG_S* pstViConfig);

// ---- per-kind tables -------------------------------------------------------------
HI_VOID SAMPLE_COMM_VI_GetSensorInfo(SAMPLE_VI_CONFIG_S* pstViConfig);
combo_dev_t SAMPLE_COMM_VI_GetComboDevBySensor(SAMPLE_SNS_TYPE_E enMode, HI_S32 s32SnsIdx);
HI_S32 SAMPLE_COMM_VI_GetSizeBySensor(SAMPLE_SNS_TYPE_E enMode, PIC_SIZE_E* penSize);
HI_S32 SAMPLE_COMM_VI_GetFrameRateBySensor(SAMPLE_SNS_TYPE_E enMode, HI_U32* pu32FrameRate);
HI_S32 SAMPLE_COMM_VI_GetWDRModeBySensor(SAMPLE_SNS_TYPE_E enMode, WDR_MODE_E* penWDRMode);
HI_S32 SAMPLE_COMM_VI_GetPipeBySensor(SAMPLE_SNS_TYPE_E enMode, SAMPLE_PIPE_INFO_S* pstPipeInfo);
HI_S32 SAMPLE_COMM_VI_GetDevAttrBySns(SAMPLE_SNS_TYPE_E enSnsType, VI_DEV_ATTR_S* pstViDevAttr);
HI_S32 SAMPLE_COMM_VI_GetPipeAttrBySns(SAMPLE_SNS_TYPE_E enSnsType, VI_PIPE_ATTR_S* pstPipeAttr);
HI_S32 SAMPLE_COMM_VI_GetChnAttrBySns(SAMPLE_SNS_TYPE_E enSnsType, VI_CHN_ATTR_S* pstChnAttr);

// ---- device, pipes and channels ----------------------------------------------------
HI_S32 SAMPLE_COMM_VI_SetParam(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_StartDev(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_StopDev(SAMPLE_VI_INFO_S* pstViInfo);
// Makes one driver call with all valid pipes of the input, and has to come before those pipes are
// created.
HI_S32 SAMPLE_COMM_VI_BindPipeDev(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_StartSingleViPipe(VI_PIPE ViPipe, VI_PIPE_ATTR_S* pstPipeAttr);
// Tries both the stop and the destroy, and returns a failure if either of them failed.
HI_S32 SAMPLE_COMM_VI_StopSingleViPipe(VI_PIPE ViPipe);
HI_S32 SAMPLE_COMM_VI_StartViPipe(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_StopViPipe(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_StartViChn(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_StopViChn(SAMPLE_VI_INFO_S* pstViInfo);
// After a failure the input is already taken down, so the caller need not destroy it.
HI_S32 SAMPLE_COMM_VI_CreateSingleVi(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_DestroySingleVi(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_CreateVi(SAMPLE_VI_CONFIG_S* pstViConfig);
// Driver failures while taking inputs down are printed but not returned, so success does not prove
// that every call worked.
HI_S32 SAMPLE_COMM_VI_DestroyVi(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_StartVi(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_StopVi(SAMPLE_VI_CONFIG_S* pstViConfig);

// ---- input mode switch -------------------------------------------------------------
HI_S32 SAMPLE_COMM_VI_SwitchMode_StopVI(SAMPLE_VI_CONFIG_S* pstViConfigSrc);
HI_S32 SAMPLE_COMM_VI_SwitchMode(SAMPLE_VI_CONFIG_S* pstViConfigDes);
HI_S32 SAMPLE_COMM_ModeSwitch_VI_CreateVi(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_ModeSwitch_VI_CreateSingleVi(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_ModeSwitch_StartViPipe(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_ModeSwitchCreateSingleViPipe(VI_PIPE ViPipe, VI_PIPE_ATTR_S* pstPipeAttr);
HI_S32 SAMPLE_COMM_VI_ModeSwitch_StartViChn(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_SwitchISPMode(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_ModeSwitch_VI_StartPipe_Chn(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_StartPipe_Chn(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_ModeSwitch_EnableViPipe(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_ModeSwitch_EnableSingleViPipe(VI_PIPE ViPipe, VI_PIPE_ATTR_S* pstPipeAttr);
HI_S32 SAMPLE_COMM_VI_DestroySinglePipe_Chn(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_ExitMpp(HI_S32 s32Ret);

// ---- raw capture --------------------------------------------------------------------
#define VI_DUMP_NAME_LEN 128

// The capture in progress; one at a time.
typedef struct {
    // Written by the start before the thread exists and only read by the thread, as are the count
    // and the name, so these three need no atomics.
    VI_PIPE ViPipe;
    // A value below 1 starts a thread that ends at once without opening a file.
    HI_S32 s32Cnt;                   // frames to append
    // Tested before each frame. Clearing it does not interrupt a wait for a frame or a save in
    // progress, and the thread does not clear it when it ends.
    std::atomic<HI_S32> bDump;       // 1 while the capture may go on
    // Holds a prefix of at most 127 characters and its terminator.
    HI_CHAR aszName[VI_DUMP_NAME_LEN];
    pthread_t ThreadId;
    // Touched only by the start and stop calls and not atomic, so those two must not run at the
    // same time.
    HI_BOOL bThreadValid;            // ThreadId names a thread not yet joined
    // Lets the next start tell a capture that ended by itself from one still running, without
    // waiting in a join.
    std::atomic<HI_BOOL> bThreadDone;  // that thread has ended
} SAMPLE_VI_DUMP_THREAD_INFO_S;

extern SAMPLE_VI_DUMP_THREAD_INFO_S g_stViDumpRawThreadInfo;

// Returns EINVAL for a null or refused prefix, EBUSY while a capture runs, or the error of the
// thread creation. Success means only that the thread was created; later failures are just
// printed.
HI_S32 SAMPLE_COMM_VI_StartDumpRawThread(VI_PIPE ViPipe, HI_S32 s32Cnt, const HI_CHAR* pzsName);
// Waits until the thread has ended. With no thread to collect it only clears the run flag and
// succeeds.
HI_S32 SAMPLE_COMM_VI_StopDumpRawThread(HI_VOID);
// The argument must be a SAMPLE_VI_DUMP_THREAD_INFO_S that outlives the thread.
HI_VOID* SAMPLE_COMM_VI_DumpRaw(HI_VOID* arg);
// u32Nbit must match the pixel format of the frame, or nothing is written and the call fails. The
// file stays open and belongs to the caller.
HI_S32 SAMPLE_COMM_VI_SaveRaw(VIDEO_FRAME_S* pVBuf, HI_U32 u32Nbit, FILE* pfd);
HI_S32 SAMPLE_COMM_VI_SaveCompressedRaw(VIDEO_FRAME_S* pVBuf, HI_U32 u32Nbit, FILE* pfd);
HI_S32 SAMPLE_COMM_VI_SaveUncompressRaw(VIDEO_FRAME_S* pVBuf, HI_U32 u32Nbit, FILE* pfd);
HI_S32 SAMPLE_COMM_VI_SaveCompressParam(const VI_CMP_PARAM_S* pstCmpParam, FILE* pfd);
// Returns the number of samples written, which is u32DataNum rounded down to whole groups, or
// HI_FAILURE for a width other than 10, 12 or 14. The output needs room for that many 16-bit
// samples.
HI_S32 SAMPLE_COMM_VI_ConvertBitPixel(const HI_U8* pu8Data, HI_U32 u32DataNum, HI_U32 u32BitWidth,
                                      HI_U16* pu16OutData);
// Returns 0 for a format that is not in the table, a width that the reverse lookup and the save
// functions refuse.
HI_U32 SAMPLE_COMM_VI_PixelFormat2BitWidth(PIXEL_FORMAT_E enPixelFormat);
HI_S32 SAMPLE_COMM_VI_BitWidth2PixelFormat(HI_U32 u32Nbit, PIXEL_FORMAT_E* penPixelFormat);
const HI_CHAR* SAMPLE_COMM_VI_CompressMode2String(COMPRESS_MODE_E enCompressMode);
