/*
 * Answers ioctl calls on the codec node in fixed steps: check the encoding, copy the argument, ask
 * core::request_fault for an error, then apply the request to the state. The first error skips the
 * later steps, but the request is logged with its outcome either way. One mutex covers both log
 * and state.
 */
#include "acodec/driver.h"

#include <cerrno>
#include <cstring>

#include "units.h"

namespace mpi::acodec {
namespace {

constexpr int kReset = 0x00;
constexpr int kSetRate = 0x05;
constexpr int kSelectInput = 0x06;

bool known_rate_code(int32_t code) { return code == 0 || (code >= ACODEC_FS_8000 && code <= ACODEC_FS_96000); }

// An unknown code gives ENOTTY even when arg is null; EFAULT is kept for the two known requests
// that need an argument.
int check_encoding(uint32_t code, const void* arg) {
    if (code == ACODEC_RESET) return 0;
    if (code != ACODEC_SET_SAMPLE_RATE && code != ACODEC_SELECT_INPUT) return ENOTTY;
    return arg ? 0 : EFAULT;
}

}  // namespace

int Driver::ioctl(unsigned long request, void* arg) {
    std::lock_guard<std::mutex> l(lock);
    Request r;
    r.code = static_cast<uint32_t>(request);
    r.nr = static_cast<int>(r.code & 0xFF);
    r.error = check_encoding(r.code, arg);
    // Reset takes no argument, so arg is read only for the other two requests, after
    // check_encoding has ruled out null.
    if (r.error == 0 && r.nr != kReset) std::memcpy(&r.value, arg, sizeof r.value);
    if (r.error == 0) r.error = core::request_fault(kNode, r.nr).value_or(0);
    if (r.error == 0) r.error = apply(r);
    log.push_back(r);
    return core::request_result(r.error);
}

int Driver::apply(const Request& r) {
    switch (r.nr) {
        case kReset:
            ++state.resets;
            state.rate_code = -1;
            state.input = -1;
            return 0;
        case kSetRate:
            if (!known_rate_code(r.value)) return EINVAL;
            if (r.value != 0) state.rate_code = r.value;  // code 0 keeps the rate
            return 0;
        case kSelectInput:
            if (r.value < 0 || r.value >= ACODEC_INPUT_BUTT) return EINVAL;
            state.input = r.value;
            return 0;
    }
    return ENOTTY;
}

void Driver::reset() {
    std::lock_guard<std::mutex> l(lock);
    log.clear();
    state = State{};
}

Driver& unit() { return core::lasting<Driver>(); }

const core::UnitDescriptor descriptor = core::driver_descriptor<unit>("ACODEC", kNode);

}  // namespace mpi::acodec
