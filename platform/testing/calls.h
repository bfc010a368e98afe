// The fault list as the test view's own parts arm and clear it.
#pragma once

#include <cstdint>
#include <string>

namespace mpi_test {

// The call `name` answers `code` on its nth call (1-based, counted from the
// first arming of the name), or on every call from the nth on when `sticky`.
void arm_fault(const std::string& name, int nth, int32_t code, bool sticky);
// Disarms every fault whose name begins with `prefix`.
void clear_faults_of(const std::string& prefix);

}  // namespace mpi_test
