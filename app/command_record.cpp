/*
 * Classifies command codes and whole records; isCommandRecord, with which the framer finds where a
 * record starts, builds on the other tests.
 */
#include "command_record.h"

namespace {
constexpr unsigned char kHeaderByte = 0x01;
// Also the index of the command code, which follows the header: 7.
constexpr int kHeaderSize = FIFO_CMD_SIZE - 1;
}  // namespace

bool isLayoutCommand(int cmd) {
    return cmd == CMD_CONFIRM || cmd == CMD_NINE_PLUS_ONE || cmd == CMD_PAGE_1_4 || cmd == CMD_PAGE_5_8 ||
           cmd == CMD_PAGE_6_9;
}

// The range test relies on the four codes being consecutive, 50-53.
bool isCursorCommand(int cmd) { return cmd >= CMD_RIGHT && cmd <= CMD_UP; }

bool hasRecordHeader(const unsigned char* record) {
    for (int i = 0; i < kHeaderSize; ++i)
        if (record[i] != kHeaderByte) return false;
    return true;
}

bool isCommandRecord(const unsigned char* record) {
    const int cmd = record[kHeaderSize];
    return isLayoutCommand(cmd) || (isCursorCommand(cmd) && hasRecordHeader(record));
}
