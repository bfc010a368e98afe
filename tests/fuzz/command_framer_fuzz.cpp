// Fuzzes the command FIFO's record framing. The first byte chooses how the
// rest arrives: in reads of 1 to 8 bytes, with a partial record sometimes
// dropped between reads (a controller that went quiet). Whatever the bytes,
// the records found are exactly those the stream holds: a command byte after
// seven header bytes that all came after the last drop. Each read is an exact
// heap copy, so the address sanitizer sees any byte read past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "command_framer.h"

namespace {

struct Found {
    size_t at;  // index of the command byte in the stream
    unsigned char command;
};

// The records the stream holds, from their definition.
std::vector<Found> recordsIn(const uint8_t* bytes, size_t size, const std::vector<size_t>& drops) {
    std::vector<Found> records;
    for (size_t i = 7; i < size; ++i) {
        if (bytes[i] == 0x01) continue;
        bool header = true;
        for (size_t j = i - 7; j < i; ++j) header = header && bytes[j] == 0x01;
        bool dropped = false;
        for (size_t p : drops) dropped = dropped || (p > i - 7 && p <= i);
        if (header && !dropped) records.push_back({i, bytes[i]});
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint32_t state = data[0] * 2654435761u + 1;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;

    CommandFramer framer;
    std::vector<size_t> drops;
    std::vector<Found> found;
    size_t offset = 0;
    size_t sinceDrop = 0;  // header bytes in a row at the end, counted from the last drop
    while (offset < length) {
        state = state * 1103515245u + 12345u;
        const size_t chunk = std::min<size_t>(1 + (state >> 16) % 8, length - offset);
        std::unique_ptr<unsigned char[]> read(new unsigned char[chunk]);
        std::memcpy(read.get(), stream + offset, chunk);
        framer.push(read.get(), chunk, [&](const unsigned char* record) {
            for (int i = 0; i < 7; ++i)
                if (record[i] != 0x01) std::abort();
            found.push_back({0, record[7]});
        });
        for (size_t i = offset; i < offset + chunk; ++i) sinceDrop = stream[i] == 0x01 ? sinceDrop + 1 : 0;
        offset += chunk;
        if (framer.partial() != (sinceDrop > 0)) std::abort();
        if ((state >> 8) % 5 == 0) {
            framer.dropPartial();
            drops.push_back(offset);
            sinceDrop = 0;
            if (framer.partial()) std::abort();
        }
    }

    const std::vector<Found> expected = recordsIn(stream, length, drops);
    if (found.size() != expected.size()) std::abort();
    for (size_t k = 0; k < found.size(); ++k)
        if (found[k].command != expected[k].command) std::abort();
    return 0;
}
