// Captures standard output for a scope. GoogleTest prints a failure's message
// on standard output too: when the test has failed by the end of the capture
// (an assertion may also leave the scope early), the captured text, the
// message among it, is printed again instead of being lost.
#pragma once

#include <gtest/gtest.h>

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
