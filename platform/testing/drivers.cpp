// The test view of the fake drivers under /dev: their logs and state, faults
// armed on their requests (in the call gate's one fault list), missing nodes.
#include "acodec/driver.h"
#include "calls.h"
#include "core/fake_devices.h"
#include "locked_read.h"
#include "mipi_rx/driver.h"
#include "mipi_tx/driver.h"
#include "mpi_test.h"
#include "mpi_test_acodec.h"
#include "mpi_test_mipi_rx.h"
#include "mpi_test_mipi_tx.h"
#include "units.h"

namespace mpi_test {
namespace {

// A driver as freshly loaded: its state and log, no fault armed on its
// requests, its node present.
void reload(const mpi::core::UnitDescriptor& driver) {
    // This covers the driver's own state only. Its faults sit in the gate's list and its node's
    // presence is kept with the devices, so each needs a step of its own.
    driver.reset();
    // Clears by prefix, so every fault armed on this node's requests goes, sticky ones included,
    // and those of other nodes stay armed.
    clear_faults_of(mpi::core::requests_of(driver.device_node));
    set_device_present(driver.device_node, true);
}

}  // namespace

// ---- "/dev/acodec" ----------------------------------------------------------

using AcodecDriver = mpi::acodec::Driver;

// The log is copied under the driver's lock, so requests made later do not show in the result.
std::vector<AcodecRequest> acodec_log() { return locked_read(mpi::acodec::unit(), [](const AcodecDriver& d) { return d.log; }); }
AcodecState acodec_state() { return locked_read(mpi::acodec::unit(), [](const AcodecDriver& d) { return d.state; }); }

// The node and request number are turned into a call name, so the fault is counted like one on a
// platform call, with `nth` starting at 1.
void acodec_fail(int nr, int nth, int err) { fail_call(mpi::core::request_name(mpi::acodec::kNode, nr), nth, err); }
// Touches the node only; the driver's log, state and armed faults stay.
void acodec_set_present(bool present) { set_device_present(mpi::acodec::kNode, present); }

void acodec_reset() { reload(mpi::acodec::descriptor); }

int acodec_open_descriptors() { return open_descriptors(mpi::acodec::kNode); }

// ---- "/dev/hi_mipi" ---------------------------------------------------------

using MipiRxDriver = mpi::mipi_rx::Driver;

std::vector<MipiRxRequest> mipi_rx_log() { return locked_read(mpi::mipi_rx::unit(), [](const MipiRxDriver& d) { return d.log; }); }

MipiRxDevice mipi_rx_device(int dev) {
    // The range is tested before the reader runs, so `devices` is not indexed with -1 or kDevices;
    // such a number gives an empty record.
    return locked_read_if<MipiRxDevice>(dev >= 0 && dev < mpi::mipi_rx::kDevices, mpi::mipi_rx::unit(),
                                    [&](const MipiRxDriver& d) { return d.devices[dev]; });
}

MipiRxSensor mipi_rx_sensor(int sensor) {
    // Sensors have a range of their own, kSensors, so the limit for devices must not be used here.
    return locked_read_if<MipiRxSensor>(sensor >= 0 && sensor < mpi::mipi_rx::kSensors, mpi::mipi_rx::unit(),
                                    [&](const MipiRxDriver& d) { return d.sensors[sensor]; });
}

int mipi_rx_hs_mode() { return locked_read(mpi::mipi_rx::unit(), [](const MipiRxDriver& d) { return d.hs_mode; }); }

void mipi_rx_fail(int nr, int nth, int err, std::optional<int32_t> arg) {
    const char* node = mpi::mipi_rx::kNode;
    // With `arg` given, the fault is armed under a name built from the argument too. `arg` is read
    // only when it holds a value.
    fail_call(arg ? mpi::core::request_name(node, nr, *arg) : mpi::core::request_name(node, nr), nth, err);
}

void mipi_rx_set_present(bool present) { set_device_present(mpi::mipi_rx::kNode, present); }
void mipi_rx_reset() { reload(mpi::mipi_rx::descriptor); }
int mipi_rx_open_descriptors() { return open_descriptors(mpi::mipi_rx::kNode); }

// ---- "/dev/hi_mipi_tx" ------------------------------------------------------

using MipiTxDriver = mpi::mipi_tx::Driver;

void mipi_tx_reset() { reload(mpi::mipi_tx::descriptor); }

std::vector<MipiTxEvent> mipi_tx_log() { return locked_read(mpi::mipi_tx::unit(), [](const MipiTxDriver& d) { return d.log; }); }

void mipi_tx_record_wait(uint32_t microseconds) {
    // A wait is no request to the driver, but it joins the same log in order of arrival, so a test
    // can check that a delay falls between two requests.
    MipiTxEvent e{MipiTxEvent::Wait};
    e.wait_us = microseconds;
    // The event is complete before the lock is taken, which then covers just the append.
    std::lock_guard<std::mutex> l(mpi::mipi_tx::unit().lock);
    mpi::mipi_tx::unit().log.push_back(e);
}

void mipi_tx_fail(unsigned request_nr, int nth, int error) {
    // mipi_tx_reset clears faults by the descriptor's node, so that node and MIPI_TX_DEV_NAME must
    // remain the same path, or faults armed here would outlive a reset.
    fail_call(mpi::core::request_name(MIPI_TX_DEV_NAME, int(request_nr)), nth, error);
}

bool mipi_tx_enabled() { return locked_read(mpi::mipi_tx::unit(), [](const MipiTxDriver& d) { return d.enabled; }); }
int mipi_tx_open_descriptors() { return open_descriptors(MIPI_TX_DEV_NAME); }

}  // namespace mpi_test
