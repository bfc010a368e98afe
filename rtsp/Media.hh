// The base of every media object, and strDup.
#pragma once

#include "UsageEnvironment.hh"

// A copy of `str` allocated with new[] (free it with delete[]); null for null.
char* strDup(char const* str);

class Medium {
public:
    // Deletes the object; null is fine.
    static void close(Medium* medium);

    UsageEnvironment& envir() const { return fEnviron; }

    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;

protected:
    explicit Medium(UsageEnvironment& env) : fEnviron(env) {}
    virtual ~Medium() = default;

private:
    UsageEnvironment& fEnviron;
};
