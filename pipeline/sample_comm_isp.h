// ISP control of raw input pipes: sensor and AE/AWB registration, the run
// thread per pipe, and the per-sensor-mode attribute tables.
#pragma once

#include <pthread.h>

#include "hi_isp.h"
#include "sample_comm_vi.h"

// Sensor type of each sensor id (slot) 0-7; fixed.
extern const SAMPLE_SNS_TYPE_E g_enSnsType[VI_MAX_SENSOR_NUM];
// Per pipe: the ISP run thread (0 = none) and the sensor id last registered.
extern pthread_t g_IspPid[ISP_MAX_PIPE_NUM];
extern HI_U32 g_au32IspSnsId[ISP_MAX_PIPE_NUM];

HI_S32 SAMPLE_COMM_ISP_GetIspAttrBySns(SAMPLE_SNS_TYPE_E enSnsType, ISP_PUB_ATTR_S* pstPubAttr);
ISP_SNS_OBJ_S* SAMPLE_COMM_ISP_GetSnsObj(HI_U32 u32SnsId);
HI_S32 SAMPLE_COMM_GetSnsBusType(SAMPLE_SNS_TYPE_E enSnsType);  // 0 I2C, 1 SPI

HI_S32 SAMPLE_COMM_ISP_Sensor_Regiter_callback(ISP_DEV IspDev, HI_U32 u32SnsId);
HI_S32 SAMPLE_COMM_ISP_Sensor_UnRegiter_callback(ISP_DEV IspDev);
HI_S32 SAMPLE_COMM_ISP_BindSns(ISP_DEV IspDev, HI_U32 u32SnsId, SAMPLE_SNS_TYPE_E enSnsType, HI_S8 s8SnsDev);
HI_S32 SAMPLE_COMM_ISP_Aelib_Callback(ISP_DEV IspDev);
HI_S32 SAMPLE_COMM_ISP_Aelib_UnCallback(ISP_DEV IspDev);
HI_S32 SAMPLE_COMM_ISP_Awblib_Callback(ISP_DEV IspDev);
HI_S32 SAMPLE_COMM_ISP_Awblib_UnCallback(ISP_DEV IspDev);

HI_S32 SAMPLE_COMM_ISP_Run(ISP_DEV* pIspDev);
HI_VOID* SAMPLE_COMM_ISP_Thread(HI_VOID* param);
HI_VOID SAMPLE_COMM_ISP_Stop(ISP_DEV IspDev);
HI_VOID SAMPLE_COMM_All_ISP_Stop(HI_VOID);

HI_S32 SAMPLE_COMM_VI_StartIsp(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_StopIsp(SAMPLE_VI_INFO_S* pstViInfo);
HI_S32 SAMPLE_COMM_VI_CreateIsp(SAMPLE_VI_CONFIG_S* pstViConfig);
HI_S32 SAMPLE_COMM_VI_DestroyIsp(SAMPLE_VI_CONFIG_S* pstViConfig);
