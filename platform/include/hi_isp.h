/* ISP: the image signal processor of a raw input pipe, its AE and AWB
 * libraries, and the sensor objects that drive the camera sensors. */
#ifndef HI_ISP_H
#define HI_ISP_H

#include "hi_errors.h"
#include "hi_types.h"
#include "hi_vi.h"

#define ISP_MAX_PIPE_NUM 10
#define ALG_LIB_NAME_SIZE_MAX 20

/* The platform's exposure and white-balance libraries. */
#define HI_AE_LIB_NAME "hisi_ae_lib"
#define HI_AWB_LIB_NAME "hisi_awb_lib"

typedef enum { BAYER_RGGB = 0, BAYER_GRBG = 1, BAYER_GBRG = 2, BAYER_BGGR = 3, BAYER_BUTT } ISP_BAYER_FORMAT_E;

/* Public attributes of one pipe's ISP: 40 bytes. */
typedef struct {
    RECT_S stWindow;          /* working window within the sensor picture */
    SIZE_S stSensorSize;      /* size of the sensor's output */
    HI_FLOAT f32FrameRate;
    ISP_BAYER_FORMAT_E enBayer;
    WDR_MODE_E enWDRMode;
    HI_U8 u8SensorMode;       /* sensor mode selector, passed to the sensor */
} ISP_PUB_ATTR_S;

/* Inner processing state of one pipe's ISP. The program reads only the two
 * switch flags, which turn to 1 when a WDR or resolution switch that a new
 * public attribute record started has completed. */
typedef struct {
    HI_U32 au32ProcessState[43]; /* the ISP's own working state */
    HI_BOOL bWDRSwitchFinish;  /* byte offset 172 */
    HI_BOOL bResSwitchFinish;  /* byte offset 176 */
    HI_U32 au32Reserved[3];
} ISP_INNER_STATE_INFO_S;

/* An AE or AWB library as registered with a pipe: 24 bytes. */
typedef struct {
    HI_S32 s32Id;
    HI_CHAR acName[ALG_LIB_NAME_SIZE_MAX];
} ALG_LIB_S;
typedef ALG_LIB_S ISP_ALG_LIB_S;

/* The control bus of a sensor: an I2C device number, or an SPI device and chip
 * select in the low and high four bits. */
typedef union {
    HI_S8 s8I2cDev;
    struct {
        HI_S8 bit4SspDev : 4;
        HI_S8 bit4SspCs : 4;
    } s8SspDev;
} ISP_SNS_COMMBUS_U;

typedef enum {
    ISP_SNS_NORMAL = 0,
    ISP_SNS_MIRROR = 1,
    ISP_SNS_FLIP = 2,
    ISP_SNS_MIRROR_FLIP = 3,
    ISP_SNS_BUTT
} ISP_SNS_MIRRORFLIP_TYPE_E;

/* A sensor object: the operations of one camera sensor's driver library. */
typedef struct {
    HI_S32 (*pfnRegisterCallback)(VI_PIPE ViPipe, ALG_LIB_S* pstAeLib, ALG_LIB_S* pstAwbLib);
    HI_S32 (*pfnUnRegisterCallback)(VI_PIPE ViPipe, ALG_LIB_S* pstAeLib, ALG_LIB_S* pstAwbLib);
    HI_S32 (*pfnSetBusInfo)(VI_PIPE ViPipe, ISP_SNS_COMMBUS_U unSNSBusInfo);
    HI_VOID (*pfnStandby)(VI_PIPE ViPipe);
    HI_VOID (*pfnRestart)(VI_PIPE ViPipe);
    HI_VOID (*pfnMirrorFlip)(VI_PIPE ViPipe, ISP_SNS_MIRRORFLIP_TYPE_E eSnsMirrorFlip);
    HI_S32 (*pfnWriteReg)(VI_PIPE ViPipe, HI_S32 s32Addr, HI_S32 s32Data);
    HI_S32 (*pfnReadReg)(VI_PIPE ViPipe, HI_S32 s32Addr);
    HI_S32 (*pfnInit)(VI_PIPE ViPipe);
} ISP_SNS_OBJ_S;

