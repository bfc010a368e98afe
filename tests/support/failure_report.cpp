// Every test binary links this: a failure's message also goes to standard
// error while standard output is being captured. GoogleTest prints failures
// on standard output, so a test that captures it would otherwise hide why it
// failed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

class FailureToStandardError : public testing::EmptyTestEventListener {
public:
    FailureToStandardError() { have_stdout_ = fstat(STDOUT_FILENO, &stdout_) == 0; }

    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed() || !stdout_captured()) return;
        std::fprintf(stderr, "%s:%d: Failure (while standard output was captured)\n%s\n",
                     result.file_name() ? result.file_name() : "unknown file", result.line_number(),
                     result.message());
        std::fflush(stderr);
    }

private:
    // Capturing points the descriptor at a temporary file of its own.
    bool stdout_captured() const {
        struct stat now;
        if (!have_stdout_ || fstat(STDOUT_FILENO, &now) != 0) return false;
        return now.st_dev != stdout_.st_dev || now.st_ino != stdout_.st_ino;
    }

    struct stat stdout_ {};
    bool have_stdout_ = false;
};

[[maybe_unused]] const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FailureToStandardError);
    return true;
}();

}  // namespace
