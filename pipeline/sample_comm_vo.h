// The output: window layouts and the timing table, the output device with its
// video layer and HDMI, write-back capture, and the MIPI DSI panel.
#pragma once

#include "hi_hdmi.h"
#include "hi_vo.h"
#include "sample_comm.h"
#include "sample_comm_sys.h"

// Window layouts (codes as SAMPLE_COMM_VO_StartChn takes them).
typedef enum {
    VO_MODE_1MUX = 0,
    VO_MODE_2MUX = 1,
    VO_MODE_4MUX = 2,
    VO_MODE_8MUX = 3,
    VO_MODE_9MUX = 4,
    VO_MODE_16MUX = 5,
    VO_MODE_25MUX = 6,
    VO_MODE_36MUX = 7,
    VO_MODE_49MUX = 8,
    VO_MODE_64MUX = 9,
    VO_MODE_2X4 = 10,
    VO_MODE_9_1 = 11,  // nine small windows along the bottom and right, window 9 the big one
    VO_MODE_2X2 = 12,  // four 960x540 windows, down the left column first
    VO_MODE_BUTT
} SAMPLE_VO_MODE_E;

// Stop codes of SAMPLE_COMM_VO_StopChn: how many windows, from window 0 up.
enum {
    VO_STOP_1 = 0,   // 1 window
    VO_STOP_2 = 1,   // 2 windows
    VO_STOP_4 = 2,   // 4 windows
    VO_STOP_8 = 3,   // 8 windows
    VO_STOP_10 = 4,  // 10 windows (the 9+1 plan)
};

typedef struct {
    VO_DEV VoDev;  // also the number of its video layer
    VO_INTF_TYPE_E enVoIntfType;
    VO_INTF_SYNC_E enIntfSync;
    PIC_SIZE_E enPicSize;
    HI_U32 u32BgColor;  // 0xRRGGBB
    PIXEL_FORMAT_E enPixelFormat;
    RECT_S stDispRect;   // (0, 0, 1920, 1080) stands for the timing's full picture
    SIZE_S stImageSize;  // 1920x1080 stands for the display rectangle's size
    VO_PART_MODE_E enVoPartMode;
    HI_U32 u32DisBufLen;  // 0 keeps the platform's
    DYNAMIC_RANGE_E enDstDynamicRange;
    SAMPLE_VO_MODE_E enVoMode;
} SAMPLE_VO_CONFIG_S;

typedef struct {
    VO_LAYER VoLayer;
    VO_INTF_SYNC_E enIntfSync;
    RECT_S stDispRect;
    SIZE_S stImageSize;
    PIXEL_FORMAT_E enPixelFormat;
    HI_U32 u32DisBufLen;
    DYNAMIC_RANGE_E enDstDynamicRange;
    SAMPLE_VO_MODE_E enVoMode;
} SAMPLE_VO_LAYER_CONFIG_S;

typedef struct {
    VO_WBC_SOURCE_TYPE_E enSourceType;
    HI_S32 enDynamicRange;  // DYNAMIC_RANGE_E, or -1 to keep stWbcAttr's
    HI_S32 enCompressMode;  // COMPRESS_MODE_E, or -1 to keep stWbcAttr's
    HI_S32 s32Depth;                 // negative: depth left alone; otherwise 5
    VO_WBC VoWbc;
    VO_WBC_ATTR_S stWbcAttr;
    VO_WBC_SOURCE_S stWbcSource;
} SAMPLE_VO_WBC_CONFIG_S;

// Windows and timings.
HI_S32 SAMPLE_COMM_VO_GetWH(VO_INTF_SYNC_E enIntfSync, HI_U32* pu32W, HI_U32* pu32H, HI_U32* pu32Frm);
HI_S32 SAMPLE_COMM_VO_StartChn(VO_LAYER VoLayer, SAMPLE_VO_MODE_E enMode);
HI_S32 SAMPLE_COMM_VO_StopChn(VO_LAYER VoLayer, HI_S32 s32StopCode);

