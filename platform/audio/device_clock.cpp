#include "audio/device_clock.h"

#include <algorithm>
#include <atomic>

#include "hi_audio.h"

namespace mpi::audio {

ClockSetting* clock_setting(DeviceKind kind, int dev) {
    static ClockSetting* s = new ClockSetting[2 * kClockDevices];  // never destroyed: threads may outlive exit()
    if (dev < 0 || dev >= kClockDevices) return nullptr;
    return &s[(kind == DeviceKind::kInput ? 0 : kClockDevices) + dev];
}

DeviceClock::DeviceClock(DeviceKind kind, int dev)
    : kind_(kind), dev_(dev), ticker_(kind == DeviceKind::kInput ? core::ClockUnit::ai : core::ClockUnit::ao) {}

// A held clock takes and plays nothing: the periods that pass while it is
// held are not made up.
void DeviceClock::start(uint32_t points, uint32_t rate, std::function<void()> tick) {
    ClockSetting& s = *clock_setting(kind_, dev_);
    const int64_t period_ns = int64_t(uint64_t(points) * 1'000'000'000 / std::max<uint32_t>(rate, 1));
    ticker_.start(
        period_ns, false,
        [&s, tick = std::move(tick)](uint64_t periods) {
            for (uint64_t k = 0; k < periods && !s.held.load(); ++k) tick();
        },
        &s.speed);
}

void reset_clock_settings(DeviceKind kind) {
    for (int d = 0; d < kClockDevices; ++d) {
        clock_setting(kind, d)->held = false;
        clock_setting(kind, d)->speed = 1.0;
    }
}

}  // namespace mpi::audio
