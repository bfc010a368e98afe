// ISP unit: per pipe, the sensor and the AE and AWB libraries registered with
// it, and the ISP context that goes from memory-initialised through
// attributes set and initialised to running. Run blocks until Exit; while it
// runs, a new public attribute record starts a WDR or resolution switch that
// finishes a few frames later.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "isp/registration.h"
#include "isp/unit.h"
#include "units.h"

using namespace mpi::core;

namespace mpi::isp {
namespace {

// The length of one simulated frame. It does not follow f32FrameRate, so a switch takes about 2 *
// 33 = 66 ms of running whatever rate was set.
constexpr auto kFramePeriod = std::chrono::milliseconds(33);
constexpr int kSwitchFrames = 2;  // frames a switch takes

}  // namespace

// Hands out the one shared state of the unit. Its lock guards the pipes and the sensor registers,
// so take it before touching either.
Isp& unit() { return core::lasting<Isp>(); }

// Must pass before a pipe number is used as an index into the pipe array; negative numbers are
// refused too.
bool valid_pipe(VI_PIPE p) { return p >= 0 && p < ISP_MAX_PIPE_NUM; }

namespace {

// An algorithm library record naming the given library for the pipe.
bool names_lib(const ALG_LIB_S* lib, VI_PIPE pipe, const char* name) {
    // The memchr test comes before strcmp because acName is a fixed array: without a terminator
    // inside it, strcmp would read past its end. The id has to equal the pipe number.
    return lib && lib->s32Id == pipe && memchr(lib->acName, '\0', sizeof lib->acName) &&
           std::strcmp(lib->acName, name) == 0;
}

bool valid_pub_attr(const ISP_PUB_ATTR_S& a) {
    const auto& w = a.stWindow;
    // Signs are tested first, since a negative position cast to uint64_t would become huge. The
    // sums are 64-bit because in 32 bits 100 + 4294967295 would wrap to 99 and pass. A window may
    // end exactly at the sensor's edge, and a NaN frame rate fails the comparison with 0.
    return w.s32X >= 0 && w.s32Y >= 0 && w.u32Width > 0 && w.u32Height > 0 &&
           uint64_t(w.s32X) + w.u32Width <= a.stSensorSize.u32Width &&
           uint64_t(w.s32Y) + w.u32Height <= a.stSensorSize.u32Height && a.f32FrameRate > 0.0f &&
           a.f32FrameRate <= 1000.0f && a.enBayer >= 0 && a.enBayer < BAYER_BUTT && a.enWDRMode >= 0 &&
           a.enWDRMode < WDR_MODE_BUTT;
}

// Ends every pipe's ISP: running loops return, contexts and registrations go.
void shut_down() {
    Isp& s = unit();
    std::lock_guard<std::mutex> l(s.lock);
    for (Pipe& p : s.pipe) {
        // Read before the next line wipes the stage. A Run blocked on this pipe sees only the exit
        // flag, so it is raised again after the reset; otherwise that loop would go on waiting.
        const bool running = p.stage == Stage::kRunning;
        p = Pipe{};
        p.exit = running;
    }
    // All pipes share one condition variable, so every waiter is woken and each checks its own
    // exit flag.
    s.wake.notify_all();
}

// Takes no lock, and its callers run it before taking theirs. A bad pipe number is reported ahead
// of a system that is not running.
HI_S32 check(VI_PIPE pipe) {
    if (!valid_pipe(pipe)) return HI_ERR_ISP_ILLEGAL_PARAM;
    if (!sys_running()) return HI_ERR_ISP_NOT_READY;
    return HI_SUCCESS;
}

// Registers or unregisters a library on a pipe: `Pipe::*flag` is its slot.
HI_S32 set_lib(VI_PIPE pipe, const ALG_LIB_S* lib, const char* name, bool Pipe::*flag, bool on) {
    if (!lib) return HI_ERR_ISP_NULL_PTR;
    if (HI_S32 r = check(pipe)) return r;
    if (!names_lib(lib, pipe, name)) return HI_ERR_ISP_ILLEGAL_PARAM;
    std::lock_guard<std::mutex> l(unit().lock);
    Pipe& p = unit().pipe[pipe];
    // One comparison serves both directions: a slot already set refuses a second registration, and
    // an empty one refuses removal. The member pointer selects the AE or the AWB flag.
    if (p.*flag == on) return on ? HI_ERR_ISP_EXIST : HI_ERR_ISP_UNEXIST;
    p.*flag = on;
    return HI_SUCCESS;
}

}  // namespace

// The two library records are only checked here: they are not stored, and the AE and AWB slots
// stay as they are. A non-empty sensor name is what marks the pipe as taken, so the name passed in
// must not be empty.
HI_S32 register_sensor(VI_PIPE pipe, const char* sensor, const ALG_LIB_S* ae, const ALG_LIB_S* awb) {
    if (!ae || !awb) return HI_ERR_ISP_NULL_PTR;
    if (HI_S32 r = check(pipe)) return r;
    if (!names_lib(ae, pipe, HI_AE_LIB_NAME) || !names_lib(awb, pipe, HI_AWB_LIB_NAME))
        return HI_ERR_ISP_ILLEGAL_PARAM;
    std::lock_guard<std::mutex> l(unit().lock);
    Pipe& p = unit().pipe[pipe];
    if (!p.sensor.empty()) return HI_ERR_ISP_EXIST;
    p.sensor = sensor;
    return HI_SUCCESS;
}

HI_S32 unregister_sensor(VI_PIPE pipe, const char* sensor, const ALG_LIB_S* ae, const ALG_LIB_S* awb) {
    if (!ae || !awb) return HI_ERR_ISP_NULL_PTR;
    if (HI_S32 r = check(pipe)) return r;
    std::lock_guard<std::mutex> l(unit().lock);
    Pipe& p = unit().pipe[pipe];
    // Also covers a pipe with no sensor, whose stored name is empty and so differs from any real
    // object name.
    if (p.sensor != sensor) return HI_ERR_ISP_UNEXIST;
    if (p.stage != Stage::kIdle) return HI_ERR_ISP_BUSY;  // the ISP still uses the sensor
    p.sensor.clear();
    // Back to "no bus", so the next sensor on this pipe does not inherit the number.
    p.bus = -1;
    return HI_SUCCESS;
}

// Needs no registered sensor, and register_sensor leaves the bus alone, so the bus may be set
// before or after registration.
HI_S32 set_sensor_bus(VI_PIPE pipe, const char* sensor, uint8_t bus) {
    (void)sensor;
    if (HI_S32 r = check(pipe)) return r;
    std::lock_guard<std::mutex> l(unit().lock);
    unit().pipe[pipe].bus = bus;
    return HI_SUCCESS;
}

const UnitDescriptor descriptor{
    .name = "ISP",
    .module = HI_ID_ISP,
    .exit_order = 70,
    .shut_down = shut_down,
    .reset = [] {
        // shut_down resets the pipes but keeps written register values; they are dropped here.
        std::lock_guard<std::mutex> l(unit().lock);
        unit().sensor_registers.clear();
    },
};

}  // namespace mpi::isp

