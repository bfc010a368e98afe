// Finds the 8-byte command records in the bytes read from the command FIFO.
// A record is seven 0x01 header bytes and the command byte; bytes that cannot
// belong to a record are skipped, so stray bytes (a partial record, garbage,
// a controller that died mid-write) cost only the records they overlap.
#pragma once

#include <stddef.h>

#include "command_reader.h"

class CommandFramer {
public:
    // Takes the next bytes of the stream; calls `onRecord(const unsigned char*
    // record)` for every complete record, in order.
    template <class OnRecord>
    void push(const unsigned char* data, size_t size, OnRecord onRecord) {
        for (size_t i = 0; i < size; ++i) {
            const unsigned char* record = take(data[i]);
            if (record) onRecord(record);
        }
    }

    // True while header bytes wait for the rest of their record.
    bool partial() const { return header_ > 0; }
    // Forgets a partial record, so that later bytes cannot complete it.
    void dropPartial() { header_ = 0; }

private:
    // The record that `byte` completes, or null.
    const unsigned char* take(unsigned char byte);

    int header_ = 0;  // header bytes seen in a row, at most seven
    unsigned char record_[FIFO_CMD_SIZE] = {};
};
