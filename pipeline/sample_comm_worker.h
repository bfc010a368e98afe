// The one thread behind a worker record (the encoder services' and the audio
// workers'): started once, joined once. A record names its thread `tid`, has
// `bJoinable` HI_TRUE while a thread waits to be joined, and `bEnded` set once
// the worker's function has returned.
#pragma once

#include <pthread.h>

#include <atomic>

#include "hi_types.h"

// The thread behind one record.
struct SAMPLE_WORKER_THREAD_S {
    pthread_t* tid;
    HI_BOOL* joinable;
    std::atomic<bool>* ended;
};

template <class Record>
SAMPLE_WORKER_THREAD_S SAMPLE_WorkerThread(Record* r) {
    return {&r->tid, &r->bJoinable, &r->bEnded};
}

// Starts `entry(arg)` (through sample_thread_create); 0 or the error number
// of the creation, which leaves nothing to join.
int SAMPLE_WorkerStart(SAMPLE_WORKER_THREAD_S t, void* (*entry)(void*), void* arg);
// True while the thread runs; one that ended is joined here.
bool SAMPLE_WorkerBusy(SAMPLE_WORKER_THREAD_S t);
// Joins the thread, if one waits to be joined.
void SAMPLE_WorkerJoin(SAMPLE_WORKER_THREAD_S t);
