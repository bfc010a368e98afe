// The AAC encoder operations of the AENC unit: open with the attribute and
// configuration checks, one frame per encode, close.
#include <stdlib.h>
#include <string.h>

#include "audio_aac_adp.h"
#include "audio_log.h"

namespace {

// One instance per encoder channel.
struct AacEncoder {
    // Set by AACEncoderOpen and given back in CloseAACEncoder.
    AAC_ENCODER_S* handle;
    // A copy, so the caller's attribute may go away after the open; each encode reads the sound
    // mode and AAC type from it.
    AENC_ATTR_AAC_S attr;
};

// The longest frame: 2048 samples per channel in stereo.
constexpr HI_U32 kMaxFrameSamples = 4096;

// Runs after AACInitDefaultConfig, so a field not assigned here keeps the library's default.
void fill_config(const AENC_ATTR_AAC_S& attr, AACENC_CONFIG* config) {
    const HI_S16 channels =
        (attr.enSoundMode == AUDIO_SOUND_MODE_STEREO || attr.enAACType == AAC_TYPE_EAACPLUS) ? 2 : 1;
    config->quality = 1;
    config->coderFormat = attr.enAACType;
    // The width enum counts up from 8 bits: AUDIO_BIT_WIDTH_16 is 1, and 8 << 1 gives the 16 that
    // AencAACCheckConfig requires.
    config->bitsPerSample = (HI_S16)(8 << attr.enBitWidth);
    config->sampleRate = attr.enSmpRate;
    config->bitRate = attr.enBitRate;
    config->nChannelsIn = channels;
    config->nChannelsOut = channels;
    config->bandWidth = attr.s16BandWidth;
    config->transtype = attr.enTransType;
}

}  // namespace

HI_U32 AacSamplesPerFrame(HI_S32 enAACType) {
    switch (enAACType) {
        case AAC_TYPE_AACLC: return 1024;
        case AAC_TYPE_EAAC:
        case AAC_TYPE_EAACPLUS: return 2048;
        case AAC_TYPE_AACLD:
        case AAC_TYPE_AACELD: return 512;
        default: return 0;
    }
}

