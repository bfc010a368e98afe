// Bindings of the audio units through the system binder.
#include "hi_sys.h"
#include "sample_comm_audio.h"

namespace {

// Builds one end of a binding. The binder identifies an end by module, device and channel
// together, so all three must be set.
MPP_CHN_S chn(MOD_ID_E mod, HI_S32 dev, HI_S32 channel) {
    MPP_CHN_S c;
    c.enModId = mod;
    c.s32DevId = dev;
    c.s32ChnId = channel;
    return c;
}

}  // namespace

// The decoder is the source and the output channel the destination. Decoder channels have no
// device of their own here, hence device 0.
HI_S32 SAMPLE_COMM_AUDIO_AoBindAdec(AUDIO_DEV AoDev, AO_CHN AoChn, ADEC_CHN AdChn) {
    const MPP_CHN_S src = chn(HI_ID_ADEC, 0, AdChn), dst = chn(HI_ID_AO, AoDev, AoChn);
    return HI_MPI_SYS_Bind(&src, &dst);
}

// Must name the same pair, in the same roles, as the bind it takes back.
HI_S32 SAMPLE_COMM_AUDIO_AoUnbindAdec(AUDIO_DEV AoDev, AO_CHN AoChn, ADEC_CHN AdChn) {
    const MPP_CHN_S src = chn(HI_ID_ADEC, 0, AdChn), dst = chn(HI_ID_AO, AoDev, AoChn);
    return HI_MPI_SYS_UnBind(&src, &dst);
}

// Once bound, captured frames reach the output inside the system, with no worker thread passing
// them on.
HI_S32 SAMPLE_COMM_AUDIO_AoBindAi(AUDIO_DEV AiDev, AI_CHN AiChn, AUDIO_DEV AoDev, AO_CHN AoChn) {
    const MPP_CHN_S src = chn(HI_ID_AI, AiDev, AiChn), dst = chn(HI_ID_AO, AoDev, AoChn);
    return HI_MPI_SYS_Bind(&src, &dst);
}

HI_S32 SAMPLE_COMM_AUDIO_AoUnbindAi(AUDIO_DEV AiDev, AI_CHN AiChn, AUDIO_DEV AoDev, AO_CHN AoChn) {
    const MPP_CHN_S src = chn(HI_ID_AI, AiDev, AiChn), dst = chn(HI_ID_AO, AoDev, AoChn);
    return HI_MPI_SYS_UnBind(&src, &dst);
}

// The encoder end uses device 0, like the decoder end above; only the input side carries a real
// device number.
HI_S32 SAMPLE_COMM_AUDIO_AencBindAi(AUDIO_DEV AiDev, AI_CHN AiChn, AENC_CHN AeChn) {
    const MPP_CHN_S src = chn(HI_ID_AI, AiDev, AiChn), dst = chn(HI_ID_AENC, 0, AeChn);
    return HI_MPI_SYS_Bind(&src, &dst);
}

HI_S32 SAMPLE_COMM_AUDIO_AencUnbindAi(AUDIO_DEV AiDev, AI_CHN AiChn, AENC_CHN AeChn) {
    const MPP_CHN_S src = chn(HI_ID_AI, AiDev, AiChn), dst = chn(HI_ID_AENC, 0, AeChn);
    return HI_MPI_SYS_UnBind(&src, &dst);
}
