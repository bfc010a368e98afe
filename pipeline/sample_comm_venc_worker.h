// The single worker thread behind each encoder service (stream getting, frame
// sending): one at a time, started and joined exactly once.
#pragma once

#include <pthread.h>

#include <atomic>

#include "hi_types.h"

// A run flag of a thread record, shared without a lock.
inline HI_S32 VENC_GetRun(const HI_S32* flag) {
    return std::atomic_ref<const HI_S32>(*flag).load(std::memory_order_acquire);
}
inline HI_VOID VENC_SetRun(HI_S32* flag, HI_S32 value) {
    std::atomic_ref<HI_S32>(*flag).store(value, std::memory_order_release);
}

// True when a thread record's channel list can hold `s32Cnt` channels;
// false, after a message, for a negative count or one beyond the record.
bool VENC_ChnCountFits(const char* caller, HI_S32 s32Cnt);

// The thread of one encoder service (sample_comm_worker.h).
struct VENC_WORKER_S {
    pthread_t tid{};
    HI_BOOL bJoinable = HI_FALSE;
};

// 0 when a new thread may start, EBUSY while the last one still runs; a
// thread that ended by itself is joined here.
HI_S32 VENC_WorkerClaim(VENC_WORKER_S* w, const char* caller);
// Starts `fn(arg)` with `*run_flag` set to 1, after a successful claim. A
// failed creation leaves the flag 0 and nothing to join. 0 or an error number.
HI_S32 VENC_WorkerStart(VENC_WORKER_S* w, HI_VOID* (*fn)(HI_VOID*), HI_VOID* arg, HI_S32* run_flag,
                        const char* caller);
// Clears the flag and joins the thread, if there is one.
HI_VOID VENC_WorkerStop(VENC_WORKER_S* w, HI_S32* run_flag);
