// AAC encoding and decoding for the AENC and ADEC units: registration of the
// AAC codec under payload type 37, the operations the units call, and the
// checks of the AAC encoder attributes.
#pragma once

#include "aac_encoder.h"
#include "hi_adec.h"
#include "hi_aenc.h"

typedef enum {
    AAC_TYPE_AACLC = 0,    // 1024 samples per channel and frame
    AAC_TYPE_EAAC = 1,     // 2048
    AAC_TYPE_EAACPLUS = 2, // 2048, stereo only
    AAC_TYPE_AACLD = 3,    // 512
    AAC_TYPE_AACELD = 4,   // 512
    AAC_TYPE_BUTT
} AAC_TYPE_E;

typedef enum {
    AAC_TRANS_TYPE_ADTS = 0,
    AAC_TRANS_TYPE_LOAS = 1,
    AAC_TRANS_TYPE_LATM_MCP1 = 2,
    AAC_TRANS_TYPE_BUTT
} AAC_TRANS_TYPE_E;

// Codec attribute of an AENC channel of payload type 37.
typedef struct {
    AAC_TYPE_E enAACType;
    HI_S32 enBitRate;              // bit/s
    AUDIO_SAMPLE_RATE_E enSmpRate;
    AUDIO_BIT_WIDTH_E enBitWidth;  // only AUDIO_BIT_WIDTH_16
    AUDIO_SOUND_MODE_E enSoundMode;
    AAC_TRANS_TYPE_E enTransType;
    HI_S16 s16BandWidth;           // Hz: 0, or 1000 up to half the sample rate
} AENC_ATTR_AAC_S;

// Codec attribute of an ADEC channel of payload type 37.
typedef struct {
    AAC_TRANS_TYPE_E enTransType;
} ADEC_ATTR_AAC_S;

// Frame information handed to HI_MPI_ADEC_GetFrmInfo.
typedef struct {
    HI_S32 s32Samplerate;
    HI_S32 s32BitRate;
    HI_S32 s32Profile;
    HI_S32 s32TnsUsed;
    HI_S32 s32PnsUsed;
} AAC_FRAME_INFO_S;

#define HI_ERR_AENC_AAC_ILLEGAL_PARAM ((HI_S32)0xA0178003)
#define HI_ERR_AENC_AAC_NULL_PTR ((HI_S32)0xA0178006)
#define HI_ERR_AENC_AAC_NOMEM ((HI_S32)0xA017800C)
#define HI_ERR_ADEC_AAC_NOMEM ((HI_S32)0xA018800C)
#define HI_ERR_ADEC_AAC_DECODER_ERR ((HI_S32)0xA0188040)
#define HI_ERR_ADEC_AAC_BUF_LACK ((HI_S32)0xA0188041)

#define AAC_ENC_MAX_FRAME_LEN 1536
#define AAC_PAYLOAD_NAME "Aac"

// Registration, once per process.
HI_S32 HI_MPI_AENC_AacInit(HI_VOID);
HI_S32 HI_MPI_ADEC_AacInit(HI_VOID);

// Samples per channel in one frame of the AAC type; 0 for a type out of range.
HI_U32 AacSamplesPerFrame(HI_S32 enAACType);

// Encoder operations.
HI_S32 OpenAACEncoder(HI_VOID* pEncoderAttr, HI_VOID** ppEncoder);
HI_S32 EncodeAACFrm(HI_VOID* pEncoder, const AUDIO_FRAME_S* pstData, HI_U8* pu8Outbuf, HI_U32* pu32OutLen);
HI_S32 CloseAACEncoder(HI_VOID* pEncoder);

// Decoder operations. pu16Outbuf has room for MAX_AUDIO_POINT_NUM samples of
// each of ADEC_MAX_OUT_CHN_NUM channels; the samples come out one block per
// channel (left, then right), and *pu32OutLen is set to one channel's bytes.
HI_S32 OpenAACDecoder(HI_VOID* pDecoderAttr, HI_VOID** ppDecoder);
HI_S32 DecodeAACFrm(HI_VOID* pDecoder, HI_U8** pu8Inbuf, HI_S32* ps32LeftByte, HI_U16* pu16Outbuf,
                    HI_U32* pu32OutLen, HI_U32* pu32Chns);
HI_S32 GetAACFrmInfo(HI_VOID* pDecoder, HI_VOID* pInfo);
HI_S32 CloseAACDecoder(HI_VOID* pDecoder);
HI_S32 ResetAACDecoder(HI_VOID* pDecoder);

// Checks of the encoder open.
HI_S32 AencCheckAACAttr(const AENC_ATTR_AAC_S* pstAACAttr);
HI_S32 AencAACCheckConfig(AACENC_CONFIG* pconfig);
HI_S32 AencCheckAACLCConfig(AACENC_CONFIG* pconfig);
HI_S32 AencCheckEAACConfig(AACENC_CONFIG* pconfig);
HI_S32 AencCheckEAACPLUSConfig(AACENC_CONFIG* pconfig);
HI_S32 AencCheckAACLDConfig(AACENC_CONFIG* pconfig);
HI_S32 AencCheckAACELDConfig(AACENC_CONFIG* pconfig);
