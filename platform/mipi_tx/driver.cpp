// The MIPI DSI transmitter's driver, in process: it checks each request's
// argument size against its number, decodes the configuration and command
// records (copying long-write payloads from their address), and logs them.
#include "mipi_tx/driver.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/fake_devices.h"
#include "hi_mipi_tx.h"
#include "mpi_test_mipi_tx.h"

using namespace mpi::core;

namespace mpi::mipi_tx {
namespace {

using mpi_test::MipiTxEvent;

// The largest long-write payload the driver copies in.
constexpr size_t kMaxPayload = 4096;

struct Fault {
    unsigned nr;
    int nth;
    int error;
};

class MipiTxDriver : public FakeDevice {
public:
    int open(int) override {
        std::lock_guard<std::mutex> l(lock);
        log.push_back({MipiTxEvent::Open});
        return 0;
    }
    void close() override {
        std::lock_guard<std::mutex> l(lock);
        log.push_back({MipiTxEvent::Close});
    }
    int ioctl(unsigned long request, void* arg) override;

    std::mutex lock;
    std::vector<MipiTxEvent> log;
    std::vector<Fault> faults;
    std::map<unsigned, int> counts;  // requests seen per number since the faults were armed
    bool enabled = false;

private:
    int fail(int error) {
        errno = error;
        return -1;
    }
    bool injected(unsigned nr, int* error);
};

bool MipiTxDriver::injected(unsigned nr, int* error) {
    const int n = ++counts[nr];
    for (const Fault& f : faults) {
        if (f.nr == nr && f.nth == n) {
            *error = f.error;
            return true;
        }
    }
    return false;
}

int MipiTxDriver::ioctl(unsigned long request, void* arg) {
    const unsigned nr = _IOC_NR(request), size = _IOC_SIZE(request);
    if (_IOC_TYPE(request) != HI_MIPI_TX_IOC_MAGIC) return fail(ENOTTY);
    std::lock_guard<std::mutex> l(lock);
    int error = 0;
    if (injected(nr, &error)) return fail(error);
    switch (nr) {
        case _IOC_NR(HI_MIPI_TX_SET_DEV_CFG): {
            if (request != HI_MIPI_TX_SET_DEV_CFG || size != sizeof(combo_dev_cfg_t)) return fail(EINVAL);
            if (!arg) return fail(EFAULT);
            MipiTxEvent e{MipiTxEvent::Config};
            std::memcpy(&e.config, arg, sizeof e.config);
            log.push_back(e);
            return 0;
        }
        case _IOC_NR(HI_MIPI_TX_SET_CMD): {
            if (request != HI_MIPI_TX_SET_CMD || size != sizeof(cmd_info_t)) return fail(EINVAL);
            if (!arg) return fail(EFAULT);
            MipiTxEvent e{MipiTxEvent::Command};
            std::memcpy(&e.command, arg, sizeof e.command);
            if (e.command.cmd != 0) {
                if (e.command.cmd_size > kMaxPayload) return fail(EINVAL);
                const auto* payload = reinterpret_cast<const uint8_t*>(uintptr_t(e.command.cmd));
                e.payload.assign(payload, payload + e.command.cmd_size);
            } else if (e.command.data_type == MIPI_DSI_GENERIC_LONG_WRITE) {
                return fail(EFAULT);
            }
            log.push_back(e);
            return 0;
        }
        case _IOC_NR(HI_MIPI_TX_ENABLE):
            if (request != HI_MIPI_TX_ENABLE) return fail(EINVAL);
            enabled = true;
            log.push_back({MipiTxEvent::Enable});
            return 0;
        default:
            return fail(ENOTTY);
    }
}

MipiTxDriver& unit() {
    static MipiTxDriver& d = *new MipiTxDriver;  // never destroyed: threads may outlive exit()
    return d;
}

}  // namespace

void install_mipi_tx_driver() {
    static const bool installed = [] {
        register_fake_device(MIPI_TX_DEV_NAME, &unit());
        return true;
    }();
    (void)installed;
}

}  // namespace mpi::mipi_tx

namespace mpi_test {

using mpi::mipi_tx::unit;

void mipi_tx_reset() {
    mpi::mipi_tx::install_mipi_tx_driver();
    mpi::core::set_fake_device_present(MIPI_TX_DEV_NAME, true);
    std::lock_guard<std::mutex> l(unit().lock);
    unit().log.clear();
    unit().faults.clear();
    unit().counts.clear();
    unit().enabled = false;
}

std::vector<MipiTxEvent> mipi_tx_log() {
    std::lock_guard<std::mutex> l(unit().lock);
    return unit().log;
}

void mipi_tx_record_wait(uint32_t microseconds) {
    std::lock_guard<std::mutex> l(unit().lock);
    MipiTxEvent e{MipiTxEvent::Wait};
    e.wait_us = microseconds;
    unit().log.push_back(e);
}

void mipi_tx_fail(unsigned request_nr, int nth, int error) {
    std::lock_guard<std::mutex> l(unit().lock);
    unit().faults.push_back({request_nr, nth, error});
    unit().counts.clear();
}

bool mipi_tx_enabled() {
    std::lock_guard<std::mutex> l(unit().lock);
    return unit().enabled;
}

int mipi_tx_open_descriptors() { return mpi::core::open_fake_descriptors(MIPI_TX_DEV_NAME); }

}  // namespace mpi_test
