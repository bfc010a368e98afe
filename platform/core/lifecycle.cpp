#include "lifecycle.h"

#include <atomic>
#include <map>
#include <mutex>

namespace mpi::core {
namespace {

std::atomic<bool> g_running{false};

struct Hooks {
    std::mutex lock;
    std::multimap<int, std::function<void()>> hooks;
};

Hooks& hooks() {
    static Hooks& h = *new Hooks;  // never destroyed: threads may outlive exit()
    return h;
}

}  // namespace

bool sys_running() { return g_running.load(std::memory_order_acquire); }
void set_sys_running(bool running) { g_running.store(running, std::memory_order_release); }

void on_sys_exit(int order, std::function<void()> shutdown) {
    Hooks& h = hooks();
    std::lock_guard<std::mutex> l(h.lock);
    h.hooks.emplace(order, std::move(shutdown));
}

void run_sys_exit_hooks() {
    std::multimap<int, std::function<void()>> copy;
    {
        Hooks& h = hooks();
        std::lock_guard<std::mutex> l(h.lock);
        copy = h.hooks;
    }
    for (auto& [order, hook] : copy) hook();
}

}  // namespace mpi::core
