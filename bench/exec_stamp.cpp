// Writes the time (CLOCK_MONOTONIC, nanoseconds) into FILE, then becomes
// COMMAND: a start-up measurement counts from the moment the program is
// executed, whatever ran before it (a sandbox, a shell).
//
//   exec_stamp FILE COMMAND [ARGS...]
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: exec_stamp FILE COMMAND [ARGS...]\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(f, "%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    std::fclose(f);
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    return 127;
}
