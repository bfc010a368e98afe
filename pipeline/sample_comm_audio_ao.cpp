// Start and stop of an audio output device with its channels, resampling and
// voice-quality enhancement.
#include "sample_comm_audio.h"

namespace {

// The common start; a VQE attribute is applied only with the talk kind.
HI_S32 start_ao(AUDIO_DEV dev, HI_S32 count, const AIO_ATTR_S* attr, AUDIO_SAMPLE_RATE_E rate, HI_BOOL resample,
                const HI_VOID* vqe, HI_U32 vqe_type, const char* func) {
    // The func argument carries the public caller's name into the messages. Unlike the input
    // start, each failure returns plain HI_FAILURE; the SDK's own code is only printed.
    HI_S32 ret = HI_MPI_AO_SetPubAttr(dev, attr);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_AO_SetPubAttr(%d) failed with %#x!\n", func, dev, (unsigned)ret);
        return HI_FAILURE;
    }
    // Enabled only after the attributes are set, and before any of its channels.
    ret = HI_MPI_AO_Enable(dev);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_AO_Enable(%d) failed with %#x!\n", func, dev, (unsigned)ret);
        return HI_FAILURE;
    }
    // The first failure ends the start, and channels enabled in earlier passes stay enabled.
    for (HI_S32 i = 0; i < count; ++i) {
        const AO_CHN chn = (AO_CHN)((HI_U32)i / ((HI_U32)attr->enSoundmode + 1));
        ret = HI_MPI_AO_EnableChn(dev, chn);
        if (ret != HI_SUCCESS) {
            printf("%s: HI_MPI_AO_EnableChn(%d) failed with %#x!\n", func, i, (unsigned)ret);
            return HI_FAILURE;
        }
        if (resample == HI_TRUE) {
            // Drops a resampler left from an earlier start, which could have another input rate,
            // before enabling one with the given rate.
            ret = HI_MPI_AO_DisableReSmp(dev, i);
            // Joining both results with |= lets a failure of either call count. If both fail, the
            // printed value is a mix of the two codes: 0x1 and 0x2 would show as 0x3.
            ret |= HI_MPI_AO_EnableReSmp(dev, i, rate);
            if (ret != HI_SUCCESS) {
                printf("%s: HI_MPI_AO_EnableReSmp(%d,%d) failed with %#x!\n", func, dev, i, (unsigned)ret);
                return HI_FAILURE;
            }
        }
        // Both conditions are needed: any other kind, the record kind included, is passed over
        // without an error even when an attribute is given.
        if (vqe != HI_NULL && vqe_type == SAMPLE_AUDIO_VQE_TALK) {
            ret = HI_MPI_AO_SetVqeAttr(dev, i, (const AO_VQE_CONFIG_S*)vqe);
            if (ret != HI_SUCCESS) {
                printf("%s: HI_MPI_AO_SetVqeAttr(%d,%d) failed with %#x!\n", func, dev, i, (unsigned)ret);
                return HI_FAILURE;
            }
            // Enabled only after its attribute has been accepted, since the settings must exist
            // when the processing starts.
            ret = HI_MPI_AO_EnableVqe(dev, i);
            if (ret != HI_SUCCESS) {
                printf("%s: HI_MPI_AO_EnableVqe(%d,%d) failed with %#x!\n", func, dev, i, (unsigned)ret);
                return HI_FAILURE;
            }
        }
    }
    ret = HI_MPI_AO_EnableChn(dev, 2);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_AO_EnableChn(%d) failed with %#x!\n", func, count, (unsigned)ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

}  // namespace

// The null attribute and kind 0 make start_ao skip its VQE step, so both public starts share the
// same order of calls and error handling.
HI_S32 SAMPLE_COMM_AUDIO_StartAo(AUDIO_DEV AoDevId, HI_S32 s32AoChnCnt, const AIO_ATTR_S* pstAioAttr,
                                 AUDIO_SAMPLE_RATE_E enInSampleRate, HI_BOOL bResampleEn) {
    return start_ao(AoDevId, s32AoChnCnt, pstAioAttr, enInSampleRate, bResampleEn, HI_NULL, SAMPLE_AUDIO_VQE_NONE,
                    __FUNCTION__);
}

// pstAoVqeAttr must point to an AO_VQE_CONFIG_S when the kind is talk, as start_ao casts it
// unchecked.
HI_S32 SAMPLE_COMM_AUDIO_StartAoWithVQE(AUDIO_DEV AoDevId, HI_S32 s32AoChnCnt, const AIO_ATTR_S* pstAioAttr,
                                        AUDIO_SAMPLE_RATE_E enInSampleRate, HI_BOOL bResampleEn,
                                        const HI_VOID* pstAoVqeAttr, HI_U32 u32AoVqeType) {
    return start_ao(AoDevId, s32AoChnCnt, pstAioAttr, enInSampleRate, bResampleEn, pstAoVqeAttr, u32AoVqeType,
                    __FUNCTION__);
}

// Goes backwards through the start: resampler, channel, and the device after the last channel.
// bResampleEn should match the value given at the start. The first failure returns the SDK's code
// and leaves the later channels and the device enabled.
HI_S32 SAMPLE_COMM_AUDIO_StopAo(AUDIO_DEV AoDevId, HI_S32 s32AoChnCnt, HI_BOOL bResampleEn) {
    HI_S32 ret;
    for (HI_S32 i = 0; i < s32AoChnCnt; ++i) {
        if (bResampleEn == HI_TRUE) {
            ret = HI_MPI_AO_DisableReSmp(AoDevId, i);
            if (ret != HI_SUCCESS) {
                printf("%s: HI_MPI_AO_DisableReSmp failed with %#x!\n", __FUNCTION__, (unsigned)ret);
                return ret;
            }
        }
        ret = HI_MPI_AO_DisableChn(AoDevId, i);
        if (ret != HI_SUCCESS) {
            printf("%s: HI_MPI_AO_DisableChn failed with %#x!\n", __FUNCTION__, (unsigned)ret);
            return ret;
        }
    }
    // Reached only when each channel in the count has been disabled.
    ret = HI_MPI_AO_Disable(AoDevId);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_AO_Disable failed with %#x!\n", __FUNCTION__, (unsigned)ret);
        return ret;
    }
    return HI_SUCCESS;
}