#define HI_ERR_ISP_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_ISP, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_ISP_NULL_PTR HI_DEF_ERR(HI_ID_ISP, HI_ERRNO_NULL_PTR)
#define HI_ERR_ISP_EXIST HI_DEF_ERR(HI_ID_ISP, HI_ERRNO_EXIST)
#define HI_ERR_ISP_UNEXIST HI_DEF_ERR(HI_ID_ISP, HI_ERRNO_UNEXIST)
#define HI_ERR_ISP_NOT_CONFIG HI_DEF_ERR(HI_ID_ISP, HI_ERRNO_NOT_CONFIG)
#define HI_ERR_ISP_NOT_PERM HI_DEF_ERR(HI_ID_ISP, HI_ERRNO_NOT_PERM)
#define HI_ERR_ISP_NOT_READY HI_DEF_ERR(HI_ID_ISP, HI_ERRNO_NOT_READY)
#define HI_ERR_ISP_BUSY HI_DEF_ERR(HI_ID_ISP, HI_ERRNO_BUSY)

#ifdef __cplusplus
static_assert(sizeof(ISP_PUB_ATTR_S) == 40, "ISP_PUB_ATTR_S is 40 bytes");
static_assert(offsetof(ISP_INNER_STATE_INFO_S, bWDRSwitchFinish) == 172, "WDR switch flag at byte 172");
static_assert(offsetof(ISP_INNER_STATE_INFO_S, bResSwitchFinish) == 176, "resolution switch flag at byte 176");
static_assert(sizeof(ALG_LIB_S) == 24, "ALG_LIB_S is 24 bytes");
static_assert(sizeof(ISP_SNS_COMMBUS_U) == 1, "the bus is one byte");
extern "C" {
#endif

HI_S32 HI_MPI_ISP_MemInit(VI_PIPE ViPipe);
HI_S32 HI_MPI_ISP_SetPubAttr(VI_PIPE ViPipe, const ISP_PUB_ATTR_S* pstPubAttr);
HI_S32 HI_MPI_ISP_GetPubAttr(VI_PIPE ViPipe, ISP_PUB_ATTR_S* pstPubAttr);
HI_S32 HI_MPI_ISP_Init(VI_PIPE ViPipe);
/* Runs the ISP's firmware loop; returns only after HI_MPI_ISP_Exit. */
HI_S32 HI_MPI_ISP_Run(VI_PIPE ViPipe);
HI_S32 HI_MPI_ISP_Exit(VI_PIPE ViPipe);
HI_S32 HI_MPI_ISP_QueryInnerStateInfo(VI_PIPE ViPipe, ISP_INNER_STATE_INFO_S* pstInnerStateInfo);

HI_S32 HI_MPI_AE_Register(VI_PIPE ViPipe, ALG_LIB_S* pstAeLib);
HI_S32 HI_MPI_AE_UnRegister(VI_PIPE ViPipe, ALG_LIB_S* pstAeLib);
HI_S32 HI_MPI_AWB_Register(VI_PIPE ViPipe, ALG_LIB_S* pstAwbLib);
HI_S32 HI_MPI_AWB_UnRegister(VI_PIPE ViPipe, ALG_LIB_S* pstAwbLib);

/* The platform's sensor objects. */
extern ISP_SNS_OBJ_S stSnsImx477Obj;
extern ISP_SNS_OBJ_S stSnsImx290Obj;
extern ISP_SNS_OBJ_S stSnsImx334Obj;
extern ISP_SNS_OBJ_S stSnsImx334SlaveObj;
extern ISP_SNS_OBJ_S stSnsImx277SlvsObj;

#ifdef __cplusplus
}
#endif

#endif
