// Registration of the AAC encoder and decoder with the AENC and ADEC units.
#include <string.h>

#include "audio_aac_adp.h"

// Each function zeroes a descriptor, fills in the AAC payload type, the name and the adapter's
// operations, and passes it to its unit, returning the unit's result unchanged. The two
// registrations do not depend on each other, and the handle is local and dropped.
HI_S32 HI_MPI_AENC_AacInit(HI_VOID) {
    AENC_ENCODER_S encoder;
    memset(&encoder, 0, sizeof encoder);
    encoder.enType = PT_AAC;
    encoder.u32MaxFrmLen = AAC_ENC_MAX_FRAME_LEN;
    // Copies at most size minus one bytes, so the zeroed last byte ends the name.
    strncpy(encoder.aszName, AAC_PAYLOAD_NAME, sizeof encoder.aszName - 1);
    encoder.pfnOpenEncoder = OpenAACEncoder;
    encoder.pfnEncodeFrm = EncodeAACFrm;
    encoder.pfnCloseEncoder = CloseAACEncoder;
    HI_S32 handle;
    return HI_MPI_AENC_RegisterEncoder(&handle, &encoder);
}

HI_S32 HI_MPI_ADEC_AacInit(HI_VOID) {
    ADEC_DECODER_S decoder;
    memset(&decoder, 0, sizeof decoder);
    decoder.enType = PT_AAC;
    strncpy(decoder.aszName, AAC_PAYLOAD_NAME, sizeof decoder.aszName - 1);
    decoder.pfnOpenDecoder = OpenAACDecoder;
    decoder.pfnDecodeFrm = DecodeAACFrm;
    decoder.pfnGetFrmInfo = GetAACFrmInfo;
    decoder.pfnCloseDecoder = CloseAACDecoder;
    decoder.pfnResetDecoder = ResetAACDecoder;
    HI_S32 handle;
    return HI_MPI_ADEC_RegisterDecoder(&handle, &decoder);
}
