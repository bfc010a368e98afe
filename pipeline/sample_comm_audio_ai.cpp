// Start and stop of an audio input device with its channels, resampling and
// voice-quality enhancement.
#include "audio_log.h"
#include "sample_comm_audio.h"

namespace {

// Applies the VQE settings of one channel; -1 for an unknown kind. Kind 0
// sets nothing.
HI_S32 set_vqe(AUDIO_DEV dev, AI_CHN chn, const HI_VOID* attr, HI_U32 type) {
    // The real type of attr depends on the kind, and the casts can't check it: the record kind
    // needs an AI_RECORDVQE_CONFIG_S behind the pointer, the talk kind an AI_TALKVQE_CONFIG_S.
    switch (type) {
        case SAMPLE_AUDIO_VQE_NONE: return HI_SUCCESS;
        case SAMPLE_AUDIO_VQE_RECORD:
            return HI_MPI_AI_SetRecordVqeAttr(dev, chn, (const AI_RECORDVQE_CONFIG_S*)attr);
        case SAMPLE_AUDIO_VQE_TALK:
            return HI_MPI_AI_SetTalkVqeAttr(dev, chn, 1, 0, (const AI_TALKVQE_CONFIG_S*)attr);
        default: return HI_FAILURE;
    }
}

}  // namespace

// Sets the device up first, then each channel with its optional resampler and VQE. The first call
// that fails ends the start: its SDK code is printed and returned, and nothing enabled before it
// is undone here.
HI_S32 SAMPLE_COMM_AUDIO_StartAi(AUDIO_DEV AiDevId, HI_S32 s32AiChnCnt, const AIO_ATTR_S* pstAioAttr,
                                 AUDIO_SAMPLE_RATE_E enOutSampleRate, HI_BOOL bResampleEn, const HI_VOID* pstAiVqeAttr,
                                 HI_U32 u32AiVqeType) {
    // The public attributes have to be in place before the device is enabled.
    HI_S32 ret = HI_MPI_AI_SetPubAttr(AiDevId, pstAioAttr);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_AI_SetPubAttr(%d) failed with %#x\n", __FUNCTION__, AiDevId, (unsigned)ret);
        return ret;
    }
    ret = HI_MPI_AI_Enable(AiDevId);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_AI_Enable(%d) failed with %#x\n", __FUNCTION__, AiDevId, (unsigned)ret);
        return ret;
    }
    // A stereo device pairs its slots: half as many channels.
    const HI_S32 passes = s32AiChnCnt >> pstAioAttr->enSoundmode;
    // With the mono mode 0 a count of 2 gives 2 >> 0 = 2 passes; with the stereo mode 1 it gives 2
    // >> 1 = 1. A count of 0 leaves just the device enabled.
    for (HI_S32 i = 0; i < passes; ++i) {
        const AI_CHN chn = (AI_CHN)((HI_U32)i / ((HI_U32)pstAioAttr->enSoundmode + 1));
        ret = HI_MPI_AI_EnableChn(AiDevId, chn);
        if (ret != HI_SUCCESS) {
            printf("%s: HI_MPI_AI_EnableChn(%d,%d) failed with %#x\n", __FUNCTION__, AiDevId, i, (unsigned)ret);
            return ret;
        }
        // The resampler belongs to an enabled channel, so it comes after EnableChn. Without it
        // enOutSampleRate is not used.
        if (bResampleEn == HI_TRUE) {
            ret = HI_MPI_AI_EnableReSmp(AiDevId, i, enOutSampleRate);
            if (ret != HI_SUCCESS) {
                printf("%s: HI_MPI_AI_EnableReSmp(%d,%d) failed with %#x\n", __FUNCTION__, AiDevId, i, (unsigned)ret);
                return ret;
            }
        }
        // A null attribute skips the whole VQE step, so in that case even an unknown kind goes
        // unnoticed.
        if (pstAiVqeAttr != HI_NULL) {
            ret = set_vqe(AiDevId, i, pstAiVqeAttr, u32AiVqeType);
            if (ret != HI_SUCCESS) {
                printf("%s: SetAiVqe%d(%d,%d) failed with %#x\n", __FUNCTION__, (int)u32AiVqeType, AiDevId, i,
                       (unsigned)ret);
                return ret;
            }
            // Kind 0 passes set_vqe with success but has configured nothing, so VQE must not be
            // enabled for it.
            if (u32AiVqeType == SAMPLE_AUDIO_VQE_RECORD || u32AiVqeType == SAMPLE_AUDIO_VQE_TALK) {
                ret = HI_MPI_AI_EnableVqe(AiDevId, i);
                if (ret != HI_SUCCESS) {
                    printf("%s: HI_MPI_AI_EnableVqe(%d,%d) failed with %#x\n", __FUNCTION__, AiDevId, i,
                           (unsigned)ret);
                    return ret;
                }
            }
        }
    }
    return HI_SUCCESS;
}

// Works from the inside out: resampler and VQE, then the channel, then the device. The two flags
// should repeat what the start enabled, as nothing here remembers it. The count is used unshifted,
// and the first failure leaves the rest running.
HI_S32 SAMPLE_COMM_AUDIO_StopAi(AUDIO_DEV AiDevId, HI_S32 s32AiChnCnt, HI_BOOL bResampleEn, HI_BOOL bVqeEn) {
    HI_S32 ret;
    for (HI_S32 i = 0; i < s32AiChnCnt; ++i) {
        if (bResampleEn == HI_TRUE) {
            ret = HI_MPI_AI_DisableReSmp(AiDevId, i);
            if (ret != HI_SUCCESS) {
                AUDIO_PRT_INFO("failed");
                return ret;
            }
        }
        if (bVqeEn == HI_TRUE) {
            ret = HI_MPI_AI_DisableVqe(AiDevId, i);
            if (ret != HI_SUCCESS) {
                AUDIO_PRT_INFO("failed");
                return ret;
            }
        }
        ret = HI_MPI_AI_DisableChn(AiDevId, i);
        if (ret != HI_SUCCESS) {
            AUDIO_PRT_INFO("failed");
            return ret;
        }
    }
    // The device goes last, once its channels are disabled.
    ret = HI_MPI_AI_Disable(AiDevId);
    if (ret != HI_SUCCESS) {
        AUDIO_PRT_INFO("failed");
        return ret;
    }
    return HI_SUCCESS;
}
