/*
 * Matches zone names exactly and case-sensitively, testing for null before the name is read.
 */
#include "mem_zones.h"

#include <cstring>

namespace mpi::core {

bool mmz_zone_known(const char* name) {
    return name == nullptr || name[0] == '\0' || std::strcmp(name, "anonymous") == 0;
}

}  // namespace mpi::core
