// The bind graph's state: the bindings, the latest picture of every source
// and the receivers the test side stands in with.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "core/bind_graph.h"

namespace mpi::core {

struct Binding {
    MPP_CHN_S source;
    MPP_CHN_S sink;
    uint64_t mark = 0;  // binding_mark() just after this binding was made
    int in_flight = 0;  // deliveries under way; guarded by Graph::lock
};

struct Graph {
    std::mutex lock;
    std::condition_variable idle;  // a delivery ended
    std::vector<std::shared_ptr<Binding>> bindings;
    uint64_t bindings_made = 0;
    // Receivers that take a unit's pictures in its place, by module.
    std::map<int, Receiver*> stand_ins;
    // The latest picture of every source, handed to a sink as soon as it is
    // bound, so a new binding shows at once instead of at the next picture.
    std::map<std::tuple<int, int, int>, PictureRef> latest;
};

Graph& graph();

}  // namespace mpi::core