// Device, layer and the whole output.
HI_S32 SAMPLE_COMM_VO_StartDev(VO_DEV VoDev, const VO_PUB_ATTR_S* pstPubAttr);
HI_S32 SAMPLE_COMM_VO_StopDev(VO_DEV VoDev);
HI_S32 SAMPLE_COMM_VO_StartLayer(VO_LAYER VoLayer, const VO_VIDEO_LAYER_ATTR_S* pstLayerAttr);
HI_S32 SAMPLE_COMM_VO_StopLayer(VO_LAYER VoLayer);
HI_S32 SAMPLE_COMM_VO_GetDefConfig(SAMPLE_VO_CONFIG_S* pstVoConfig);
HI_S32 SAMPLE_COMM_VO_GetDefLayerConfig(SAMPLE_VO_LAYER_CONFIG_S* pstVoLayerConfig);
HI_S32 SAMPLE_COMM_VO_StartVO(SAMPLE_VO_CONFIG_S* pstVoConfig);
HI_S32 SAMPLE_COMM_VO_StopVO(SAMPLE_VO_CONFIG_S* pstVoConfig);
HI_S32 SAMPLE_COMM_VO_StartLayerChn(SAMPLE_VO_LAYER_CONFIG_S* pstVoLayerConfig);
HI_S32 SAMPLE_COMM_VO_StopLayerChn(SAMPLE_VO_LAYER_CONFIG_S* pstVoLayerConfig);
HI_VOID SAMPLE_COMM_VO_Exit(void);

// HDMI.
HI_VOID SAMPLE_COMM_VO_HdmiConvertSync(VO_INTF_SYNC_E enIntfSync, HI_HDMI_VIDEO_FMT_E* penVideoFmt);
HI_S32 SAMPLE_COMM_VO_HdmiStartByDyRg(VO_INTF_SYNC_E enIntfSync, DYNAMIC_RANGE_E enDyRg);
HI_S32 SAMPLE_COMM_VO_HdmiStart(VO_INTF_SYNC_E enIntfSync);
HI_S32 SAMPLE_COMM_VO_HdmiStop(HI_VOID);

// Write-back.
HI_S32 SAMPLE_COMM_VO_GetDefWBCConfig(SAMPLE_VO_WBC_CONFIG_S* pWbcConfig);
HI_S32 SAMPLE_PRIVATE_VO_GetDefWbcAttr(VO_WBC_ATTR_S* pstWbcAttr, VO_WBC_SOURCE_S* pstWbcSource);
HI_S32 SAMPLE_COMM_VO_StartWBC(SAMPLE_VO_WBC_CONFIG_S* pWbcConfig);
HI_S32 SAMPLE_PRIVATE_VO_StartWbc(VO_WBC VoWbc, const VO_WBC_ATTR_S* pstWbcAttr,
                                  const VO_WBC_SOURCE_S* pstWbcSource);
HI_S32 SAMPLE_COMM_VO_StopWBC(SAMPLE_VO_WBC_CONFIG_S* pWbcConfig);
HI_S32 SAMPLE_PRIVATE_VO_StopWbc(VO_WBC VoWbc);

// MIPI DSI panel. The transmitter's device stays open from a successful start
// until the stop (the output's stop calls it).
HI_S32 SAMPLE_COMM_VO_StartMipiTx(VO_INTF_SYNC_E enIntfSync);
HI_VOID SAMPLE_COMM_VO_StopMipiTx(void);
HI_S32 SAMPLE_PRIVATE_VO_InitMipiTxScreen(VO_INTF_SYNC_E enIntfSync, HI_S32 fd);
HI_S32 SAMPLE_PRIVATE_VO_InitScreen1080x1920(HI_S32 fd);
HI_S32 SAMPLE_PRIVATE_VO_InitScreen720x1280(HI_S32 fd);
// The panel sequences wait through this function (microseconds); usleep
// unless replaced. Null restores usleep.
typedef void (*SAMPLE_VO_SLEEP_FN)(HI_U32 u32MicroSec);
HI_VOID SAMPLE_COMM_VO_SetSleepFn(SAMPLE_VO_SLEEP_FN pfnSleep);
