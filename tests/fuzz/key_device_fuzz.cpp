// Fuzzes the key device's SIGIO handling with whatever bytes the device
// gives. The bytes wait in a pipe standing in for the device, in two bursts
// with a signal each; the console lines go to a memory file. Every byte is
// reported once and in order (a press one line, a release two, any other
// byte one "unknown key code" line), for the key its code names. A byte that
// names no key must never reach the key table: the address sanitizer sees it.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "key_device.h"

namespace {

// Runs the handler once on the bytes waiting in a fresh device pipe, with
// standard output in a memory file; returns what it printed.
std::string reportBurst(const uint8_t* bytes, size_t size) {
    int device[2];
    if (pipe2(device, O_NONBLOCK) != 0) std::abort();
    if (write(device[1], bytes, size) != static_cast<ssize_t>(size)) std::abort();
    const int console = memfd_create("console", 0);
    const int saved = dup(STDOUT_FILENO);
    if (console < 0 || saved < 0 || dup2(console, STDOUT_FILENO) < 0) std::abort();
    fd = device[0];
    signalio_handler(SIGIO);
    fd = -1;
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(device[0]);
    close(device[1]);
    std::string printed(static_cast<size_t>(lseek(console, 0, SEEK_CUR)), '\0');
    if (pread(console, printed.data(), printed.size(), 0) != static_cast<ssize_t>(printed.size())) std::abort();
    close(console);
    return printed;
}

// The lines one byte must give.
std::vector<std::string> linesFor(uint8_t code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%x", code);
    const unsigned key = code & 0x7f;
    if (code <= 0x07) return {"key" + std::to_string(key) + " ----> 按下: " + hex};
    if (code >= 0x80 && code <= 0x87)
        return {"iddkey" + std::to_string(key) + " ----> 弹起: " + hex, "key" + std::to_string(key) + " ----> 弹起: " + hex};
    return {std::string("unknown key code: ") + hex};
}

void expectReported(const std::string& printed, const uint8_t* bytes, size_t size) {
    std::string expected;
    for (size_t i = 0; i < size; ++i)
        for (const std::string& line : linesFor(bytes[i])) expected += line + "\r\n";
    if (printed != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32768) return 0;  // two bursts fit a pipe
    const size_t first = size / 2;
    expectReported(reportBurst(data, first), data, first);
    // The handler is ready again for the next burst.
    expectReported(reportBurst(data + first, size - first), data + first, size - first);
    return 0;
}
