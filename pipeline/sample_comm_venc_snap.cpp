// JPEG snapshots: a burst of pictures from a snapshot channel, or pictures of
// a channel that already receives, each saved as "snap_<n>.jpg", with the DCF
// thumbnail as "snap_thm_<n>.jpg" on request.
#include <poll.h>

#include "sample_comm_venc.h"
#include "sample_comm_venc_fetch.h"

namespace {

HI_S32 gs_s32SnapCnt = 0;

constexpr int kSnapWaitMs = 10000;
constexpr VENC_FETCH_MSG_S kSnapMsgs = {"HI_MPI_VENC_QueryStatus failed with %#x!", false, "malloc memory failed!"};

enum class Snap { Done, Empty, Failed };

// Writes one fetched picture (and its thumbnail); false after its message.
bool save_picture(const char* caller, const VENC_STREAM_S* stream, bool thumbnail) {
    char szJpgName[64];
    snprintf(szJpgName, sizeof szJpgName, "snap_%d.jpg", gs_s32SnapCnt);
    FILE* pFile = fopen(szJpgName, "wb");
    if (!pFile) {
        SAMPLE_PRT_IN(caller, "open file err");
        return false;
    }
    bool ok = SAMPLE_COMM_VENC_SaveStream(pFile, stream) == HI_SUCCESS;
    if (!ok) SAMPLE_PRT_IN(caller, "save snap picture failed!");
    if (ok && thumbnail) {
        char szThmName[64];
        snprintf(szThmName, sizeof szThmName, "snap_thm_%d.jpg", gs_s32SnapCnt);
        ok = SAMPLE_COMM_VENC_Getdcfinfo(szJpgName, szThmName) == HI_SUCCESS;
        if (!ok) SAMPLE_PRT_IN(caller, "save thm picture failed!");
    }
    fclose(pFile);
    if (ok) ++gs_s32SnapCnt;
    return ok;
}

// Takes `count` pictures; the stream is released on every path.
Snap take_pictures(const char* caller, VENC_CHN VencChn, HI_U32 count, bool save, bool thumbnail) {
    const HI_S32 fd = HI_MPI_VENC_GetFd(VencChn);
    if (fd < 0) {
        SAMPLE_PRT_IN(caller, "HI_MPI_VENC_GetFd faild with%#x!", fd);
        return Snap::Failed;
    }
    for (HI_U32 i = 0; i < count; ++i) {
        struct pollfd wait = {fd, POLLIN, 0};
        const int r = VENC_WaitReadable(&wait, 1, kSnapWaitMs);
        if (r < 0 || (wait.revents & (POLLNVAL | POLLERR))) {
            SAMPLE_PRT_IN(caller, "snap select failed!");
            return Snap::Failed;
        }
        if (r == 0) {
            SAMPLE_PRT_IN(caller, "snap time out!");
            return Snap::Failed;
        }
        if (!(wait.revents & POLLIN)) continue;
        VENC_STREAM_S stStream;
        const VENC_FETCH_E got = VENC_FetchStream(caller, VencChn, -1, &kSnapMsgs, &stStream);
        if (got == VENC_FETCH_EMPTY) return Snap::Empty;
        if (got == VENC_FETCH_FAILED) return Snap::Failed;
        const bool saved = !save || save_picture(caller, &stStream, thumbnail);
        const HI_S32 s32Ret = VENC_ReturnStream(VencChn, &stStream);
        if (!saved) return Snap::Failed;
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT_IN(caller, "HI_MPI_VENC_ReleaseStream failed with %#x!", s32Ret);
            return Snap::Failed;
        }
    }
    return Snap::Done;
}

}  // namespace

HI_S32 SAMPLE_COMM_VENC_SnapProcess(VENC_CHN VencChn, HI_U32 SnapCnt, HI_BOOL bSaveJpg, HI_BOOL bSaveThm) {
    const VENC_RECV_PIC_PARAM_S stRecvParam = {static_cast<HI_S32>(SnapCnt)};
    HI_S32 s32Ret = HI_MPI_VENC_StartRecvFrame(VencChn, &stRecvParam);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VENC_StartRecvPic faild with%#x!", s32Ret);
        return HI_FAILURE;
    }
    // Only a burst that ran through stops receiving; after an empty picture or
    // a failure the channel keeps receiving, and stops by itself once it has
    // taken its count of pictures.
    const Snap snap = take_pictures(__FUNCTION__, VencChn, SnapCnt, bSaveJpg || bSaveThm, bSaveThm);
    if (snap == Snap::Failed) return HI_FAILURE;
    if (snap == Snap::Empty) return HI_SUCCESS;
    s32Ret = HI_MPI_VENC_StopRecvFrame(VencChn);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VENC_StopRecvPic failed with %#x!", s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VENC_SaveJpeg(VENC_CHN VencChn, HI_U32 SnapCnt) {
    return take_pictures(__FUNCTION__, VencChn, SnapCnt, true, false) == Snap::Failed ? HI_FAILURE : HI_SUCCESS;
}