using namespace mpi::isp;

extern "C" {

HI_S32 HI_MPI_ISP_MemInit(VI_PIPE pipe) {
    return gate("HI_MPI_ISP_MemInit", {pipe}, [&]() -> HI_S32 {
        if (HI_S32 r = check(pipe)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        Pipe& p = unit().pipe[pipe];
        // The sensor has to be registered first, and unregister_sensor then refuses until the pipe
        // is idle again.
        if (p.sensor.empty()) return HI_ERR_ISP_NOT_CONFIG;
        if (p.stage != Stage::kIdle) return HI_ERR_ISP_EXIST;
        p.stage = Stage::kMemInit;
        p.attr_set = false;
        p.exit = false;
        // No switch is pending yet, so a state query reports both kinds as finished.
        p.wdr_done = p.res_done = true;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_ISP_SetPubAttr(VI_PIPE pipe, const ISP_PUB_ATTR_S* attr) {
    // These trace arguments are evaluated before the lambda runs its null check, so each one has
    // to test attr itself.
    return gate("HI_MPI_ISP_SetPubAttr",
                {pipe, attr ? attr->stWindow.u32Width : 0, attr ? attr->stWindow.u32Height : 0,
                 attr ? attr->enWDRMode : -1, attr ? attr->u8SensorMode : -1},
                [&]() -> HI_S32 {
                    if (!attr) return HI_ERR_ISP_NULL_PTR;
                    if (HI_S32 r = check(pipe)) return r;
                    if (!valid_pub_attr(*attr)) return HI_ERR_ISP_ILLEGAL_PARAM;
                    std::lock_guard<std::mutex> l(unit().lock);
                    Pipe& p = unit().pipe[pipe];
                    if (p.stage == Stage::kIdle) return HI_ERR_ISP_NOT_PERM;
                    if (p.stage == Stage::kInitialised || p.stage == Stage::kRunning) {
                        // A working ISP switches to the new mode over the next frames.
                        (attr->enWDRMode != p.attr.enWDRMode ? p.wdr_done : p.res_done) = false;
                        // Restarts the count, so a second record arriving one frame into a switch
                        // waits two full frames again. Only Run counts down: on a pipe that is
                        // initialised but not running, the switch stays pending.
                        p.switch_frames = kSwitchFrames;
                    } else {
                        p.stage = Stage::kAttrSet;
                    }
                    // Stored after the comparison above, which needs the old WDR mode. An
                    // unchanged WDR mode counts as a resolution switch, even when the record is
                    // otherwise identical.
                    p.attr = *attr;
                    p.attr_set = true;
                    return HI_SUCCESS;
                });
}

HI_S32 HI_MPI_ISP_GetPubAttr(VI_PIPE pipe, ISP_PUB_ATTR_S* attr) {
    return gate("HI_MPI_ISP_GetPubAttr", {pipe}, [&]() -> HI_S32 {
        if (!attr) return HI_ERR_ISP_NULL_PTR;
        if (HI_S32 r = check(pipe)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        const Pipe& p = unit().pipe[pipe];
        if (p.stage == Stage::kIdle) return HI_ERR_ISP_NOT_PERM;
        // Reached after MemInit while no record has been set.
        if (!p.attr_set) return HI_ERR_ISP_NOT_CONFIG;
        *attr = p.attr;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_ISP_Init(VI_PIPE pipe) {
    return gate("HI_MPI_ISP_Init", {pipe}, [&]() -> HI_S32 {
        if (HI_S32 r = check(pipe)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        Pipe& p = unit().pipe[pipe];
        if (p.stage == Stage::kIdle) return HI_ERR_ISP_NOT_PERM;
        if (p.stage == Stage::kMemInit) return HI_ERR_ISP_NOT_CONFIG;
        // Idle and memory-initialised are already handled, so this answers a repeated Init on an
        // initialised or running pipe.
        if (p.stage != Stage::kAttrSet) return HI_ERR_ISP_EXIST;
        p.stage = Stage::kInitialised;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_ISP_Run(VI_PIPE pipe) {
    return gate("HI_MPI_ISP_Run", {pipe}, [&]() -> HI_S32 {
        if (HI_S32 r = check(pipe)) return r;
        Isp& s = unit();
        // A unique_lock because the wait below releases it while blocked; that is what lets Exit,
        // SetPubAttr and the queries get in while this call runs.
        std::unique_lock<std::mutex> l(s.lock);
        Pipe& p = s.pipe[pipe];
        if (p.stage == Stage::kRunning) return HI_ERR_ISP_BUSY;
        if (p.stage != Stage::kInitialised) return HI_ERR_ISP_NOT_PERM;
        p.stage = Stage::kRunning;
        s.wake.notify_all();
        // wait_for returns the value of the predicate: false after a full period, which counts as
        // one frame, and true once exit is raised. A wake-up meant for another pipe only rechecks
        // the predicate and does not count as a frame.
        while (!s.wake.wait_for(l, kFramePeriod, [&] { return p.exit; })) {
            // From 2, the first timeout leaves 1 and the second reaches 0 and finishes both kinds
            // of switch together. While hold_switch is set, the test stops before the decrement,
            // so the count stands still.
            if (p.switch_frames > 0 && !p.hold_switch && --p.switch_frames == 0) p.wdr_done = p.res_done = true;
        }
        // Consumes the request, so that a later Run on this pipe does not return at once.
        p.exit = false;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_ISP_Exit(VI_PIPE pipe) {
    return gate("HI_MPI_ISP_Exit", {pipe}, [&]() -> HI_S32 {
        if (HI_S32 r = check(pipe)) return r;
        Isp& s = unit();
        std::lock_guard<std::mutex> l(s.lock);
        Pipe& p = s.pipe[pipe];
        // Computed before the stage is overwritten. Only a running pipe gets the flag, as nobody
        // else would consume it. Exit succeeds at any stage and does not wait for Run to return.
        p.exit = p.stage == Stage::kRunning;
        p.stage = Stage::kIdle;
        p.attr_set = false;
        p.switch_frames = 0;
        s.wake.notify_all();
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_ISP_QueryInnerStateInfo(VI_PIPE pipe, ISP_INNER_STATE_INFO_S* info) {
    return gate("HI_MPI_ISP_QueryInnerStateInfo", {pipe}, [&]() -> HI_S32 {
        if (!info) return HI_ERR_ISP_NULL_PTR;
        if (HI_S32 r = check(pipe)) return r;
        std::lock_guard<std::mutex> l(unit().lock);
        const Pipe& p = unit().pipe[pipe];
        // Allowed from MemInit onward, so a caller can poll here for the end of a switch it
        // started with SetPubAttr.
        if (p.stage == Stage::kIdle) return HI_ERR_ISP_NOT_PERM;
        *info = ISP_INNER_STATE_INFO_S{};
        info->bWDRSwitchFinish = p.wdr_done ? HI_TRUE : HI_FALSE;
        info->bResSwitchFinish = p.res_done ? HI_TRUE : HI_FALSE;
        return HI_SUCCESS;
    });
}

// The four library calls differ only in library name, slot and direction; set_lib does the checks
// and the locking.
HI_S32 HI_MPI_AE_Register(VI_PIPE pipe, ALG_LIB_S* lib) {
    return gate("HI_MPI_AE_Register", {pipe},
                [&]() -> HI_S32 { return set_lib(pipe, lib, HI_AE_LIB_NAME, &Pipe::ae, true); });
}

HI_S32 HI_MPI_AE_UnRegister(VI_PIPE pipe, ALG_LIB_S* lib) {
    return gate("HI_MPI_AE_UnRegister", {pipe},
                [&]() -> HI_S32 { return set_lib(pipe, lib, HI_AE_LIB_NAME, &Pipe::ae, false); });
}

HI_S32 HI_MPI_AWB_Register(VI_PIPE pipe, ALG_LIB_S* lib) {
    return gate("HI_MPI_AWB_Register", {pipe},
                [&]() -> HI_S32 { return set_lib(pipe, lib, HI_AWB_LIB_NAME, &Pipe::awb, true); });
}

// Clears the AWB slot whatever stage the pipe is in.
HI_S32 HI_MPI_AWB_UnRegister(VI_PIPE pipe, ALG_LIB_S* lib) {
    return gate("HI_MPI_AWB_UnRegister", {pipe},
                [&]() -> HI_S32 { return set_lib(pipe, lib, HI_AWB_LIB_NAME, &Pipe::awb, false); });
}

}  // extern "C"
