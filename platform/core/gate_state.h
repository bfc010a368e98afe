// The call gate's fault list and trace, as the test side arms and reads them.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/call_gate.h"

namespace mpi::core {

struct Fault {
    int nth;        // 1-based call number, counted from the first arming of the name
    int32_t code;
    bool sticky;    // answers every call from the nth on
};

struct GateState {
    std::mutex lock;
    std::atomic<bool> tracing{false};
    std::atomic<bool> any_fault{false};  // some name has a fault armed
    std::vector<TracedCall> trace;
    std::map<std::string, std::vector<Fault>> faults;  // by call name
    std::map<std::string, int> counts;                 // calls of each armed name so far
};

GateState& gate_state();

}  // namespace mpi::core
