// The test view of the call gate: the call trace and the fault list.
#include "calls.h"

#include "core/gate_state.h"
#include "mpi_test.h"

namespace mpi_test {

using mpi::core::GateState;
using mpi::core::gate_state;

// Records the calls that pass the gate and arms faults on them by name. The trace, the fault list
// and the counts share one state, and each function that touches it takes its lock. Starting
// clears the old trace; stopping hands it over, while a snapshot copies it and lets recording go
// on.
void trace_start() {
    GateState& s = gate_state();
    std::lock_guard<std::mutex> g(s.lock);
    s.trace.clear();
    s.tracing = true;
}

std::vector<Call> trace_stop() {
    GateState& s = gate_state();
    std::lock_guard<std::mutex> g(s.lock);
    s.tracing = false;
    return std::move(s.trace);
}

std::vector<Call> trace_snapshot() {
    GateState& s = gate_state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.trace;
}

std::vector<std::string> call_names(const std::vector<Call>& calls) {
    std::vector<std::string> names;
    names.reserve(calls.size());
    for (const Call& c : calls) names.push_back(c.name);
    return names;
}

void arm_fault(const std::string& name, int nth, int32_t code, bool sticky) {
    GateState& s = gate_state();
    std::lock_guard<std::mutex> g(s.lock);
    s.faults[name].push_back({nth, code, sticky});
    // emplace keeps a count that already exists, so a later arming does not restart it. With three
    // calls counted, nth 5 strikes on the second call from now.
    s.counts.emplace(name, 0);
    s.any_fault = true;
}

void fail_call(const std::string& name, int nth, int32_t code) { arm_fault(name, nth, code, false); }
void fail_call_from(const std::string& name, int nth, int32_t code) { arm_fault(name, nth, code, true); }

void clear_faults_of(const std::string& prefix) {
    GateState& s = gate_state();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto it = s.faults.begin(); it != s.faults.end();) {
        if (it->first.compare(0, prefix.size(), prefix) == 0) {
            // The count goes first, because its key is read from the entry erased next.
            s.counts.erase(it->first);
            it = s.faults.erase(it);
        } else {
            ++it;
        }
    }
    // Faults under other names may remain, so the flag is worked out from the list.
    s.any_fault = !s.faults.empty();
}

void clear_faults() { clear_faults_of(""); }

}  // namespace mpi_test
