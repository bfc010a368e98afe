// The entry of every HI_MPI_* call and every driver request: the fault list
// and the call trace.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "hi_types.h"

namespace mpi::core {

using CallArgs = std::initializer_list<int64_t>;

// One call as the trace records it.
struct TracedCall {
    std::string name;            // e.g. "HI_MPI_SYS_Bind"
    std::vector<int64_t> args;   // the scalar arguments, records flattened
    int32_t result;
};

// Counts the call when a fault is armed for this name, and returns the code
// to answer with instead of running the call.
std::optional<HI_S32> injected_fault(const char* name);
bool tracing();
void record_call(const char* name, CallArgs args, HI_S32 result);

// Runs one platform call: an armed fault answers instead of the body; the
// result is recorded in the trace while tracing is on.
template <class Body>
HI_S32 gate(const char* name, CallArgs args, Body&& body) {
    HI_S32 result;
    if (auto fault = injected_fault(name)) {
        result = *fault;
    } else {
        result = body();
    }
    if (tracing()) record_call(name, args, result);
    return result;
}

}  // namespace mpi::core
