// The stream rings: how the intake hands NAL units to the decoder feeding
// threads through the rings of `message_info`.
//
// A ring holds start-code-prefixed units laid end to end from index 0 of a lap;
// a unit never wraps. The reader closes a lap once the write index has passed
// RING_LAP_THRESHOLD: the end mark takes the write index and the writer starts
// again at 0. Every index change happens under `mutex`; what the writer does
// rings the reader's bell (ring_bell.h) when the reader may care.
#pragma once

#include <cstdint>

#include "message_info.h"

int indexAdd(int a, int n);
int indexSubtract(int a, int b);
int buffDataNum(int r, int w);
int buffFreeSpace(int r, int w);
int buffFull(int r, int w);
int buffNull(int n);

// Writer: stores 00 00 00 01 and the unit at the write index of ring k and
// advances it. The caller holds `mutex`. A unit that does not end before the
// ring's end, or that would overwrite bytes the reader has not consumed yet,
// is dropped whole and counted; the result is then -1, else 0. Either way
// the reader's bell rings.
int readDataToBuff(int len, unsigned char* buff, unsigned char* data, unsigned int readerindex,
                   unsigned int writerindex, message_info* msg, int k);

// Writer: the bytes written so far end an access unit (its last packet came,
// or the next one has begun), so the reader need not wait for the next unit
// to know where this one ends. The caller holds `mutex`.
void ringMarkUnitEnd(message_info* msg, int k);

// Empties ring k (the intake does so while its source is hidden) and bumps
// its generation, so that a reader in the middle of a cut can tell. The
// caller holds `mutex`.
void ringReset(message_info* msg, int k);

// Reader step 1: the bytes available at the read index. The caller holds `mutex`.
uint32_t ringDataAvailable(const message_info* msg, int k);
// The bytes the reader may scan in place from the read index: the available
// bytes, but never past the end mark of a wrapped ring.
uint32_t ringReadableSpan(const message_info* msg, int k);
// The bytes from the read index up to the last marked end of an access unit,
// or 0 when no marked end lies ahead of the reader. The caller holds `mutex`.
uint32_t ringWholeSpan(const message_info* msg, int k);

// Reader step 3, after a unit of n bytes was consumed: closes the lap when the
// writer has passed the threshold and the reader is in the writer's lap, then
// advances the read index and returns it to 0 at the end mark. The memory of
// the whole pages read is given back to the system (they read as zeros until
// the writer's next lap). The caller holds `mutex`.
void ringConsume(message_info* msg, int k, uint32_t n);

// Sets every ring to its start state (indexes 0, end marks at RING_SIZE).
void ringInitAll(message_info* msg);
