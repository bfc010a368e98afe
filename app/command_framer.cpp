#include "command_framer.h"

#include <string.h>

const unsigned char* CommandFramer::take(unsigned char byte) {
    record_[held_++] = byte;
    if (held_ < FIFO_CMD_SIZE) return nullptr;
    if (isCommandRecord(record_)) {
        held_ = 0;
        return record_;
    }
    // No record starts at the first byte: look again one byte further on.
    memmove(record_, record_ + 1, FIFO_CMD_SIZE - 1);
    held_ = FIFO_CMD_SIZE - 1;
    return nullptr;
}
