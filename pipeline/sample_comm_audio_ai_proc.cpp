// The capture worker: frames of an input channel to an encoder channel or an
// output channel.
#include <string.h>

#include "sample_comm_audio.h"
#include "sample_comm_audio_trd.h"

namespace {

// Passes one captured frame on and releases it, also after a failed send;
// false when any of it failed.
bool pass_frame(SAMPLE_AI_S* ai, const AUDIO_FRAME_S* frame, const AEC_FRAME_S* aec) {
    // Collects the outcome instead of returning early, so that control always reaches the release
    // below.
    bool ok = true;
    HI_S32 ret;
    if (ai->bSendAenc == 1) {
        ret = HI_MPI_AENC_SendFrame(ai->AencChn, frame, aec);
        if (ret != HI_SUCCESS) {
            printf("%s: HI_MPI_AENC_SendFrame(%d), failed with %#x!\n", "SAMPLE_COMM_AUDIO_AiProc", ai->AencChn,
                   (unsigned)ret);
            ok = false;
        }
    }
    // Skipped after a failed encoder send: the result is already false and the caller will leave
    // its loop.
    if (ok && ai->bSendAo == 1) {
        ret = HI_MPI_AO_SendFrame(ai->AoDev, ai->AoChn, frame, 1000);
        if (ret != HI_SUCCESS) {
            printf("%s: HI_MPI_AO_SendFrame(%d, %d), failed with %#x!\n", "SAMPLE_COMM_AUDIO_AiProc", ai->AoDev,
                   ai->AoChn, (unsigned)ret);
            ok = false;
        }
    }
    // The frame is borrowed from the channel's queue; frames not given back would use it up and
    // stop the capture.
    ret = HI_MPI_AI_ReleaseFrame(ai->AiDev, ai->AiChn, frame, aec);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_AI_ReleaseFrame(%d, %d), failed with %#x!\n", "SAMPLE_COMM_AUDIO_AiProc", ai->AiDev,
               ai->AiChn, (unsigned)ret);
        ok = false;
    }
    return ok;
}

}  // namespace

// Ending here leaves bStart set, which is why the creators and destroyers go by the thread and not
// by the flag alone.
void* SAMPLE_COMM_AUDIO_AiProc(void* parg) {
    SAMPLE_AI_S* ai = (SAMPLE_AI_S*)parg;
    AI_CHN_PARAM_S param;
    if (HI_MPI_AI_GetChnParam(ai->AiDev, ai->AiChn, &param) != HI_SUCCESS) {
        printf("%s: Get ai chn param failed\n", __FUNCTION__);
        return HI_NULL;
    }
    // GetFrame is served from a user queue of this depth. The parameters are read first so that
    // the others keep their values.
    param.u32UsrFrmDepth = 30;
    if (HI_MPI_AI_SetChnParam(ai->AiDev, ai->AiChn, &param) != HI_SUCCESS) {
        printf("%s: set ai chn param failed\n", __FUNCTION__);
        return HI_NULL;
    }
    const HI_S32 fd = HI_MPI_AI_GetFd(ai->AiDev, ai->AiChn);
    while (ai->bStart != 0) {
        // A wait of at most a second bounds the time until a cleared bStart is noticed.
        const int ready = SAMPLE_COMM_AUDIO_WaitReadable(fd);
        if (ready < 0) break;
        if (ready == 0) {
            printf("%s: get ai frame select time out\n", __FUNCTION__);
            break;
        }
        AUDIO_FRAME_S frame;
        AEC_FRAME_S aec;
        // The echo frame is handed on with every captured frame, so it must hold defined values
        // even when none was delivered.
        memset(&aec, 0, sizeof aec);
        // Nothing was obtained, so there is nothing to release; the loop looks at bStart again and
        // waits anew.
        if (HI_MPI_AI_GetFrame(ai->AiDev, ai->AiChn, &frame, &aec, 0) != HI_SUCCESS) continue;
        if (!pass_frame(ai, &frame, &aec)) break;
    }
    ai->bStart = 0;
    return HI_NULL;
}
