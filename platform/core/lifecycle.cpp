/*
 * Holds the flag that says whether the system is running, and stops the units in their configured
 * order. The stop order is rebuilt from the unit table on each request, leaving out units without
 * a shut_down function. Stopping units does not touch the flag; the caller sets it separately.
 */
#include "core/lifecycle.h"

#include <algorithm>
#include <atomic>

namespace mpi::core {
namespace {

std::atomic<bool> g_running{false};

}  // namespace

bool sys_running() { return g_running.load(std::memory_order_acquire); }
void set_sys_running(bool running) { g_running.store(running, std::memory_order_release); }

std::vector<const UnitDescriptor*> exit_sequence() {
    std::vector<const UnitDescriptor*> out;
    for (const UnitDescriptor* u : units())
        if (u->shut_down) out.push_back(u);
    // Stable, so units with equal exit_order stop in the order units() lists them.
    std::stable_sort(out.begin(), out.end(),
                     [](const UnitDescriptor* a, const UnitDescriptor* b) { return a->exit_order < b->exit_order; });
    return out;
}

void shut_down_units() {
    for (const UnitDescriptor* u : exit_sequence()) u->shut_down();
}

}  // namespace mpi::core
