// Runs the GStreamer RTSP test server as a child process on a free loopback
// port, for the duration of one test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

// Spawns the RTSP test server and collects its URLs through a file: the child gets a path in a
// temporary directory of its own, and the constructor polls that file until it holds a line. A
// constructed object therefore has at least one URL; otherwise the constructor throws. The
// destructor ends the child and waits for it.
extern char** environ;

class TestRtspServerProcess {
public:
    explicit TestRtspServerProcess(std::vector<std::string> options) {
        const std::string urlFile = dir_.file("urls");
        std::vector<std::string> args = {MOSARO_RTSP_TEST_SERVER, "--url-file", urlFile, "--width", "160",
                                         "--height", "96"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change between this loop and the
        // spawn.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output is discarded; the child's standard error still reaches the test's.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start the RTSP test server");
        }
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Until the file exists the stream fails to open, no line is read, and the next round
            // tries again.
            std::ifstream in(urlFile);
            std::string line;
            while (std::getline(in, line)) urls_.push_back(line);
            if (!urls_.empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("the RTSP test server did not start");
    }

    ~TestRtspServerProcess() {
        kill(pid_, SIGTERM);
        int status = 0;
        // Reaps the child before dir_, destroyed after this body, removes the directory.
        waitpid(pid_, &status, 0);
    }

    const std::vector<std::string>& urls() const { return urls_; }

private:
    TempDir dir_{"mosaro_rtsp_urls_"};
    pid_t pid_ = -1;
    std::vector<std::string> urls_;
};
