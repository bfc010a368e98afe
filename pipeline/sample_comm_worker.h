// The one thread behind a worker record (the encoder services' and the audio
// workers'): started once, joined once. A record names its thread `tid` and
// has `bJoinable` HI_TRUE while a thread waits to be joined, also after it
// ended by itself.
#pragma once

#include <pthread.h>

#include "hi_types.h"

// The thread behind one record.
struct SAMPLE_WORKER_THREAD_S {
    pthread_t* tid;
    HI_BOOL* joinable;
};

template <class Record>
SAMPLE_WORKER_THREAD_S SAMPLE_WorkerThread(Record* r) {
    return {&r->tid, &r->bJoinable};
}

// Starts `entry(arg)` (through sample_thread_create); 0 or the error number
// of the creation, which leaves nothing to join.
int SAMPLE_WorkerStart(SAMPLE_WORKER_THREAD_S t, void* (*entry)(void*), void* arg);
// True while the thread has not ended; one that ended is joined here.
bool SAMPLE_WorkerBusy(SAMPLE_WORKER_THREAD_S t);
// Joins the thread, if one waits to be joined.
void SAMPLE_WorkerJoin(SAMPLE_WORKER_THREAD_S t);
