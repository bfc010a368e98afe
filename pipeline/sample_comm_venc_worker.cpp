#include "sample_comm_venc_worker.h"

#include <errno.h>
#include <string.h>

#include "sample_comm_venc.h"
#include "sample_comm_thread.h"

namespace {

HI_VOID* run_worker(HI_VOID* p) {
    auto* w = static_cast<VENC_WORKER_S*>(p);
    HI_VOID* result = w->fn(w->arg);
    w->done.store(true, std::memory_order_release);
    return result;
}

}  // namespace

bool VENC_ChnCountFits(const char* caller, HI_S32 s32Cnt) {
    if (s32Cnt >= 0 && s32Cnt <= VENC_STREAM_MAX_CHN) return true;
    SAMPLE_PRT_IN(caller, "channel count %d refused: at most %d channels", s32Cnt, VENC_STREAM_MAX_CHN);
    return false;
}

HI_S32 VENC_WorkerClaim(VENC_WORKER_S* w, const char* caller) {
    if (w->valid && !w->done.load(std::memory_order_acquire)) {
        SAMPLE_PRT_IN(caller, "the thread runs already; stop it first");
        return EBUSY;
    }
    if (w->valid) {
        pthread_join(w->id, nullptr);
        w->valid = false;
    }
    return HI_SUCCESS;
}

HI_S32 VENC_WorkerStart(VENC_WORKER_S* w, HI_VOID* (*fn)(HI_VOID*), HI_VOID* arg, HI_S32* run_flag,
                        const char* caller) {
    w->fn = fn;
    w->arg = arg;
    w->done.store(false, std::memory_order_relaxed);
    VENC_SetRun(run_flag, 1);
    const int s32Ret = sample_thread_create(&w->id, nullptr, run_worker, w);
    if (s32Ret != 0) {
        SAMPLE_PRT_IN(caller, "create thread failed: %s", strerror(s32Ret));
        VENC_SetRun(run_flag, 0);
        return s32Ret;
    }
    w->valid = true;
    return HI_SUCCESS;
}

HI_VOID VENC_WorkerStop(VENC_WORKER_S* w, HI_S32* run_flag) {
    VENC_SetRun(run_flag, 0);
    if (!w->valid) return;
    pthread_join(w->id, nullptr);
    w->valid = false;
}
