// A channel whose work runs on a thread of its own (the decoder and encoder
// channels): the lock and the flags its calls and its worker share, and the
// one way such a channel goes away.
#pragma once

#include <mutex>
#include <thread>

#include "hi_types.h"

namespace mpi::core {

class WorkerChannel {
public:
    explicit WorkerChannel(int id) : id_(id) {}
    virtual ~WorkerChannel() = default;
    WorkerChannel(const WorkerChannel&) = delete;
    WorkerChannel& operator=(const WorkerChannel&) = delete;

    int id() const { return id_; }
    // Ends the channel: its calls fail from now on, its worker is told to
    // quit and joined, then what it held goes. The unit's "no such channel"
    // code when it does not exist. The caller serialises creation and
    // destruction.
    HI_S32 destroy();
    // What a system exit does to the channel.
    virtual void shut_down() { destroy(); }

protected:
    // Caller holds lock_: the channel exists from now on, with its worker
    // running run().
    void start_worker();
    virtual void run() = 0;
    // Wakes every call and the worker waiting on the channel; lock_ is not held.
    virtual void wake_all() = 0;
    // Drops what the channel held, once its worker has ended; lock_ is not held.
    virtual void release() = 0;
    virtual HI_S32 no_channel() const = 0;

    const int id_;
    std::mutex lock_;
    bool exists_ = false;
    bool quit_ = false;       // the worker returns
    bool receiving_ = false;  // the channel takes input

private:
    std::thread worker_;
};

}  // namespace mpi::core
