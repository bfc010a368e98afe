// Taking one encoded stream out of a channel and giving it back, and waiting
// for channels' descriptors, as the stream threads and snapshots do.
#pragma once

#include <poll.h>

#include "sample_comm_venc.h"

// What a fetch reports on failure; the query message takes the channel and
// the code when `query_names_chn`, else the code alone.
typedef struct {
    const char* query_fmt;
    bool query_names_chn;
    const char* alloc_msg;
} VENC_FETCH_MSG_S;

typedef enum { VENC_FETCH_FAILED = -1, VENC_FETCH_GOT = 0, VENC_FETCH_EMPTY = 1 } VENC_FETCH_E;

// Queries the channel, allocates its next stream's packs and gets the stream
// within `s32MilliSec`. GOT: `pstStream` holds the stream, to be handed to
// VENC_ReturnStream. EMPTY: no pack waits (after the note). FAILED: after
// its message, nothing is held.
VENC_FETCH_E VENC_FetchStream(const char* caller, VENC_CHN VencChn, HI_S32 s32MilliSec, const VENC_FETCH_MSG_S* msg,
                              VENC_STREAM_S* pstStream);
// Releases a fetched stream and frees its packs; the release's result.
HI_S32 VENC_ReturnStream(VENC_CHN VencChn, VENC_STREAM_S* pstStream);

// poll() that resumes after a signal with the time left; its result.
int VENC_WaitReadable(struct pollfd* fds, nfds_t n, int timeout_ms);
