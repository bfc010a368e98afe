// The test view of the whole model: stand-in sinks, the unit table, missing
// nodes and the fresh start.
#include <cstring>

#include "core/bind_graph.h"
#include "core/device_seam.h"
#include "core/graph_state.h"
#include "core/lifecycle.h"
#include "core/unit.h"
#include "hi_sys.h"
#include "hi_vb.h"
#include "locked_read.h"
#include "mpi_test.h"

namespace mpi_test {

class StandIn::Receiver : public mpi::core::Receiver {
public:
    explicit Receiver(Sink& sink) : sink_(sink) {}
    void receive(const MPP_CHN_S& sink, const PictureRef& picture) override { sink_.receive(sink, picture); }

private:
    // Held by reference, so the test's sink has to outlive the StandIn.
    Sink& sink_;
};

StandIn::StandIn(MOD_ID_E module, Sink& sink) : module_(module), receiver_(std::make_unique<Receiver>(sink)) {
    mpi::core::Graph& g = mpi::core::graph();
    std::lock_guard<std::mutex> l(g.lock);
    g.stand_ins[module_] = receiver_.get();
}

// The unit takes its pictures back once none is being handed to the stand-in.
StandIn::~StandIn() {
    mpi::core::Graph& g = mpi::core::graph();
    std::unique_lock<std::mutex> l(g.lock);
    g.stand_ins.erase(module_);
    // The wait gives up the graph lock while it sleeps, so a delivery under way can finish.
    // `receiver_` is destroyed after this body; returning with a binding still in flight would
    // free it under a running receive().
    g.idle.wait(l, [&] {
        for (const auto& b : g.bindings)
            if (b->sink.enModId == module_ && b->in_flight) return false;
        return true;
    });
}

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
    // Faults and trace are cleared before the exits, so nothing an earlier test left behind
    // applies to them.
    clear_faults();
    HI_MPI_SYS_Exit();
    HI_MPI_VB_Exit();
    for (const mpi::core::UnitDescriptor* u : mpi::core::units()) {
        if (u->reset) u->reset();
        if (u->device_node) set_device_present(u->device_node, true);
    }
}

bool start_system() {
    reset_platform();
    VB_CONFIG_S cfg{};
    cfg.u32MaxPoolCnt = 1;
    cfg.astCommPool[0].u64BlkSize = 4096;
    cfg.astCommPool[0].u32BlkCnt = 2;
    // The first failing call ends the chain and makes the result false; what was set up before it
    // stays until the next reset_platform().
    return HI_MPI_VB_SetConfig(&cfg) == HI_SUCCESS && HI_MPI_VB_Init() == HI_SUCCESS &&
           HI_MPI_SYS_Init() == HI_SUCCESS;
}

void set_device_present(const char* path, bool present) {
    mpi::core::Seam& s = mpi::core::seam();
    std::lock_guard<std::mutex> l(s.lock);
    if (present)
        s.absent.erase(path);
    else
        s.absent.insert(path);
}

int open_descriptors(const char* path) {
    return locked_read(mpi::core::seam(), [&](const mpi::core::Seam& s) {
        int n = 0;
        // The comparison adds 1 for a descriptor of this node and 0 for another: three open
        // descriptors, two of them on `path`, give 2.
        for (const auto& [fd, driver] : s.open_fds) n += std::strcmp(driver->device_node, path) == 0;
        return n;
    });
}

}  // namespace mpi_test
