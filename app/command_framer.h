// Finds the 8-byte command records in the bytes read from the command FIFO.
// The bytes are taken eight at a time, as a controller writes its records.
// Eight bytes that make no command record (command_record.h) are not thrown
// away whole: the framer moves on by one byte and looks again, so stray bytes
// (garbage, a partial record of a controller that died mid-write) cost only
// the records they overlap. As a header byte is never a command code, the
// next record lines up again right after the stray bytes.
#pragma once

#include <stddef.h>

#include "command_record.h"

class CommandFramer {
public:
    // Takes the next bytes of the stream; calls `onRecord(const unsigned char*
    // record)` for every record found, in order.
    template <class OnRecord>
    void push(const unsigned char* data, size_t size, OnRecord onRecord) {
        for (size_t i = 0; i < size; ++i) {
            const unsigned char* record = take(data[i]);
            if (record) onRecord(record);
        }
    }

    // True while bytes wait for the rest of a record.
    bool partial() const { return held_ > 0; }
    // Forgets the waiting bytes, so that later bytes cannot complete a record
    // with them.
    void dropPartial() { held_ = 0; }

private:
    // The record that `byte` completes, or null.
    const unsigned char* take(unsigned char byte);

    int held_ = 0;  // bytes waiting in record_, at most seven between calls
    unsigned char record_[FIFO_CMD_SIZE] = {};
};
