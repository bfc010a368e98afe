#include "call_gate.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "mpi_test.h"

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
    std::vector<mpi_test::Call> trace;
    std::map<std::string, std::vector<Fault>> faults;
    std::map<std::string, int> counts;
};

State& state() {
    static State& s = *new State;  // never destroyed: threads may outlive exit()
    return s;
}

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

}  // namespace mpi::core

namespace mpi_test {

using mpi::core::state;

void trace_start() {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.trace.clear();
    s.tracing = true;
}

std::vector<Call> trace_stop() {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.tracing = false;
    return std::move(s.trace);
}

std::vector<Call> trace_snapshot() {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.trace;
}

std::vector<std::string> call_names(const std::vector<Call>& calls) {
    std::vector<std::string> names;
    names.reserve(calls.size());
    for (const Call& c : calls) names.push_back(c.name);
    return names;
}

void fail_call(const std::string& name, int nth, int32_t code) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.faults[name].push_back({nth, code, false});
    s.counts.emplace(name, 0);
    s.any_fault = true;
}

void fail_call_from(const std::string& name, int nth, int32_t code) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.faults[name].push_back({nth, code, true});
    s.counts.emplace(name, 0);
    s.any_fault = true;
}

void clear_faults() {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.faults.clear();
    s.counts.clear();
    s.any_fault = false;
}

}  // namespace mpi_test
