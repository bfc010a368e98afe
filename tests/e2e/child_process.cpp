/*
 * Runs a program with its three standard streams on pipes and gathers what it prints. The
 * constructor forks, then starts two reader threads that append to the output strings under one
 * lock until end of file, so the text can be read or searched while the child runs. Every check
 * for the child's end goes through running(), which reaps it once and keeps the status.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& cwd) {
    int in[2], out[2], err[2];
    // Close-on-exec drops the pipe ends in any program started later; the dup2 copies do not carry
    // the flag, so descriptors 0 to 2 survive execv.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit leaves out the exit handlers and stdio buffers copied from the test process.
        _exit(127);
    }
    // The parent must drop its copies of the child's ends: with a write end open here, the readers
    // would never see end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_fd_ = in[1];
    out_reader_ = std::thread([this, fd = out[0]] { collect(fd, &out_); });
    err_reader_ = std::thread([this, fd = err[0]] { collect(fd, &err_); });
}

ChildProcess::~ChildProcess() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        wait_exit(std::chrono::seconds(10));
    }
    close_stdin();
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
}

void ChildProcess::collect(int fd, std::string* into) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> l(lock_);
        into->append(buf, static_cast<size_t>(n));
    }
    close(fd);
}

void ChildProcess::write_stdin(const std::string& text) {
    if (stdin_fd_ < 0) return;
    ssize_t ignored = write(stdin_fd_, text.data(), text.size());
    (void)ignored;
}

void ChildProcess::close_stdin() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    stdin_fd_ = -1;
}

void ChildProcess::signal(int sig) { ::kill(pid_, sig); }

std::string ChildProcess::out() {
    std::lock_guard<std::mutex> l(lock_);
    return out_;
}

std::string ChildProcess::err() {
    std::lock_guard<std::mutex> l(lock_);
    return err_;
}

size_t ChildProcess::wait_for_out(const std::string& text, size_t from, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The text is searched at least once, even with a zero time-out. A `from` past the end finds
    // nothing.
    do {
        {
            std::lock_guard<std::mutex> l(lock_);
            const size_t at = out_.find(text, from);
            if (at != std::string::npos) return at + text.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return std::string::npos;
}

bool ChildProcess::running() {
    // A reaped child cannot be waited for again, so the flag answers from then on.
    if (reaped_) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = status;
        return false;
    }
    return true;
}

int ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}
