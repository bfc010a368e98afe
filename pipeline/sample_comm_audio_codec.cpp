// Creation and destruction of audio encoder and decoder channels, with the
// codec attribute of each payload type.
#include "audio_aac_adp.h"
#include "sample_comm_audio.h"

namespace {

// AAC settings of the channels this module creates.
const AAC_TYPE_E gs_enAacType = AAC_TYPE_AACLC;
// Used by the encoder only; adec_codec_attr passes no bit rate on.
const HI_S32 gs_enAacBps = 128000;
// Shared by the encoder and the decoder attribute: a decoder channel can follow an encoder channel
// only when both use the same transport format.
const AAC_TRANS_TYPE_E gs_enAacTransType = AAC_TRANS_TYPE_ADTS;

// Room for the codec attribute of any payload type.
union CodecAttr {
    // Members overlap, so only the one that belongs to the payload type may be filled and read.
    AENC_ATTR_G711_S g711;
    AENC_ATTR_G726_S g726;
    AENC_ATTR_ADPCM_S adpcm;
    AENC_ATTR_LPCM_S lpcm;
    AENC_ATTR_AAC_S aac_enc;
    ADEC_ATTR_G711_S dec_g711;
    ADEC_ATTR_G726_S dec_g726;
    ADEC_ATTR_ADPCM_S dec_adpcm;
    ADEC_ATTR_LPCM_S dec_lpcm;
    ADEC_ATTR_AAC_S aac_dec;
};

// Fills the encoder's codec attribute; false for an unlisted payload type.
bool aenc_codec_attr(PAYLOAD_TYPE_E type, const AIO_ATTR_S& aio, CodecAttr* attr) {
    // The cases must stay in step with adec_codec_attr, so that a stream encoded here can be
    // decoded here: both use 40K for G.726 and DVI4 for ADPCM.
    switch (type) {
        case PT_G711A:
        case PT_G711U: attr->g711 = AENC_ATTR_G711_S{}; return true;
        case PT_G726: attr->g726.enG726bps = MEDIA_G726_40K; return true;
        case PT_LPCM: attr->lpcm = AENC_ATTR_LPCM_S{}; return true;
        case PT_ADPCMA: attr->adpcm.enADPCMType = ADPCM_TYPE_DVI4; return true;
        case PT_AAC:
            attr->aac_enc.enAACType = gs_enAacType;
            attr->aac_enc.enBitRate = gs_enAacBps;
            // Rate and sound mode follow the audio device, so the encoder is told what the
            // captured frames really hold.
            attr->aac_enc.enSmpRate = aio.enSamplerate;
            attr->aac_enc.enBitWidth = AUDIO_BIT_WIDTH_16;
            attr->aac_enc.enSoundMode = aio.enSoundmode;
            attr->aac_enc.enTransType = gs_enAacTransType;
            attr->aac_enc.s16BandWidth = 0;
            return true;
        default: return false;
    }
}

// Fills the decoder's codec attribute and input mode; false for an unlisted
// payload type.
bool adec_codec_attr(PAYLOAD_TYPE_E type, CodecAttr* attr, ADEC_MODE_E* mode) {
    *mode = ADEC_MODE_STREAM;
    // The stream mode set above is the default, in which the decoder finds the frame borders
    // itself; a case changes it only where that can't work.
    switch (type) {
        case PT_G711A:
        case PT_G711U: attr->dec_g711 = ADEC_ATTR_G711_S{}; return true;
        case PT_G726: attr->dec_g726.enG726bps = MEDIA_G726_40K; return true;
        case PT_LPCM:
            // Raw samples carry no frame header to search for, so each send has to be one whole
            // packet.
            attr->dec_lpcm = ADEC_ATTR_LPCM_S{};
            *mode = ADEC_MODE_PACK;
            return true;
        case PT_ADPCMA: attr->dec_adpcm.enADPCMType = ADPCM_TYPE_DVI4; return true;
        case PT_AAC: attr->aac_dec.enTransType = gs_enAacTransType; return true;
        default: return false;
    }
}

}  // namespace

// Creates channels 0 to s32AencChnCnt - 1 with one shared attribute. An unlisted payload type is
// refused before any channel exists; a failed creation returns at once and leaves the lower
// channels in place.
HI_S32 SAMPLE_COMM_AUDIO_StartAenc(HI_S32 s32AencChnCnt, const AIO_ATTR_S* pstAioAttr, PAYLOAD_TYPE_E enType) {
    CodecAttr codec = {};
    if (!aenc_codec_attr(enType, *pstAioAttr, &codec)) {
        printf("%s: invalid aenc payload type:%d\n", __FUNCTION__, (int)enType);
        return HI_FAILURE;
    }
    AENC_CHN_ATTR_S attr;
    attr.enType = enType;
    // The encoder's frame length must equal that of the input frames it will be sent, so it is
    // taken from the same device attribute.
    attr.u32PtNumPerFrm = pstAioAttr->u32PtNumPerFrm;
    attr.u32BufSize = 30;
    // Points to a local, which stays alive through all the create calls below.
    attr.pCodecAttr = &codec;
    for (HI_S32 chn = 0; chn < s32AencChnCnt; ++chn) {
        const HI_S32 ret = HI_MPI_AENC_CreateChn(chn, &attr);
        if (ret != HI_SUCCESS) {
            printf("%s: HI_MPI_AENC_CreateChn(%d) failed with %#x!\n", __FUNCTION__, chn, (unsigned)ret);
            return ret;
        }
    }
    return HI_SUCCESS;
}

// Takes the count given to the start. The first channel that can't be destroyed ends the loop, and
// the later ones are not tried.
HI_S32 SAMPLE_COMM_AUDIO_StopAenc(HI_S32 s32AencChnCnt) {
    for (HI_S32 chn = 0; chn < s32AencChnCnt; ++chn) {
        const HI_S32 ret = HI_MPI_AENC_DestroyChn(chn);
        if (ret != HI_SUCCESS) {
            printf("%s: HI_MPI_AENC_DestroyChn(%d) failed with %#x!\n", __FUNCTION__, chn, (unsigned)ret);
            return ret;
        }
    }
    return HI_SUCCESS;
}

// Creates the single channel named by the caller, unlike the encoder start with its count.
HI_S32 SAMPLE_COMM_AUDIO_StartAdec(ADEC_CHN AdChn, PAYLOAD_TYPE_E enType) {
    CodecAttr codec = {};
    ADEC_CHN_ATTR_S attr;
    // Fills the codec attribute and the input mode together, because the mode follows from the
    // payload type.
    if (!adec_codec_attr(enType, &codec, &attr.enMode)) {
        printf("%s: invalid aenc payload type:%d\n", __FUNCTION__, (int)enType);
        return HI_FAILURE;
    }
    attr.enType = enType;
    attr.u32BufSize = 20;
    attr.pCodecAttr = &codec;
    const HI_S32 ret = HI_MPI_ADEC_CreateChn(AdChn, &attr);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_ADEC_CreateChn(%d) failed with %#x!\n", __FUNCTION__, AdChn, (unsigned)ret);
        return ret;
    }
    return HI_SUCCESS;
}

// A worker still sending to this channel should be ended first, as its next send would fail.
HI_S32 SAMPLE_COMM_AUDIO_StopAdec(ADEC_CHN AdChn) {
    const HI_S32 ret = HI_MPI_ADEC_DestroyChn(AdChn);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_ADEC_DestroyChn(%d) failed with %#x!\n", __FUNCTION__, AdChn, (unsigned)ret);
        return ret;
    }
    return HI_SUCCESS;
}
