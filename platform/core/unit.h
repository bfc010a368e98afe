// What the core knows of a unit of the host model: one descriptor per unit,
// every one of them listed in the unit table (units.cpp), the way a codec
// library lists its codecs. SYS exit, the bind graph, the test side's reset
// and the device seam walk the table; the core itself names no unit.
#pragma once

#include <array>
#include <span>

#include "core/lasting.h"
#include "hi_errors.h"

namespace mpi::core {

class AudioReceiver;
class FakeDevice;
class Receiver;

// Not a unit of the platform's module list (a driver, a library).
constexpr int kNoModule = -1;

// Device and channel numbers 0 to the given maxima; none when not `used`.
struct AddressRange {
    bool used = false;
    int dev_max = -1;
    int chn_max = -1;

    bool contains(int dev, int chn) const { return used && dev >= 0 && dev <= dev_max && chn >= 0 && chn <= chn_max; }
};

struct UnitDescriptor {
    const char* name = nullptr;
    int module = kNoModule;  // a MOD_ID_E

    // Bindings: the addresses at which the unit is a source and a sink, and
    // the addresses HI_MPI_SYS_SetMemConfig gives a memory zone.
    AddressRange source{}, sink{}, zone{};
    // Takes pictures at its sink channels.
    Receiver* (*receiver)() = nullptr;
    // Takes sound at its sink channels, from the units named here only.
    AudioReceiver* (*audio_receiver)() = nullptr;
    std::array<int, 2> sound_from{kNoModule, kNoModule};
    // Produces or takes sound, never pictures.
    bool sound = false;

    // SYS exit stops the units in ascending order (producers before their
    // consumers), each with its `shut_down`: objects destroyed, workers
    // joined. It must not hold the unit's lock while it joins a worker.
    int exit_order = 0;
    void (*shut_down)() = nullptr;
    // The test side's fresh start, after SYS and VB exit: what the unit keeps
    // beyond them goes back to its state at program start.
    void (*reset)() = nullptr;

    // A driver: its node under /dev and the device behind it.
    const char* device_node = nullptr;
    FakeDevice* (*device)() = nullptr;
};

// The descriptor of a driver: `Driver& unit()` is the one device at `node`,
// with a reset() to its state as loaded.
template <auto& unit>
constexpr UnitDescriptor driver_descriptor(const char* name, const char* node) {
    return {
        .name = name,
        .reset = [] { unit().reset(); },
        .device_node = node,
        .device = []() -> FakeDevice* { return &unit(); },
    };
}

// Every unit, in the table's order.
std::span<const UnitDescriptor* const> units();
// The unit with this module id, or null.
const UnitDescriptor* unit_of(MOD_ID_E module);

}  // namespace mpi::core
