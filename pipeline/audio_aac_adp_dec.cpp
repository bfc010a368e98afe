// The AAC decoder operations of the ADEC unit: open, one frame per decode,
// frame information, reset at the end of a stream, close.
#include <stdlib.h>

#include "aac_decoder.h"
#include "audio_aac_adp.h"
#include "audio_log.h"

namespace {

// One instance per decoder channel.
struct AacDecoder {
    HAACDecoder handle;
    AAC_TRANS_TYPE_E trans_type;
};

bool valid_frame_length(HI_S32 samples) {
    return samples == 1024 || samples == 2048 || samples == 512;
}

}  // namespace

HI_S32 OpenAACDecoder(HI_VOID* pDecoderAttr, HI_VOID** ppDecoder) {
    if (pDecoderAttr == HI_NULL || ppDecoder == HI_NULL) return HI_FAILURE;
    const ADEC_ATTR_AAC_S* attr = (const ADEC_ATTR_AAC_S*)pDecoderAttr;
    AacDecoder* decoder = (AacDecoder*)calloc(1, sizeof(AacDecoder));
    if (decoder == HI_NULL) {
        AUDIO_PRT_INFO("no memory");
        return HI_ERR_ADEC_AAC_NOMEM;
    }
    decoder->handle = AACInitDecoder((AACDECTransportType)attr->enTransType);
    if (decoder->handle == HI_NULL) {
        free(decoder);
        AUDIO_PRT_INFO("AACInitDecoder failed");
        return HI_ERR_ADEC_AAC_DECODER_ERR;
    }
    decoder->trans_type = attr->enTransType;
    *ppDecoder = decoder;
    return HI_SUCCESS;
}

HI_S32 DecodeAACFrm(HI_VOID* pDecoder, HI_U8** pu8Inbuf, HI_S32* ps32LeftByte, HI_U16* pu16Outbuf,
                    HI_U32* pu32OutLen, HI_U32* pu32Chns) {
    if (pDecoder == HI_NULL || pu8Inbuf == HI_NULL || ps32LeftByte == HI_NULL || pu16Outbuf == HI_NULL ||
        pu32OutLen == HI_NULL || pu32Chns == HI_NULL) {
        return HI_FAILURE;
    }
    AacDecoder* decoder = (AacDecoder*)pDecoder;
    *pu32Chns = 1;
    if (decoder->handle == HI_NULL) {
        AUDIO_PRT_INFO("aac decoder is not open");
        return HI_ERR_ADEC_AAC_DECODER_ERR;
    }
    if (AACDecodeFindSyncHeader(decoder->handle, pu8Inbuf, ps32LeftByte) < 0) {
        AUDIO_PRT_INFO("AAC decoder can't find sync header");
        return HI_ERR_ADEC_AAC_BUF_LACK;
    }
    // Decoded into a buffer of the longest frame first, so that a frame
    // larger than the caller's room never reaches it.
    HI_S16 pcm[AAC_DEC_MAX_OUTPUT_SAMPLES];
    const HI_S32 ret = AACDecodeFrame(decoder->handle, pu8Inbuf, ps32LeftByte, pcm);
    if (ret != HI_SUCCESS) {
        printf("aac decoder failed!, s32Ret:0x%x\n", (unsigned)ret);
        return ret;
    }
    AACFrameInfo info;
    AACGetLastFrameInfo(decoder->handle, &info);
    const HI_S32 channels = info.nChans == 0 ? 1 : info.nChans;
    const HI_S32 samples = info.outputSamps / channels;
    if (!valid_frame_length(samples)) {
        printf("aac decoder failed!\n");
        return HI_ERR_ADEC_AAC_DECODER_ERR;
    }
    // The output holds the longest frame of the most channels the unit takes.
    if (channels < 1 || channels > ADEC_MAX_OUT_CHN_NUM) {
        AUDIO_PRT_INFOF("aac decoder gave %d channels, at most %d are taken", channels, ADEC_MAX_OUT_CHN_NUM);
        return HI_ERR_ADEC_AAC_DECODER_ERR;
    }
    // The unit takes one block per channel: left, then right.
    for (HI_S32 ch = 0; ch < channels; ++ch) {
        for (HI_S32 i = 0; i < samples; ++i) pu16Outbuf[ch * samples + i] = (HI_U16)pcm[i * channels + ch];
    }
    *pu32OutLen = (HI_U32)samples * sizeof(HI_S16);
    *pu32Chns = (HI_U32)channels;
    return HI_SUCCESS;
}

HI_S32 GetAACFrmInfo(HI_VOID* pDecoder, HI_VOID* pInfo) {
    if (pDecoder == HI_NULL || pInfo == HI_NULL) return HI_FAILURE;
    AacDecoder* decoder = (AacDecoder*)pDecoder;
    if (decoder->handle == HI_NULL) {
        AUDIO_PRT_INFO("aac decoder is not open");
        return HI_ERR_ADEC_AAC_DECODER_ERR;
    }
    AACFrameInfo info;
    AACGetLastFrameInfo(decoder->handle, &info);
    AAC_FRAME_INFO_S* out = (AAC_FRAME_INFO_S*)pInfo;
    out->s32Samplerate = info.sampRateOut;
    out->s32BitRate = info.bitRate;
    out->s32Profile = info.profile;
    out->s32TnsUsed = info.tnsUsed;
    out->s32PnsUsed = info.pnsUsed;
    return HI_SUCCESS;
}

HI_S32 CloseAACDecoder(HI_VOID* pDecoder) {
    if (pDecoder == HI_NULL) return HI_FAILURE;
    AacDecoder* decoder = (AacDecoder*)pDecoder;
    if (decoder->handle != HI_NULL) AACFreeDecoder(decoder->handle);
    free(decoder);
    return HI_SUCCESS;
}

// The new decoder is opened before the old one is freed: when the open fails
// the channel keeps decoding with the old one.
HI_S32 ResetAACDecoder(HI_VOID* pDecoder) {
    if (pDecoder == HI_NULL) return HI_FAILURE;
    AacDecoder* decoder = (AacDecoder*)pDecoder;
    HAACDecoder fresh = AACInitDecoder((AACDECTransportType)decoder->trans_type);
    if (fresh == HI_NULL) {
        AUDIO_PRT_INFO("AACResetDecoder failed");
        return HI_ERR_ADEC_AAC_DECODER_ERR;
    }
    if (decoder->handle != HI_NULL) AACFreeDecoder(decoder->handle);
    decoder->handle = fresh;
    return HI_SUCCESS;
}
