#include "command_gate.h"

#include <condition_variable>
#include <mutex>

#include "message_info.h"

namespace {

enum class GateState { Building, Open, Stopped };

std::mutex g_lock;
std::condition_variable g_changed;
GateState g_state = GateState::Building;

void set_state(GateState s) {
    std::lock_guard<std::mutex> l(g_lock);
    g_state = s;
    g_changed.notify_all();
}

}  // namespace

void commandGateOpen(void) { set_state(GateState::Open); }

void commandGateStop(void) {
    // A command is handled with `mutex` held from start to end: once we hold
    // it, none is running, and none will start after.
    pthread_mutex_lock(&mutex);
    set_state(GateState::Stopped);
    pthread_mutex_unlock(&mutex);
}

bool commandGateWait(void) {
    std::unique_lock<std::mutex> l(g_lock);
    g_changed.wait(l, [] { return g_state != GateState::Building; });
    return g_state == GateState::Open;
}

bool commandGateIsOpen(void) {
    std::lock_guard<std::mutex> l(g_lock);
    return g_state == GateState::Open;
}
