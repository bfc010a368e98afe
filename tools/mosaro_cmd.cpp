// Sends commands to a running mosaro through its command FIFO.
//
//   mosaro-cmd [-f FIFO] COMMAND...
//
// COMMAND: right, down, left, up (cursor), confirm, page1 (sources 1-4),
// page2 (5-8), page3 (6-9), home (the 9+1 layout). Each becomes one 8-byte
// record: seven 0x01 bytes and the command code, written in one write.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Command {
    const char* name;
    unsigned char code;
};

const Command kCommands[] = {
    {"right", 50}, {"down", 51},   {"left", 52},   {"up", 53},   {"confirm", 60},
    {"page1", 140}, {"page2", 141}, {"page3", 142}, {"home", 200},
};

int usage() {
    std::fprintf(stderr, "usage: mosaro-cmd [-f FIFO] COMMAND...\ncommands:");
    for (const Command& c : kCommands) std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string fifo = "./fifo";
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-f") == 0) {
        fifo = argv[2];
        first = 3;
    }
    if (first >= argc) return usage();
    for (int i = first; i < argc; ++i) {
        const Command* found = nullptr;
        for (const Command& c : kCommands)
            if (std::strcmp(argv[i], c.name) == 0) found = &c;
        if (!found) return usage();
    }
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        std::perror(fifo.c_str());
        return 1;
    }
    for (int i = first; i < argc; ++i) {
        unsigned char record[8];
        std::memset(record, 0x01, 7);
        for (const Command& c : kCommands)
            if (std::strcmp(argv[i], c.name) == 0) record[7] = c.code;
        if (write(fd, record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
            std::perror("write");
            close(fd);
            return 1;
        }
    }
    close(fd);
    return 0;
}
