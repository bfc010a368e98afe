/*
 * Starts a channel's worker thread and ends it, using flags shared under lock_.
 */
#include "core/worker_channel.h"

namespace mpi::core {

void WorkerChannel::start_worker() {
    exists_ = true;
    quit_ = false;
    receiving_ = false;
    worker_ = std::thread([this] { run(); });
}

HI_S32 WorkerChannel::destroy() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> l(lock_);
        if (!exists_) return no_channel();
        exists_ = false;
        receiving_ = false;
        quit_ = true;
        // Moved out so that the join runs without lock_, which the worker may need before it
        // returns.
        worker = std::move(worker_);
    }
    wake_all();
    if (worker.joinable()) worker.join();
    release();
    return HI_SUCCESS;
}

}  // namespace mpi::core
