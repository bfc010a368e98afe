/*
 * Guards, starts and joins a service's one thread through the SAMPLE_Worker functions. A service
 * claims the worker, then fills its thread record, then starts, so that the record is not
 * rewritten under a running thread. Stopping relies on the thread polling its run flag.
 */
#include "sample_comm_venc_worker.h"

#include <errno.h>
#include <string.h>

#include "sample_comm_venc.h"
#include "sample_comm_worker.h"

bool VENC_ChnCountFits(const char* caller, HI_S32 s32Cnt) {
    if (s32Cnt >= 0 && s32Cnt <= VENC_STREAM_MAX_CHN) return true;
    SAMPLE_PRT_IN(caller, "channel count %d refused: at most %d channels", s32Cnt, VENC_STREAM_MAX_CHN);
    return false;
}

HI_S32 VENC_WorkerClaim(VENC_WORKER_S* w, const char* caller) {
    if (SAMPLE_WorkerBusy(SAMPLE_WorkerThread(w))) {
        SAMPLE_PRT_IN(caller, "the thread runs already; stop it first");
        return EBUSY;
    }
    return HI_SUCCESS;
}

HI_S32 VENC_WorkerStart(VENC_WORKER_S* w, HI_VOID* (*fn)(HI_VOID*), HI_VOID* arg, HI_S32* run_flag,
                        const char* caller) {
    // Set before the thread exists: otherwise its loop could read 0 and end at once.
    VENC_SetRun(run_flag, 1);
    const int s32Ret = SAMPLE_WorkerStart(SAMPLE_WorkerThread(w), fn, arg);
    if (s32Ret != 0) {
        SAMPLE_PRT_IN(caller, "create thread failed: %s", strerror(s32Ret));
        VENC_SetRun(run_flag, 0);
        return s32Ret;
    }
    return HI_SUCCESS;
}

HI_VOID VENC_WorkerStop(VENC_WORKER_S* w, HI_S32* run_flag) {
    // Cleared before the join, which would otherwise wait for a loop still told to run.
    VENC_SetRun(run_flag, 0);
    SAMPLE_WorkerJoin(SAMPLE_WorkerThread(w));
}
