// Names the host model's worker threads, so that the process's thread list
// (/proc/PID/task/*/comm, top -H) tells the units' work apart.
#pragma once

#include <pthread.h>

#include <cstdio>

namespace mpi::core {

// `format` with one int (a channel number, say); at most 15 characters are kept.
inline void name_this_thread(const char* format, int n = 0) {
    char name[16];
    std::snprintf(name, sizeof name, format, n);
    pthread_setname_np(pthread_self(), name);
}

}  // namespace mpi::core
