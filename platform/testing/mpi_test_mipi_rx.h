// Test-side interface of the fake "/dev/hi_mipi" receiver driver: its request
// log with the attribute records decoded, its per-device and per-sensor state,
// fault injection and a missing node.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace mpi_test {

// A 608-byte combo device attribute record as the driver read it.
struct MipiRxAttr {
    int32_t devno = 0;
    int32_t input_mode = 0;  // 0 MIPI, 4 SLVS, 8 BT.1120
    int32_t data_rate = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t data_type = 0;   // sample width code
    int32_t wdr_mode = 0;    // WDR link code
    int32_t slvs_word0 = 0;  // SLVS layout only: the words at bytes 36 and 40
    int32_t slvs_word1 = 0;
    std::array<int16_t, 8> lanes{};
    bool rest_zero = false;  // every byte after the lanes is 0
    std::array<uint8_t, 608> bytes{};
};

struct MipiRxRequest {
    uint32_t code = 0;  // the ioctl request as sent
    int nr = 0;         // its number (bits 7-0)
    int32_t value = 0;  // the integer argument of the 4-byte requests
    std::optional<MipiRxAttr> attr;  // request 0x01
    int error = 0;      // 0 when accepted, else the errno it failed with
};

struct MipiRxDevice {
    bool mipi_clock = false, slvs_clock = false;
    bool mipi_reset = false, slvs_reset = false;
    std::optional<MipiRxAttr> attr;  // set, and not cleared since
    int clears = 0;
};

struct MipiRxSensor {
    bool clock = false;
    bool reset = false;
};

std::vector<MipiRxRequest> mipi_rx_log();
MipiRxDevice mipi_rx_device(int dev);  // combo devices 0-7
MipiRxSensor mipi_rx_sensor(int sensor);  // sensors 0-3
int mipi_rx_hs_mode();  // -1 until set

// Request number `nr` fails with `err` on its nth occurrence (1-based, counted
// from now; with `arg`, only requests carrying that argument count).
void mipi_rx_fail(int nr, int nth, int err, std::optional<int32_t> arg = std::nullopt);
// The node disappears (opens fail with ENOENT) or comes back.
void mipi_rx_set_present(bool present);
// Driver state, log and faults as freshly loaded; the node present.
void mipi_rx_reset();
// Descriptors of the node open now.
int mipi_rx_open_descriptors();

}  // namespace mpi_test
