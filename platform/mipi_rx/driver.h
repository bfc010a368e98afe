// The fake "/dev/hi_mipi": the combo receiver's kernel driver. It checks each
// request's encoding and argument, decodes the attribute record byte by byte,
// keeps the state of combo devices 0-7 and sensors 0-3, and logs every request.
#pragma once

#include <mutex>
#include <vector>

#include "core/fake_devices.h"
#include "mipi_rx/records.h"

namespace mpi::mipi_rx {

constexpr const char* kNode = "/dev/hi_mipi";
constexpr int kDevices = 8;
constexpr int kSensors = 4;

class Driver : public core::FakeDevice {
public:
    int ioctl(unsigned long request, void* arg) override;
    // As loaded: every device and sensor off, no log.
    void reset();

    std::mutex lock;
    std::vector<Request> log;
    Device devices[kDevices];
    Sensor sensors[kSensors];
    int hs_mode = -1;

private:
    int apply(const Request& r);
};

// Loaded with the platform; never destroyed.
Driver& unit();

}  // namespace mpi::mipi_rx
