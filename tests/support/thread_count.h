// The threads of this process, for tests that check that workers are joined.
#pragma once

#include <dirent.h>

#include <thread>

// How many threads the process runs now.
inline int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The count to compare with later, taken once the runtime's own helper
// threads run: ThreadSanitizer starts one with the process's first thread.
inline int thread_count_baseline() {
    std::thread([] {}).join();
    return thread_count();
}
