/*
 * Moves one encoded stream at a time out of a channel and back, and waits on descriptors. A fetch
 * asks how many packs are waiting, allocates that many records and then gets the stream; the
 * caller's record owns that array until VENC_ReturnStream frees it. Nothing is kept between calls.
 */
#include "sample_comm_venc_fetch.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

long long now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

}  // namespace

VENC_FETCH_E VENC_FetchStream(const char* caller, VENC_CHN VencChn, HI_S32 s32MilliSec, const VENC_FETCH_MSG_S* msg,
                              VENC_STREAM_S* pstStream) {
    memset(pstStream, 0, sizeof *pstStream);
    VENC_CHN_STATUS_S stStat = {};
    HI_S32 s32Ret = HI_MPI_VENC_QueryStatus(VencChn, &stStat);
    if (s32Ret != HI_SUCCESS) {
        // The flag must match the format text, which is given either two arguments or one.
        if (msg->query_names_chn)
            SAMPLE_PRT_IN(caller, msg->query_fmt, VencChn, s32Ret);
        else
            SAMPLE_PRT_IN(caller, msg->query_fmt, s32Ret);
        return VENC_FETCH_FAILED;
    }
    if (stStat.u32CurPacks == 0) {
        SAMPLE_PRT_IN(caller, "NOTE: Current  frame is NULL!");
        return VENC_FETCH_EMPTY;
    }
    pstStream->pstPack = static_cast<VENC_PACK_S*>(malloc(sizeof(VENC_PACK_S) * stStat.u32CurPacks));
    if (!pstStream->pstPack) {
        SAMPLE_PRT_IN(caller, "%s", msg->alloc_msg);
        return VENC_FETCH_FAILED;
    }
    // Tells the get call how many pack records the array can hold.
    pstStream->u32PackCount = stStat.u32CurPacks;
    s32Ret = HI_MPI_VENC_GetStream(VencChn, pstStream, s32MilliSec);
    if (s32Ret != HI_SUCCESS) {
        free(pstStream->pstPack);
        pstStream->pstPack = nullptr;
        SAMPLE_PRT_IN(caller, "HI_MPI_VENC_GetStream failed with %#x!", s32Ret);
        return VENC_FETCH_FAILED;
    }
    return VENC_FETCH_GOT;
}

HI_S32 VENC_ReturnStream(VENC_CHN VencChn, VENC_STREAM_S* pstStream) {
    const HI_S32 s32Ret = HI_MPI_VENC_ReleaseStream(VencChn, pstStream);
    // Freed even when the release fails, but only after it, because the release is still handed
    // the packs.
    free(pstStream->pstPack);
    pstStream->pstPack = nullptr;
    return s32Ret;
}

int VENC_WaitReadable(struct pollfd* fds, nfds_t n, int timeout_ms) {
    const long long deadline = now_ms() + timeout_ms;
    for (;;) {
        const int r = poll(fds, n, timeout_ms);
        if (r >= 0 || errno != EINTR) return r;
        // A 1000 ms wait interrupted after 300 ms resumes with 700. A negative timeout is kept and
        // waits on without limit.
        if (timeout_ms > 0) {
            const long long left = deadline - now_ms();
            timeout_ms = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}
