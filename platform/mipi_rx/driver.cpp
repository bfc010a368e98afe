/*
 * Runs each request through three stages under one lock: the encoding check, the decoding of its
 * argument, and the change to the device or sensor state. A stage runs only if those before it
 * gave no error, so a refused request leaves the state as it was. Accepted or not, the request is
 * then logged with its error. Attributes are taken only after one of the device's two clocks has
 * been enabled.
 */
#include "mipi_rx/driver.h"

#include <cerrno>
#include <cstring>

#include "units.h"

namespace mpi::mipi_rx {
namespace {

constexpr uint32_t kType = 'm';
constexpr uint32_t kDirWrite = 1;
constexpr size_t kAttrSize = 608;
constexpr int kLanes = 16;

enum Nr {
    kSetDevAttr = 0x01,
    kResetSensor = 0x05,
    kUnresetSensor = 0x06,
    kResetMipi = 0x07,
    kUnresetMipi = 0x08,
    kResetSlvs = 0x09,
    kUnresetSlvs = 0x0A,
    kSetHsMode = 0x0B,
    kEnableMipiClock = 0x0C,
    kDisableMipiClock = 0x0D,
    kEnableSlvsClock = 0x0E,
    kDisableSlvsClock = 0x0F,
    kEnableSensorClock = 0x10,
    kDisableSensorClock = 0x11,
    kClear = 0x12,
};

// Numbers 0x02 to 0x04 lie in the gap and are refused.
bool known_nr(int nr) { return nr == kSetDevAttr || (nr >= kResetSensor && nr <= kClear); }

// The bytes are joined unsigned and converted at the end, so FF FF FF FF reads as -1 whatever the
// host's byte order.
int32_t le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
int16_t le16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

Attr decode(const uint8_t* b) {
    Attr a;
    std::memcpy(a.bytes.data(), b, kAttrSize);
    a.devno = le32(b);
    a.input_mode = le32(b + 4);
    a.data_rate = le32(b + 8);
    a.x = le32(b + 12);
    a.y = le32(b + 16);
    a.width = le32(b + 20);
    a.height = le32(b + 24);
    a.data_type = le32(b + 28);
    a.wdr_mode = le32(b + 32);
    size_t lanes = 36;
    if (a.input_mode == 4) {  // SLVS: two more words before the lanes
        a.slvs_word0 = le32(b + 36);
        a.slvs_word1 = le32(b + 40);
        lanes = 44;
    }
    for (int i = 0; i < 8; ++i) a.lanes[i] = le16(b + lanes + 2 * i);
    a.rest_zero = true;
    // Starts just past the eight 2-byte lanes: at byte 52 normally, at byte 60 for SLVS.
    for (size_t i = lanes + 16; i < kAttrSize; ++i) a.rest_zero = a.rest_zero && b[i] == 0;
    return a;
}

// The devno range must hold before apply() uses it as an index into `devices`. A lane may be -1 or
// 0 to 15.
bool valid_attr(const Attr& a) {
    if (a.devno < 0 || a.devno >= kDevices || a.input_mode < 0 || a.input_mode > 8) return false;
    if (a.width <= 0 || a.height <= 0 || a.x < 0 || a.y < 0) return false;
    for (int16_t lane : a.lanes)
        if (lane < -1 || lane >= kLanes) return false;
    return true;
}

// Checks the type and number first (ENOTTY), then direction and size (EINVAL), then the pointer
// (EFAULT), so the argument is read only at its proper size. The attribute request, for example,
// must be 0x42606D01: direction 1 in the top bits, size 608 (0x260), type 'm' (0x6D), number 1.
int check_encoding(uint32_t code, const void* arg) {
    const int nr = int(code & 0xFF);
    if (((code >> 8) & 0xFF) != kType || !known_nr(nr)) return ENOTTY;
    const size_t size = (code >> 16) & 0x3FFF;
    if ((code >> 30) != kDirWrite || size != (nr == kSetDevAttr ? kAttrSize : sizeof(int32_t))) return EINVAL;
    return arg ? 0 : EFAULT;
}

}  // namespace

int Driver::ioctl(unsigned long request, void* arg) {
    std::lock_guard<std::mutex> l(lock);
    Request r;
    r.code = static_cast<uint32_t>(request);
    r.nr = static_cast<int>(r.code & 0xFF);
    r.error = check_encoding(r.code, arg);
    if (r.error == 0) {
        if (r.nr == kSetDevAttr) {
            r.attr = decode(static_cast<const uint8_t*>(arg));
        } else {
            std::memcpy(&r.value, arg, sizeof r.value);
        }
        // An error from request_fault takes the place of apply(), so the state stays unchanged.
        // The integer is passed along only for requests that carry one.
        r.error = (r.attr ? core::request_fault(kNode, r.nr) : core::request_fault(kNode, r.nr, r.value)).value_or(0);
        if (r.error == 0) r.error = apply(r);
    }
    log.push_back(r);
    return core::request_result(r.error);
}

// Expects a request that has passed check_encoding() and been decoded, with the lock held by
// ioctl().
int Driver::apply(const Request& r) {
    const int32_t v = r.value;
    const bool sensor_req = r.nr == kResetSensor || r.nr == kUnresetSensor || r.nr == kEnableSensorClock ||
                            r.nr == kDisableSensorClock;
    if (sensor_req && (v < 0 || v >= kSensors)) return EINVAL;
    // The value is a device number here. The attribute request carries its device in the record,
    // and the HS mode request carries a mode, so both are checked in their own cases.
    const bool dev_req = !sensor_req && r.nr != kSetDevAttr && r.nr != kSetHsMode;
    if (dev_req && (v < 0 || v >= kDevices)) return EINVAL;
    switch (r.nr) {
        case kSetDevAttr: {
            if (!valid_attr(*r.attr)) return EINVAL;
            Device& d = devices[r.attr->devno];
            if (!d.mipi_clock && !d.slvs_clock) return EPERM;  // an unclocked receiver takes no attributes
            d.attr = r.attr;
            return 0;
        }
        case kResetSensor: sensors[v].reset = true; return 0;
        case kUnresetSensor: sensors[v].reset = false; return 0;
        case kResetMipi: devices[v].mipi_reset = true; return 0;
        case kUnresetMipi: devices[v].mipi_reset = false; return 0;
        case kResetSlvs: devices[v].slvs_reset = true; return 0;
        case kUnresetSlvs: devices[v].slvs_reset = false; return 0;
        case kSetHsMode:
            if (v < 0 || v > 0xF) return EINVAL;
            hs_mode = v;
            return 0;
        case kEnableMipiClock: devices[v].mipi_clock = true; return 0;
        case kDisableMipiClock: devices[v].mipi_clock = false; return 0;
        case kEnableSlvsClock: devices[v].slvs_clock = true; return 0;
        case kDisableSlvsClock: devices[v].slvs_clock = false; return 0;
        case kEnableSensorClock: sensors[v].clock = true; return 0;
        case kDisableSensorClock: sensors[v].clock = false; return 0;
        case kClear:
            // Only the attributes go: clocks and resets stay, so new attributes can follow at once
            // if a clock is still on.
            devices[v].attr.reset();
            ++devices[v].clears;
            return 0;
    }
    return ENOTTY;
}

void Driver::reset() {
    std::lock_guard<std::mutex> l(lock);
    log.clear();
    for (auto& d : devices) d = {};
    for (auto& s : sensors) s = {};
    hs_mode = -1;
}

Driver& unit() { return core::lasting<Driver>(); }

const core::UnitDescriptor descriptor = core::driver_descriptor<unit>("MIPI_RX", kNode);

}  // namespace mpi::mipi_rx

