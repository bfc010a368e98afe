/* AENC unit: audio encoder channels 0-31 and the registration of encoders
 * from outside the unit.
 *
 * Built in: G.711 A-law and mu-law, G.726, IMA ADPCM and LPCM. They code mono
 * sound: of a stereo frame they take the left channel. Every other payload
 * type needs an encoder registered with HI_MPI_AENC_RegisterEncoder. */
#ifndef HI_AENC_H
#define HI_AENC_H

#include "hi_audio.h"

#define AENC_MAX_ENCODER_NUM 20 /* registered encoders at once */
#define MAX_ENCODER_NAME_LEN 17

/* G.726 bit rates. The MEDIA_ codes pack the code words from the least
 * significant bit of each byte, the others from the most significant. */
typedef enum {
    G726_16K = 0,
    G726_24K = 1,
    G726_32K = 2,
    G726_40K = 3,
    MEDIA_G726_16K = 4,
    MEDIA_G726_24K = 5,
    MEDIA_G726_32K = 6,
    MEDIA_G726_40K = 7,
    G726_BUTT
} G726_BPS_E;

/* IMA ADPCM variants; all three code the same 4-bit samples. */
typedef enum {
    ADPCM_TYPE_DVI4 = 0,
    ADPCM_TYPE_IMA = 1,
    ADPCM_TYPE_ORG_DVI4 = 2,
    ADPCM_TYPE_BUTT
} ADPCM_TYPE_E;

typedef struct {
    HI_U32 resv;
} AENC_ATTR_G711_S;

typedef struct {
    G726_BPS_E enG726bps;
} AENC_ATTR_G726_S;

typedef struct {
    ADPCM_TYPE_E enADPCMType;
} AENC_ATTR_ADPCM_S;

typedef struct {
    HI_U32 resv;
} AENC_ATTR_LPCM_S;

/* Channel attributes. Built-in encoders take frames of exactly
 * u32PtNumPerFrm samples; u32BufSize is the depth, in packets, of the
 * channel's stream queue (2 to MAX_AUDIO_FRAME_NUM); pCodecAttr points at
 * the codec's attribute record (AENC_ATTR_*_S, or the registered encoder's). */
typedef struct {
    PAYLOAD_TYPE_E enType;
    HI_U32 u32PtNumPerFrm;
    HI_U32 u32BufSize;
    HI_VOID* pCodecAttr;
} AENC_CHN_ATTR_S;

/* An encoder from outside the unit. The unit copies the record.
 * pfnOpenEncoder gets the channel's pCodecAttr and makes an instance;
 * pfnEncodeFrm codes one frame into pu8Outbuf, which has room for
 * u32MaxFrmLen bytes (*pu32OutLen holds that room on entry and the bytes
 * written on return; more than u32MaxFrmLen is an error); pfnCloseEncoder
 * frees the instance. Each returns 0 or an error code. */
typedef struct {
    PAYLOAD_TYPE_E enType;
    HI_U32 u32MaxFrmLen;
    HI_CHAR aszName[MAX_ENCODER_NAME_LEN];
    HI_S32 (*pfnOpenEncoder)(HI_VOID* pEncoderAttr, HI_VOID** ppEncoder);
    HI_S32 (*pfnEncodeFrm)(HI_VOID* pEncoder, const AUDIO_FRAME_S* pstData, HI_U8* pu8Outbuf, HI_U32* pu32OutLen);
    HI_S32 (*pfnCloseEncoder)(HI_VOID* pEncoder);
} AENC_ENCODER_S;

#define HI_ERR_AENC_INVALID_DEVID HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_INVALID_DEVID)
#define HI_ERR_AENC_INVALID_CHNID HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_INVALID_CHNID)
#define HI_ERR_AENC_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_AENC_EXIST HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_EXIST)
#define HI_ERR_AENC_UNEXIST HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_UNEXIST)
#define HI_ERR_AENC_NULL_PTR HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_NULL_PTR)
#define HI_ERR_AENC_NOT_SUPPORT HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_NOT_SUPPORT)
#define HI_ERR_AENC_NOT_PERM HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_NOT_PERM)
#define HI_ERR_AENC_NOMEM HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_NOMEM)
#define HI_ERR_AENC_BUF_EMPTY HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_BUF_EMPTY)
#define HI_ERR_AENC_BUF_FULL HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_BUF_FULL)
#define HI_ERR_AENC_NOT_READY HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_NOT_READY)
#define HI_ERR_AENC_BUSY HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_BUSY)
/* The encoder failed, or wrote more than its registered maximum. */
#define HI_ERR_AENC_ENCODER_ERR HI_DEF_ERR(HI_ID_AENC, 0x40)

#ifdef __cplusplus
extern "C" {
#endif

/* Registers an outside encoder and hands back its handle. At most
 * AENC_MAX_ENCODER_NUM (HI_ERR_AENC_NOMEM), one per payload type: a type
 * registered already or built in is refused (HI_ERR_AENC_EXIST).
 * Registrations last for the process, across SYS exit. */
HI_S32 HI_MPI_AENC_RegisterEncoder(HI_S32* ps32Handle, const AENC_ENCODER_S* pstEncoder);
/* Refused while a channel uses the encoder (HI_ERR_AENC_BUSY). */
HI_S32 HI_MPI_AENC_UnRegisterEncoder(HI_S32 s32Handle);

HI_S32 HI_MPI_AENC_CreateChn(AENC_CHN AeChn, const AENC_CHN_ATTR_S* pstAttr);
HI_S32 HI_MPI_AENC_DestroyChn(AENC_CHN AeChn);

/* Encodes one frame into one packet of the stream queue; HI_ERR_AENC_BUF_FULL
 * when the queue is full. pstAecFrm may be null. */
HI_S32 HI_MPI_AENC_SendFrame(AENC_CHN AeChn, const AUDIO_FRAME_S* pstFrm, const AEC_FRAME_S* pstAecFrm);

/* Takes the oldest packet. s32MilliSec: 0 does not wait, -1 waits without
 * limit, else the most milliseconds to wait (HI_ERR_AENC_BUF_EMPTY when
 * nothing came). The bytes stay valid until HI_MPI_AENC_ReleaseStream. */
HI_S32 HI_MPI_AENC_GetStream(AENC_CHN AeChn, AUDIO_STREAM_S* pstStream, HI_S32 s32MilliSec);
HI_S32 HI_MPI_AENC_ReleaseStream(AENC_CHN AeChn, const AUDIO_STREAM_S* pstStream);

/* A descriptor readable while a packet waits; -1 for a channel that does not
 * exist. */
HI_S32 HI_MPI_AENC_GetFd(AENC_CHN AeChn);

#ifdef __cplusplus
}
#endif

#endif
