/*
 * Starts, polls and joins one worker thread; the joinable flag decides whether its tid may be
 * handed to a pthread call.
 */
#include "sample_comm_worker.h"

#include <errno.h>

#include "sample_comm_thread.h"

int SAMPLE_WorkerStart(SAMPLE_WORKER_THREAD_S t, void* (*entry)(void*), void* arg) {
    const int err = sample_thread_create(t.tid, nullptr, entry, arg);
    if (err == 0) *t.joinable = HI_TRUE;
    return err;
}

bool SAMPLE_WorkerBusy(SAMPLE_WORKER_THREAD_S t) {
    if (*t.joinable != HI_TRUE) return false;
    // A successful try reaps the thread, so the flag must drop: joining the same tid twice is
    // undefined.
    if (pthread_tryjoin_np(*t.tid, nullptr) == EBUSY) return true;
    *t.joinable = HI_FALSE;
    return false;
}

void SAMPLE_WorkerJoin(SAMPLE_WORKER_THREAD_S t) {
    if (*t.joinable != HI_TRUE) return;
    pthread_join(*t.tid, nullptr);
    *t.joinable = HI_FALSE;
}
