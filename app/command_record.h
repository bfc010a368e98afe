// The 8-byte command record of the command FIFO: seven 0x01 header bytes,
// then the command code. Cursor commands count only with their header;
// layout commands are taken on the code alone.
#pragma once

// Command codes in byte 7 of a record.
enum FifoCommand {
    CMD_RIGHT = 50,
    CMD_DOWN = 51,
    CMD_LEFT = 52,
    CMD_UP = 53,
    CMD_CONFIRM = 60,
    CMD_PAGE_1_4 = 140,
    CMD_PAGE_5_8 = 141,
    CMD_PAGE_6_9 = 142,
    CMD_NINE_PLUS_ONE = 200,
};

constexpr int FIFO_CMD_SIZE = 8;

// Confirm, the three pages and the 9+1 layout.
bool isLayoutCommand(int cmd);
// The four cursor moves.
bool isCursorCommand(int cmd);
// Bytes 0-6 all 0x01.
bool hasRecordHeader(const unsigned char* record);
// A record that is handled: a layout command whatever its header, or a
// cursor command with its header. Anything else is ignored.
bool isCommandRecord(const unsigned char* record);
