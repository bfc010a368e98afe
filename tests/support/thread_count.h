// The threads of this process, for tests that check that workers are joined
// or that move them.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdlib>
#include <thread>
#include <vector>

// The ids of the threads the process runs now.
inline std::vector<pid_t> thread_ids() {
    std::vector<pid_t> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ids.push_back(pid_t(std::atoi(e->d_name)));
        closedir(d);
    }
    return ids;
}

// How many threads the process runs now.
inline int thread_count() { return int(thread_ids().size()); }

// The count to compare with later, taken once the runtime's own helper
// threads run: ThreadSanitizer starts one with the process's first thread.
inline int thread_count_baseline() {
    std::thread([] {}).join();
    return thread_count();
}
