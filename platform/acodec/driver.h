// The fake "/dev/acodec": the inner audio codec's kernel driver. It checks
// each request's encoding and argument, keeps the codec's state (resets, rate
// code, input) and logs every request.
#pragma once

#include <mutex>
#include <vector>

#include "acodec/records.h"
#include "core/fake_devices.h"
#include "hi_acodec.h"

namespace mpi::acodec {

constexpr const char* kNode = ACODEC_DEV_NAME;

class Driver : public core::FakeDevice {
public:
    int ioctl(unsigned long request, void* arg) override;
    // As loaded: no request seen.
    void reset();

    std::mutex lock;
    std::vector<Request> log;
    State state;

private:
    int apply(const Request& r);
};

// Loaded with the platform; never destroyed.
Driver& unit();

}  // namespace mpi::acodec
