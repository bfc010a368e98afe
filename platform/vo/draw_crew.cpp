/*
 * Shares the jobs of a round between the calling thread and waiting helpers. run() sets the round
 * up under the lock; each thread takes the next number under it and runs the job with it released.
 * A round ends when no number is left and no helper is busy, so a job may refer to the caller's
 * locals.
 */
#include "vo/draw_crew.h"

#include <pthread.h>

namespace mpi::vo {

DrawCrew::DrawCrew(int helpers) {
    for (int k = 0; k < helpers; ++k) helpers_.emplace_back([this] { help(); });
}

DrawCrew::~DrawCrew() {
    {
        std::lock_guard<std::mutex> l(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : helpers_) t.join();
}

void DrawCrew::run(size_t count, const std::function<void(size_t)>& job) {
    std::unique_lock<std::mutex> l(lock_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    ++round_;
    if (count > 1) wake_.notify_all();
    work(l);
    // work() returns when every job is taken, not finished: a helper may still be running its last
    // one.
    done_.wait(l, [this] { return busy_ == 0; });
    job_ = nullptr;  // a helper waking late finds no round to join
}

void DrawCrew::work(std::unique_lock<std::mutex>& l) {
    while (next_ < count_) {
        const size_t k = next_++;
        const std::function<void(size_t)>& job = *job_;
        l.unlock();
        job(k);
        l.lock();
    }
}

void DrawCrew::help() {
    pthread_setname_np(pthread_self(), "vo-draw");
    std::unique_lock<std::mutex> l(lock_);
    uint64_t seen = 0;  // rounds count from 1: a helper that starts late joins the round under way
    for (;;) {
        wake_.wait(l, [&] { return quit_ || round_ != seen; });
        if (quit_) return;
        seen = round_;
        if (!job_) continue;
        ++busy_;
        work(l);
        --busy_;
        if (busy_ == 0) done_.notify_one();
    }
}

}  // namespace mpi::vo
