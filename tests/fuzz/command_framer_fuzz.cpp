// Fuzzes the command FIFO's record framing. The first byte chooses how the
// rest arrives: in reads of 1 to 8 bytes, with the waiting bytes sometimes
// dropped between reads (a controller that went quiet). Whatever the bytes,
// the records found are exactly those the stream holds: scanning from its
// start, the first eight bytes that make a command record, then the first
// after them, and so on, no record reaching back before the last drop. Each
// read is an exact heap copy, so the address sanitizer sees any byte read
// past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "command_framer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint32_t state = data[0] * 2654435761u + 1;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;

    CommandFramer framer;
    std::vector<unsigned char> found, expected;
    size_t offset = 0;
    size_t start = 0;  // where the next record may begin
    while (offset < length) {
        state = state * 1103515245u + 12345u;
        const size_t chunk = std::min<size_t>(1 + (state >> 16) % 8, length - offset);
        std::unique_ptr<unsigned char[]> read(new unsigned char[chunk]);
        std::memcpy(read.get(), stream + offset, chunk);
        framer.push(read.get(), chunk, [&](const unsigned char* record) {
            if (!isCommandRecord(record)) std::abort();
            found.push_back(record[7]);
        });
        for (size_t end = offset; end < offset + chunk; ++end) {
            if (end >= start + 7 && isCommandRecord(stream + end - 7)) {
                expected.push_back(stream[end]);
                start = end + 1;
            }
        }
        offset += chunk;
        if (framer.partial() != (offset > start)) std::abort();
        if ((state >> 8) % 5 == 0) {
            framer.dropPartial();
            start = offset;
            if (framer.partial()) std::abort();
        }
    }
    if (found != expected) std::abort();
    return 0;
}
