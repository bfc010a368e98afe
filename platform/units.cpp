// The unit table: every unit of the host model, producers of pictures before
// their consumers, then sound, then the libraries and drivers.
#include "units.h"

#include <array>

namespace mpi {
namespace {

// Units that only take part in bindings: the model runs none of their calls.
const core::UnitDescriptor avs{
    .name = "AVS", .module = HI_ID_AVS, .source = {true, 31, 7}, .sink = {true, 31, 7}, .zone = {true, 31, 0}};
const core::UnitDescriptor mcf{
    .name = "MCF", .module = HI_ID_MCF, .source = {true, 1, 8}, .sink = {true, 1, 8}, .zone = {true, 1, 0}};

const core::UnitDescriptor* const kUnits[] = {
    &sys::descriptor,  &vb::descriptor,     &vi::descriptor,      &isp::descriptor,  &vdec::descriptor,
    &vpss::descriptor, &venc::descriptor,   &vo::descriptor,      &hdmi::descriptor, &rgn::descriptor,
    &avs,              &mcf,                &ai::descriptor,      &ao::descriptor,   &aenc::descriptor,
    &adec::descriptor, &aac::descriptor,    &acodec::descriptor,  &mipi_rx::descriptor, &mipi_tx::descriptor,
    &mem::descriptor,
};

}  // namespace

namespace core {

std::span<const UnitDescriptor* const> units() { return kUnits; }

const UnitDescriptor* unit_of(MOD_ID_E module) {
    for (const UnitDescriptor* u : kUnits)
        if (u->module != kNoModule && u->module == int(module)) return u;
    return nullptr;
}

}  // namespace core
}  // namespace mpi
