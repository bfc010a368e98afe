// The platform's sensor objects. Each operation is a platform call: it is
// recorded in the call trace under "<object>.<operation>" and can be made to
// fail like any HI_MPI call.
#include <map>
#include <mutex>
#include <string>

#include "core/call_gate.h"
#include "hi_isp.h"
#include "isp/registration.h"
#include "isp/unit.h"

using namespace mpi::core;

namespace mpi::isp {
namespace {

// The values index kSensorNames and are also part of the register key, so both lists must keep the
// same order.
enum Sensor { kImx477, kImx290, kImx334, kImx334Slave, kImx277Slvs, kSensorCount };

// Sized by the count: a sensor added to the enum without a name here would leave a null pointer,
// from which call_name cannot build a string.
constexpr const char* kSensorNames[kSensorCount] = {"stSnsImx477Obj", "stSnsImx290Obj", "stSnsImx334Obj",
                                                    "stSnsImx334SlaveObj", "stSnsImx277SlvsObj"};

enum Op { kRegister, kUnregister, kSetBus, kStandby, kRestart, kMirrorFlip, kWriteReg, kReadReg, kInit, kOpCount };

// Follows the order of Op, as call_name pairs them by index.
constexpr const char* kOpNames[kOpCount] = {"pfnRegisterCallback", "pfnUnRegisterCallback", "pfnSetBusInfo",
                                            "pfnStandby", "pfnRestart", "pfnMirrorFlip",
                                            "pfnWriteReg", "pfnReadReg", "pfnInit"};

// Builds all 5 * 9 names once, on first use, which C++ makes thread-safe for a local static. The
// map is not changed afterwards, so the returned pointers stay valid. Sensor 1 with kStandby gives
// "stSnsImx290Obj.pfnStandby".
const char* call_name(int sensor, Op op) {
    static const auto names = [] {
        std::map<std::pair<int, int>, std::string> m;
        for (int s = 0; s < kSensorCount; ++s)
            for (int o = 0; o < kOpCount; ++o) m[{s, o}] = std::string(kSensorNames[s]) + "." + kOpNames[o];
        return m;
    }();
    return names.at({sensor, op}).c_str();
}

template <int S>
struct Ops {
    static HI_S32 reg(VI_PIPE pipe, ALG_LIB_S* ae, ALG_LIB_S* awb) {
        return gate(call_name(S, kRegister), {pipe},
                    [&] { return register_sensor(pipe, kSensorNames[S], ae, awb); });
    }
    static HI_S32 unreg(VI_PIPE pipe, ALG_LIB_S* ae, ALG_LIB_S* awb) {
        return gate(call_name(S, kUnregister), {pipe},
                    [&] { return unregister_sensor(pipe, kSensorNames[S], ae, awb); });
    }
    static HI_S32 set_bus(VI_PIPE pipe, ISP_SNS_COMMBUS_U bus) {
        // The cast keeps the value within 0 to 255, so a byte of -2 is passed on as 254 and cannot
        // be confused with the -1 that marks a pipe without a bus.
        const uint8_t byte = static_cast<uint8_t>(bus.s8I2cDev);
        return gate(call_name(S, kSetBus), {pipe, byte}, [&] { return set_sensor_bus(pipe, kSensorNames[S], byte); });
    }
    // The operation returns nothing, so a failure forced at the gate shows in the trace but not to
    // the caller.
    static HI_VOID standby(VI_PIPE pipe) { gate(call_name(S, kStandby), {pipe}, [] { return HI_SUCCESS; }); }
    static HI_VOID restart(VI_PIPE pipe) { gate(call_name(S, kRestart), {pipe}, [] { return HI_SUCCESS; }); }
    static HI_VOID mirror_flip(VI_PIPE pipe, ISP_SNS_MIRRORFLIP_TYPE_E mode) {
        gate(call_name(S, kMirrorFlip), {pipe, mode}, [] { return HI_SUCCESS; });
    }
    static HI_S32 write_reg(VI_PIPE pipe, HI_S32 addr, HI_S32 data) {
        return gate(call_name(S, kWriteReg), {pipe, addr, data}, [&] {
            std::lock_guard<std::mutex> l(unit().lock);
            // The key holds sensor, pipe and address, so the same address on another pipe is a
            // separate register. A repeated write replaces the value.
            unit().sensor_registers[{S, pipe, addr}] = data;
            return HI_SUCCESS;
        });
    }
    static HI_S32 read_reg(VI_PIPE pipe, HI_S32 addr) {
        return gate(call_name(S, kReadReg), {pipe, addr}, [&] {
            std::lock_guard<std::mutex> l(unit().lock);
            // Uses find rather than indexing, so reading adds no entry. A register never written
            // reads as 0.
            auto it = unit().sensor_registers.find({S, pipe, addr});
            return it == unit().sensor_registers.end() ? 0 : it->second;
        });
    }
    static HI_S32 init(VI_PIPE pipe) { return gate(call_name(S, kInit), {pipe}, [] { return HI_SUCCESS; }); }

    static constexpr ISP_SNS_OBJ_S object() {
        // The order must match the members of ISP_SNS_OBJ_S. Standby and restart have the same
        // signature, so swapping them would still compile.
        return {reg, unreg, set_bus, standby, restart, mirror_flip, write_reg, read_reg, init};
    }
};

}  // namespace
}  // namespace mpi::isp

using mpi::isp::Ops;

// Each object gets its own set of functions with the sensor number compiled in, which is how an
// operation knows its sensor without being passed one.
ISP_SNS_OBJ_S stSnsImx477Obj = Ops<mpi::isp::kImx477>::object();
ISP_SNS_OBJ_S stSnsImx290Obj = Ops<mpi::isp::kImx290>::object();
ISP_SNS_OBJ_S stSnsImx334Obj = Ops<mpi::isp::kImx334>::object();
ISP_SNS_OBJ_S stSnsImx334SlaveObj = Ops<mpi::isp::kImx334Slave>::object();
ISP_SNS_OBJ_S stSnsImx277SlvsObj = Ops<mpi::isp::kImx277Slvs>::object();
