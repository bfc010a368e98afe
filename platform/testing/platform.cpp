// The test view of the whole model: the call trace, fault injection, stand-in
// sinks, the unit table and the fresh start.
#include "core/bind_graph.h"
#include "core/call_gate.h"
#include "core/fake_devices.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "hi_sys.h"
#include "hi_vb.h"
#include "mpi_test.h"

namespace mpi_test {

void trace_start() { mpi::core::start_trace(); }
std::vector<Call> trace_stop() { return mpi::core::stop_trace(); }
std::vector<Call> trace_snapshot() { return mpi::core::trace_so_far(); }

std::vector<std::string> call_names(const std::vector<Call>& calls) {
    std::vector<std::string> names;
    names.reserve(calls.size());
    for (const Call& c : calls) names.push_back(c.name);
    return names;
}

void fail_call(const std::string& name, int nth, int32_t code) { mpi::core::arm_fault(name, nth, code, false); }
void fail_call_from(const std::string& name, int nth, int32_t code) { mpi::core::arm_fault(name, nth, code, true); }
void clear_faults() { mpi::core::clear_faults(); }

class StandIn::Receiver : public mpi::core::Receiver {
public:
    explicit Receiver(Sink& sink) : sink_(sink) {}
    void receive(const MPP_CHN_S& sink, const PictureRef& picture) override { sink_.receive(sink, picture); }

private:
    Sink& sink_;
};

StandIn::StandIn(MOD_ID_E module, Sink& sink) : module_(module), receiver_(std::make_unique<Receiver>(sink)) {
    mpi::core::stand_in(module_, receiver_.get());
}

StandIn::~StandIn() { mpi::core::stand_in(module_, nullptr); }

bool same_chn(const MPP_CHN_S& a, const MPP_CHN_S& b) { return mpi::core::same_chn(a, b); }

void inject_from(const MPP_CHN_S& source, const PictureRef& picture) { mpi::core::deliver(source, picture); }
void inject_into(const MPP_CHN_S& sink, const PictureRef& picture) { mpi::core::hand_to(sink, picture); }

PictureRef solid(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    return mpi::core::make_solid_picture(width, height, mpi::core::rgb_to_yuv(r, g, b));
}

std::vector<std::string> exit_order() {
    std::vector<std::string> names;
    for (const mpi::core::UnitDescriptor* u : mpi::core::exit_sequence()) names.push_back(u->name);
    return names;
}

void reset_platform() {
    trace_stop();
    clear_faults();
    HI_MPI_SYS_Exit();
    HI_MPI_VB_Exit();
    for (const mpi::core::UnitDescriptor* u : mpi::core::units()) {
        if (u->reset) u->reset();
        if (u->device_node) mpi::core::set_device_present(u->device_node, true);
    }
}

bool start_system() {
    reset_platform();
    VB_CONFIG_S cfg{};
    cfg.u32MaxPoolCnt = 1;
    cfg.astCommPool[0].u64BlkSize = 4096;
    cfg.astCommPool[0].u32BlkCnt = 2;
    return HI_MPI_VB_SetConfig(&cfg) == HI_SUCCESS && HI_MPI_VB_Init() == HI_SUCCESS &&
           HI_MPI_SYS_Init() == HI_SUCCESS;
}

void set_device_present(const char* path, bool present) { mpi::core::set_device_present(path, present); }
int open_descriptors(const char* path) { return mpi::core::open_descriptors(path); }

}  // namespace mpi_test
