#include "command_framer.h"

namespace {
constexpr unsigned char kHeaderByte = 0x01;
constexpr int kHeaderSize = 7;
}  // namespace

const unsigned char* CommandFramer::take(unsigned char byte) {
    if (byte == kHeaderByte) {
        // A longer run of header bytes means stray ones in front: the record
        // starts with the last seven.
        if (header_ < kHeaderSize) ++header_;
        return nullptr;
    }
    const bool complete = header_ == kHeaderSize;
    header_ = 0;
    if (!complete) return nullptr;  // a stray byte
    for (int i = 0; i < kHeaderSize; ++i) record_[i] = kHeaderByte;
    record_[kHeaderSize] = byte;
    return record_;
}
