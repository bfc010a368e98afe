#include "call_gate.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "core/lasting.h"

namespace mpi::core {
namespace {

struct Fault {
    int nth;        // 1-based call number, counted from arming
    int32_t code;
    bool sticky;    // answers every call from the nth on
};

struct State {
    std::mutex lock;
    std::atomic<bool> tracing{false};
    std::atomic<bool> any_fault{false};
    std::vector<TracedCall> trace;
    std::map<std::string, std::vector<Fault>> faults;
    std::map<std::string, int> counts;
};

State& state() { return lasting<State>(); }

}  // namespace

std::optional<HI_S32> injected_fault(const char* name) {
    State& s = state();
    if (!s.any_fault.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.faults.find(name);
    if (it == s.faults.end()) return std::nullopt;
    int n = ++s.counts[name];
    for (const Fault& f : it->second) {
        if (n == f.nth || (f.sticky && n > f.nth)) return f.code;
    }
    return std::nullopt;
}

bool tracing() { return state().tracing.load(std::memory_order_relaxed); }

void record_call(const char* name, CallArgs args, HI_S32 result) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.tracing) return;
    s.trace.push_back({name, std::vector<int64_t>(args), result});
}

void start_trace() {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.trace.clear();
    s.tracing = true;
}

std::vector<TracedCall> stop_trace() {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.tracing = false;
    return std::move(s.trace);
}

std::vector<TracedCall> trace_so_far() {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.trace;
}

void arm_fault(const std::string& name, int nth, int32_t code, bool sticky) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.faults[name].push_back({nth, code, sticky});
    s.counts.emplace(name, 0);
    s.any_fault = true;
}

void clear_faults(const std::string& prefix) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto it = s.faults.begin(); it != s.faults.end();) {
        if (it->first.compare(0, prefix.size(), prefix) == 0) {
            s.counts.erase(it->first);
            it = s.faults.erase(it);
        } else {
            ++it;
        }
    }
    s.any_fault = !s.faults.empty();
}

}  // namespace mpi::core
