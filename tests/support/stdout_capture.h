// Captures standard output for a scope. GoogleTest prints a failure's message
// on standard output too: when the test has failed by the end of the capture
// (an assertion may also leave the scope early), the captured text, the
// message among it, is printed again instead of being lost.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    ~StdoutCapture() {
        if (capturing_) take();
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Ends the capture and returns what was written.
    std::string take() {
        capturing_ = false;
        std::string out = testing::internal::GetCapturedStdout();
        if (testing::Test::HasFailure()) {
            std::fputs("--- standard output captured by the failing test ---\n", stdout);
            std::fputs(out.c_str(), stdout);
            std::fputs("--- end of captured output ---\n", stdout);
            std::fflush(stdout);
        }
        return out;
    }

private:
    bool capturing_ = true;
};

// Standard output sent to a file for a scope, readable while it is written,
// for tests that wait until a line appears.
class StdoutTap {
public:
    StdoutTap() : file_(std::tmpfile()) {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (file_ != nullptr) dup2(fileno(file_), STDOUT_FILENO);
    }
    ~StdoutTap() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        if (file_ != nullptr) std::fclose(file_);
    }
    StdoutTap(const StdoutTap&) = delete;
    StdoutTap& operator=(const StdoutTap&) = delete;

    // Everything written so far.
    std::string text() {
        std::fflush(stdout);
        std::string out;
        if (file_ == nullptr) return out;
        char buf[4096];
        size_t n;
        for (off_t at = 0; (n = pread(fileno(file_), buf, sizeof buf, at)) > 0; at += off_t(n)) out.append(buf, n);
        return out;
    }

private:
    FILE* file_;
    int saved_ = -1;
};
