// The ISP's per-pipe registrations, as the sensor objects make them.
#pragma once

#include <cstdint>

#include "hi_isp.h"

namespace mpi::isp {

// Called by a sensor object's operations; 0 or the ISP error code.
HI_S32 register_sensor(VI_PIPE pipe, const char* sensor, const ALG_LIB_S* ae, const ALG_LIB_S* awb);
HI_S32 unregister_sensor(VI_PIPE pipe, const char* sensor, const ALG_LIB_S* ae, const ALG_LIB_S* awb);
HI_S32 set_sensor_bus(VI_PIPE pipe, const char* sensor, uint8_t bus);

}  // namespace mpi::isp
