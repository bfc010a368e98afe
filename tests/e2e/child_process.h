// A child process for end-to-end tests: its standard input is a pipe the test
// writes, its standard output and error are collected.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& cwd);
    ~ChildProcess();  // kills the child if it still runs

    pid_t pid() const { return pid_; }
    void write_stdin(const std::string& text);
    void close_stdin();
    void signal(int sig);

    std::string out();  // standard output so far
    std::string err();  // standard error so far
    // Waits until standard output, from byte `from` on, holds `text`; the
    // position after it, or std::string::npos after the time-out.
    size_t wait_for_out(const std::string& text, size_t from, std::chrono::milliseconds timeout);

    // Waits for the child to end; its wait status, or -1 after the time-out.
    int wait_exit(std::chrono::milliseconds timeout);
    bool running();

private:
    void collect(int fd, std::string* into);

    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::mutex lock_;
    std::string out_, err_;
    std::thread out_reader_, err_reader_;
    bool reaped_ = false;
    int status_ = -1;
};
