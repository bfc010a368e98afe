// CPU time readings of the benchmarks, in milliseconds.
#pragma once

#include <sys/resource.h>
#include <time.h>

// User plus system time of a resource usage record.
inline double cpu_ms(const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// CPU time of this whole process (every thread) so far.
inline double process_cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
