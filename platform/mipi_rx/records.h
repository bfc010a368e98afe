// What the "/dev/hi_mipi" driver keeps: its request log with the attribute
// records decoded, and the state of combo devices 0-7 and sensors 0-3.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace mpi::mipi_rx {

// A 608-byte combo device attribute record as the driver read it.
struct Attr {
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

struct Request {
    uint32_t code = 0;  // the ioctl request as sent
    int nr = 0;         // its number (bits 7-0)
    int32_t value = 0;  // the integer argument of the 4-byte requests
    std::optional<Attr> attr;  // request 0x01
    int error = 0;      // 0 when accepted, else the errno it failed with
};

struct Device {
    bool mipi_clock = false, slvs_clock = false;
    bool mipi_reset = false, slvs_reset = false;
    std::optional<Attr> attr;  // set, and not cleared since
    int clears = 0;
};

struct Sensor {
    bool clock = false;
    bool reset = false;
};

}  // namespace mpi::mipi_rx
