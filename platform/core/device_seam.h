// The device seam's state: the nodes the test side made absent, the fake
// descriptors open and the mappings made through them.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/fake_devices.h"
#include "core/unit.h"

namespace mpi::core {

// Fake descriptors live far above anything the process opens for real.
constexpr int kFirstFakeFd = 1 << 20;

struct Seam {
    std::mutex lock;
    std::set<std::string> absent;
    std::map<int, const UnitDescriptor*> open_fds;          // fake fd -> driver
    std::map<void*, std::pair<FakeDevice*, int>> mappings;  // fake mappings: device, map count
    int next_fd = kFirstFakeFd;
};

Seam& seam();

}  // namespace mpi::core
