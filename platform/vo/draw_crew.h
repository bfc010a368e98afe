// Helper threads that draw the windows of one composition beside the
// compositor's own thread. Windows whose pictures change every frame (one
// per decoder) are drawn at once instead of one after another, so that a
// frame is finished a few milliseconds after its moment instead of after
// the sum of all its windows.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mpi::vo {

class DrawCrew {
public:
    explicit DrawCrew(int helpers);
    DrawCrew(const DrawCrew&) = delete;
    DrawCrew& operator=(const DrawCrew&) = delete;
    ~DrawCrew();  // joins the helpers

    // Runs job(0) to job(count - 1), each once, on the calling thread and the
    // helpers, lower numbers first; returns when all have returned.
    void run(size_t count, const std::function<void(size_t)>& job);

private:
    void help();
    // Takes and runs jobs of the current round until none is left; under `lock_`.
    void work(std::unique_lock<std::mutex>& l);

    std::mutex lock_;
    std::condition_variable wake_;  // a new round, or quitting
    std::condition_variable done_;  // a helper left its round
    const std::function<void(size_t)>* job_ = nullptr;  // null between rounds
    size_t count_ = 0;
    size_t next_ = 0;   // the next job to take
    size_t busy_ = 0;   // helpers inside the current round
    uint64_t round_ = 0;
    bool quit_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace mpi::vo
