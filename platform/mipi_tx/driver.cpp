/*
 * Checks each request, copies its record out of the caller's memory and appends it to the log, in
 * the order the calls took the lock. Refused requests return an error and leave no event. Opening,
 * closing and enabling are logged too, so the log shows where the configuration and commands fell
 * between them.
 */
#include "mipi_tx/driver.h"

#include <cerrno>
#include <cstring>

#include "units.h"

namespace mpi::mipi_tx {
namespace {

// The largest long-write payload the driver copies in.
constexpr size_t kMaxPayload = 4096;

int fail(int error) { return core::request_result(error); }

}  // namespace

int Driver::open(int) {
    std::lock_guard<std::mutex> l(lock);
    log.push_back({Event::Open});
    return 0;
}

void Driver::close() {
    std::lock_guard<std::mutex> l(lock);
    log.push_back({Event::Close});
}

int Driver::ioctl(unsigned long request, void* arg) {
    const unsigned nr = _IOC_NR(request), size = _IOC_SIZE(request);
    if (_IOC_TYPE(request) != HI_MIPI_TX_IOC_MAGIC) return fail(ENOTTY);
    std::lock_guard<std::mutex> l(lock);
    // Comes before the number and argument checks, so a fault set for a number wins over their
    // errors.
    if (auto error = core::request_fault(MIPI_TX_DEV_NAME, int(nr))) return fail(*error);
    switch (nr) {
        case _IOC_NR(HI_MIPI_TX_SET_DEV_CFG): {
            // The number is only part of the request code; comparing the whole code also checks
            // its direction and size.
            if (request != HI_MIPI_TX_SET_DEV_CFG || size != sizeof(combo_dev_cfg_t)) return fail(EINVAL);
            if (!arg) return fail(EFAULT);
            Event e{Event::Config};
            std::memcpy(&e.config, arg, sizeof e.config);
            log.push_back(e);
            return 0;
        }
        case _IOC_NR(HI_MIPI_TX_SET_CMD): {
            if (request != HI_MIPI_TX_SET_CMD || size != sizeof(cmd_info_t)) return fail(EINVAL);
            if (!arg) return fail(EFAULT);
            Event e{Event::Command};
            std::memcpy(&e.command, arg, sizeof e.command);
            // A nonzero `cmd` is the payload's address held as an integer. The bytes are copied
            // now because the caller may reuse the buffer once the call returns.
            if (e.command.cmd != 0) {
                // Checked before the copy, so an oversized length reads nothing; exactly 4096
                // bytes is accepted.
                if (e.command.cmd_size > kMaxPayload) return fail(EINVAL);
                const auto* payload = reinterpret_cast<const uint8_t*>(uintptr_t(e.command.cmd));
                e.payload.assign(payload, payload + e.command.cmd_size);
            } else if (e.command.data_type == MIPI_DSI_GENERIC_LONG_WRITE) {
                // Only a generic long write must have a payload; other commands with a zero `cmd`
                // are logged with an empty one.
                return fail(EFAULT);
            }
            log.push_back(e);
            return 0;
        }
        case _IOC_NR(HI_MIPI_TX_ENABLE):
            if (request != HI_MIPI_TX_ENABLE) return fail(EINVAL);
            enabled = true;
            log.push_back({Event::Enable});
            return 0;
        default:
            return fail(ENOTTY);
    }
}

void Driver::reset() {
    std::lock_guard<std::mutex> l(lock);
    log.clear();
    enabled = false;
}

Driver& unit() { return core::lasting<Driver>(); }

const core::UnitDescriptor descriptor = core::driver_descriptor<unit>("MIPI_TX", MIPI_TX_DEV_NAME);

}  // namespace mpi::mipi_tx
