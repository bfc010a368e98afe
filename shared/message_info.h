// The shared state record of the switcher and the lock that guards it.
#pragma once

#include <pthread.h>

#include <cstdint>

constexpr int RING_COUNT = 9;                  // one ring per RTSP source
constexpr uint32_t RING_SIZE = 24883200;       // 3840 x 2160 x 3 bytes
constexpr uint32_t RING_LAP_THRESHOLD = 19999999;

struct message_info {
    int32_t fifofd[9];                  // [0]: descriptor of the command FIFO
    uint32_t readerindex[RING_COUNT];   // read index of ring k
    uint32_t writerindex[RING_COUNT];   // write index of ring k
    uint8_t buff[RING_COUNT][RING_SIZE];
    int32_t pos[2];                     // cursor window, target window
    int32_t not_show[RING_COUNT];       // per source k+1: -1 shown, 1 hidden
    uint32_t buffend[RING_COUNT];       // end mark of the current lap of ring k
    uint32_t generation[RING_COUNT];    // bumped whenever ring k is emptied
    uint32_t dropped[RING_COUNT];       // units ring k could not take
    uint32_t unitend[RING_COUNT];       // where the last access unit known to be whole ends in ring k (0: none)
    int64_t drop_reported[RING_COUNT];  // when a drop of ring k was last reported (time(), seconds)
};

// Guards the ring indexes, end marks, generations and unit ends, every ring
// write, and the command thread's whole handling of one command.
extern pthread_mutex_t mutex;

// Visibility flags are written under `mutex` and read without it.
int32_t sourceVisibility(const message_info* msg, int k);
void setSourceVisibility(message_info* msg, int k, int32_t flag);
