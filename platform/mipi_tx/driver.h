// The MIPI DSI transmitter's driver behind "/dev/hi_mipi_tx": it checks each
// request's argument size against its number, decodes the configuration and
// command records (copying long-write payloads from their address), and logs
// them.
#pragma once

#include <mutex>
#include <vector>

#include "core/fake_devices.h"
#include "mipi_tx/records.h"

namespace mpi::mipi_tx {

class Driver : public core::FakeDevice {
public:
    int open(int flags) override;
    void close() override;
    int ioctl(unsigned long request, void* arg) override;
    // As loaded: not enabled, no log.
    void reset();

    std::mutex lock;
    std::vector<Event> log;
    bool enabled = false;
};

// Loaded with the platform; never destroyed.
Driver& unit();

}  // namespace mpi::mipi_tx
