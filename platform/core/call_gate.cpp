/*
 * Answers armed faults by call name and appends calls to the trace, both under the gate state's
 * one lock; while any_fault is off, the fault check skips that lock.
 */
#include "call_gate.h"

#include <mutex>

#include "core/gate_state.h"
#include "core/lasting.h"

namespace mpi::core {

GateState& gate_state() { return lasting<GateState>(); }

std::optional<HI_S32> injected_fault(const char* name) {
    GateState& s = gate_state();
    if (!s.any_fault.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.faults.find(name);
    if (it == s.faults.end()) return std::nullopt;
    // Counts from 1, and only for names with faults: nth 3 hits the third call, and a sticky one
    // also the calls after it.
    int n = ++s.counts[name];
    for (const Fault& f : it->second) {
        if (n == f.nth || (f.sticky && n > f.nth)) return f.code;
    }
    return std::nullopt;
}

bool tracing() { return gate_state().tracing.load(std::memory_order_relaxed); }

void record_call(const char* name, CallArgs args, HI_S32 result) {
    GateState& s = gate_state();
    std::lock_guard<std::mutex> g(s.lock);
    // Checked again because tracing may have been switched off since gate looked.
    if (!s.tracing) return;
    s.trace.push_back({name, std::vector<int64_t>(args), result});
}

}  // namespace mpi::core
