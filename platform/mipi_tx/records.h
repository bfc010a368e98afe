// What the "/dev/hi_mipi_tx" driver keeps: what it was sent, in order, with
// the waits between.
#pragma once

#include <cstdint>
#include <vector>

#include "hi_mipi_tx.h"

namespace mpi::mipi_tx {

struct Event {
    enum Kind { Open, Close, Config, Command, Enable, Wait };
    Event(Kind k) : kind(k) {}  // NOLINT: implicit, so a kind alone makes an event

    Kind kind;
    combo_dev_cfg_t config{};     // Config
    cmd_info_t command{};         // Command
    std::vector<uint8_t> payload; // Command: the long-write bytes copied from `command.cmd`
    uint32_t wait_us = 0;         // Wait
};

}  // namespace mpi::mipi_tx