// *ppEncoder is written only on success, and every failure after the calloc frees the instance, so
// the caller has nothing to close after an error.
HI_S32 OpenAACEncoder(HI_VOID* pEncoderAttr, HI_VOID** ppEncoder) {
    if (pEncoderAttr == HI_NULL || ppEncoder == HI_NULL) return HI_FAILURE;
    const AENC_ATTR_AAC_S* attr = (const AENC_ATTR_AAC_S*)pEncoderAttr;

    HI_S32 ret = AencCheckAACAttr(attr);
    if (ret != HI_SUCCESS) {
        printf("[Func]:%s [Line]:%d s32Ret:0x%x.#########\n", __FUNCTION__, __LINE__, (unsigned)ret);
        return ret;
    }
    AacEncoder* encoder = (AacEncoder*)calloc(1, sizeof(AacEncoder));
    if (encoder == HI_NULL) {
        AUDIO_PRT_INFO("no memory");
        return HI_ERR_AENC_AAC_NOMEM;
    }
    AACENC_CONFIG config;
    ret = AACInitDefaultConfig(&config);
    if (ret != HI_SUCCESS) {
        free(encoder);
        printf("[Func]:%s [Line]:%d s32Ret:0x%x.#########\n", __FUNCTION__, __LINE__, (unsigned)ret);
        return ret;
    }
    fill_config(*attr, &config);
    // The detailed reason is printed by the check itself; the caller gets the illegal parameter
    // code for each failure.
    if (AencAACCheckConfig(&config) != HI_SUCCESS) {
        free(encoder);
        printf("[Func]:%s [Line]:%d #########\n", __FUNCTION__, __LINE__);
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    ret = AACEncoderOpen(&encoder->handle, &config);
    if (ret != HI_SUCCESS) {
        free(encoder);
        printf("[Func]:%s [Line]:%d s32Ret:0x%x.#########\n", __FUNCTION__, __LINE__, (unsigned)ret);
        return ret;
    }
    encoder->attr = *attr;
    *ppEncoder = encoder;
    return HI_SUCCESS;
}

HI_S32 EncodeAACFrm(HI_VOID* pEncoder, const AUDIO_FRAME_S* pstData, HI_U8* pu8Outbuf, HI_U32* pu32OutLen) {
    if (pEncoder == HI_NULL || pstData == HI_NULL || pu8Outbuf == HI_NULL || pu32OutLen == HI_NULL) {
        return HI_FAILURE;
    }
    AacEncoder* encoder = (AacEncoder*)pEncoder;
    const bool stereo = encoder->attr.enSoundMode == AUDIO_SOUND_MODE_STEREO;
    // Only a stereo encoder insists on a matching frame. A mono encoder also accepts a stereo
    // frame and encodes its first channel.
    if (stereo && pstData->enSoundmode != AUDIO_SOUND_MODE_STEREO) {
        AUDIO_PRT_INFO("AAC encode receive a frame which not match its Soundmode");
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    // The samples are copied as 16-bit values: a frame of another width
    // would be misread, and read past its buffers.
    if (pstData->enBitwidth != AUDIO_BIT_WIDTH_16) {
        AUDIO_PRT_INFOF("AAC encode receive a frame of bitwidth %d, not 16 bits", (int)pstData->enBitwidth);
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    const HI_U32 wanted = AacSamplesPerFrame(encoder->attr.enAACType);
    if (wanted == 0) {
        AUDIO_PRT_INFO("invalid AAC coder type");
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }
    // u32Len counts the bytes of one channel, and the enum value plus one is the bytes per sample:
    // 2048 / (1 + 1) = 1024 samples, one AACLC frame. Shorter or longer frames are refused, not
    // padded or split.
    const HI_U32 samples = pstData->u32Len / ((HI_U32)pstData->enBitwidth + 1);
    if (samples != wanted) {
        printf("[Func]:%s [Line]:%d [Info]:invalid u32PtNums%u for AACType:%d\n", __FUNCTION__, __LINE__, samples,
               (int)encoder->attr.enAACType);
        return HI_ERR_AENC_AAC_ILLEGAL_PARAM;
    }

    // Large enough because samples now equals wanted, at most 2048, and stereo doubles that to
    // 4096.
    HI_S16 pcm[kMaxFrameSamples];
    const HI_S16* left = (const HI_S16*)pstData->u64VirAddr[0];
    if (stereo) {
        const HI_S16* right = (const HI_S16*)pstData->u64VirAddr[1];
        for (HI_U32 i = 0; i < samples; ++i) {
            // The frame has one buffer per channel, but the encoder takes left and right
            // alternating: left[1] goes to pcm[2] and right[1] to pcm[3].
            pcm[2 * i] = left[i];
            pcm[2 * i + 1] = right[i];
        }
    } else {
        memcpy(pcm, left, samples * sizeof(HI_S16));
    }
    // A signed local receives the length, so *pu32OutLen stays untouched when the encode fails.
    HI_S32 out_len = 0;
    const HI_S32 ret = AACEncoderFrame(encoder->handle, pcm, pu8Outbuf, &out_len);
    if (ret != HI_SUCCESS) {
        AUDIO_PRT_INFO("AAC encode failed");
        return ret;
    }
    *pu32OutLen = (HI_U32)out_len;
    return ret;
}

HI_S32 CloseAACEncoder(HI_VOID* pEncoder) {
    if (pEncoder == HI_NULL) return HI_FAILURE;
    AacEncoder* encoder = (AacEncoder*)pEncoder;
    // The library encoder is closed first, since its handle is stored in the instance freed next.
    // The caller must not use pEncoder afterwards.
    AACEncoderClose(encoder->handle);
    free(encoder);
    return HI_SUCCESS;
}
