// Runs ffmpeg as a benchmark peer.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cpu_time.h"

// Runs ffmpeg with `args` (argv[0] included); its CPU time (user + system) in
// ms, or -1 when it could not run or failed.
inline double ffmpeg_cpu_ms(std::vector<std::string> args) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return cpu_ms(usage);
}
