// The environment: result messages and console output on standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "BasicUsageEnvironment.hh"

// Null becomes empty text, and the previous result is replaced. The longer overloads start from
// this one and then append, so nothing of an earlier message survives in theirs.
void UsageEnvironment::setResultMsg(char const* msg) { fResultMsg = msg ? msg : ""; }

void UsageEnvironment::setResultMsg(char const* msg1, char const* msg2) {
    setResultMsg(msg1);
    fResultMsg += msg2 ? msg2 : "";
}

void UsageEnvironment::setResultMsg(char const* msg1, char const* msg2, char const* msg3) {
    setResultMsg(msg1, msg2);
    fResultMsg += msg3 ? msg3 : "";
}

void UsageEnvironment::setResultErrMsg(char const* msg, int err) {
    // Zero means "use errno", so such a call must come before anything else that could change
    // errno.
    if (err == 0) err = errno;
    setResultMsg(msg, std::strerror(err));
}

BasicUsageEnvironment* BasicUsageEnvironment::createNew(TaskScheduler& scheduler) {
    return new BasicUsageEnvironment(scheduler);
}

UsageEnvironment& BasicUsageEnvironment::operator<<(char const* str) {
    // fputs has no defined behaviour for a null pointer, so null is printed as a visible marker
    // instead.
    std::fputs(str ? str : "(NULL)", stderr);
    return *this;
}

UsageEnvironment& BasicUsageEnvironment::operator<<(int i) {
    std::fprintf(stderr, "%d", i);
    return *this;
}

UsageEnvironment& BasicUsageEnvironment::operator<<(unsigned u) {
    std::fprintf(stderr, "%u", u);
    return *this;
}

UsageEnvironment& BasicUsageEnvironment::operator<<(double d) {
    std::fprintf(stderr, "%f", d);
    return *this;
}
