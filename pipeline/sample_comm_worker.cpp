#include "sample_comm_worker.h"

#include "sample_comm_thread.h"

namespace {

struct Launch {
    void* (*entry)(void*);
    void* arg;
    std::atomic<bool>* ended;
};

// Marks the worker ended however its function is left, returned or cancelled.
void finish(void* p) {
    auto* launch = static_cast<Launch*>(p);
    launch->ended->store(true, std::memory_order_release);
    delete launch;
}

void* run(void* p) {
    auto* launch = static_cast<Launch*>(p);
    void* result = nullptr;
    pthread_cleanup_push(finish, launch);
    result = launch->entry(launch->arg);
    pthread_cleanup_pop(1);
    return result;
}

}  // namespace

int SAMPLE_WorkerStart(SAMPLE_WORKER_THREAD_S t, void* (*entry)(void*), void* arg) {
    t.ended->store(false, std::memory_order_relaxed);
    auto* launch = new Launch{entry, arg, t.ended};
    const int err = sample_thread_create(t.tid, nullptr, run, launch);
    if (err != 0) {
        delete launch;
        return err;
    }
    *t.joinable = HI_TRUE;
    return 0;
}

bool SAMPLE_WorkerBusy(SAMPLE_WORKER_THREAD_S t) {
    if (*t.joinable == HI_TRUE && !t.ended->load(std::memory_order_acquire)) return true;
    SAMPLE_WorkerJoin(t);
    return false;
}

void SAMPLE_WorkerJoin(SAMPLE_WORKER_THREAD_S t) {
    if (*t.joinable != HI_TRUE) return;
    pthread_join(*t.tid, nullptr);
    *t.joinable = HI_FALSE;
}
