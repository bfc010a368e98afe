// The frame sender: takes each processed frame of one VPSS channel, attaches a
// QP map and a skip-weight map to it and sends it to every H.264 and H.265
// channel of its list. Eight frame slots rotate with eight map slots.
#include <errno.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "sample_comm_venc.h"
#include "sample_comm_venc_worker.h"

namespace {

VENC_QPMAP_THREAD_PARA_S stQpMapSendFramePara;
VENC_WORKER_S gs_VencQpmapPid;

constexpr HI_U32 kSlots = 8;
constexpr HI_S32 kFrameWaitMs = 1000;
// A send waits for room without limit: an encoder channel drains its input
// queue, and one that stops receiving or is destroyed ends the wait.
constexpr HI_S32 kSendWaitMs = -1;
// After a fetch that failed at once, the sender pauses this long before the next.
constexpr useconds_t kFetchBackoffUs = 10000;
constexpr HI_U8 kQpMapByte = 0x5E;
constexpr HI_U8 kSkipWeightByte = 0x88;

struct MapBlock {
    HI_U32 slot_size = 0;
    HI_U8 fill = 0;
    HI_U64 phys = 0;
    HI_VOID* virt = nullptr;

    HI_U64 slot_phys(HI_U32 i) const { return phys + static_cast<HI_U64>(i) * slot_size; }
    void fill_slot(HI_U32 i) const { memset(static_cast<HI_U8*>(virt) + static_cast<size_t>(i) * slot_size, fill, slot_size); }
};

// The QP map, the H.264 skip-weight map and the H.265 skip-weight map.
enum { QP_MAP = 0, SKIP_H264 = 1, SKIP_H265 = 2, MAP_BLOCKS = 3 };

void size_blocks(const SIZE_S& s, MapBlock* b) {
    const HI_U32 W = s.u32Width, H = s.u32Height;
    b[QP_MAP] = {((W + 511) / 512) * 32 * ((H + 15) / 16), kQpMapByte};
    b[SKIP_H264] = {((W + 511) / 512) * 16 * ((H + 15) / 16), kSkipWeightByte};
    b[SKIP_H265] = {((W + 2047) / 2048) * 16 * ((H + 63) / 64), kSkipWeightByte};
}

// Frees the first `count` blocks, each even when another's free fails.
void free_blocks(const char* caller, MapBlock* b, int count) {
    for (int n = 0; n < count; ++n) {
        const HI_S32 s32Ret = HI_MPI_SYS_MmzFree(b[n].phys, b[n].virt);
        if (s32Ret != HI_SUCCESS) SAMPLE_PRT_IN(caller, "HI_MPI_SYS_MmzFree err:0x%x", s32Ret);
    }
}

bool alloc_blocks(const char* caller, MapBlock* b) {
    for (int n = 0; n < MAP_BLOCKS; ++n) {
        const HI_S32 s32Ret = HI_MPI_SYS_MmzAlloc(&b[n].phys, &b[n].virt, nullptr, nullptr, b[n].slot_size * kSlots);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT_IN(caller, "HI_MPI_SYS_MmzAlloc err:0x%x", s32Ret);
            free_blocks(caller, b, n);
            return false;
        }
    }
    return true;
}

bool deepen_channel(const char* caller, VPSS_GRP grp, VPSS_CHN chn) {
    VPSS_CHN_ATTR_S stChnAttr;
    HI_S32 s32Ret = HI_MPI_VPSS_GetChnAttr(grp, chn, &stChnAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT_IN(caller, "HI_MPI_VPSS_GetChnAttr err:0x%x", s32Ret);
        return false;
    }
    stChnAttr.u32Depth = 3;
    s32Ret = HI_MPI_VPSS_SetChnAttr(grp, chn, &stChnAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT_IN(caller, "HI_MPI_VPSS_SetChnAttr err:0x%x", s32Ret);
        return false;
    }
    return true;
}

long long now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Sends slot i's frame with its maps to every H.264 and H.265 channel of the
// list; false when a send failed (the remaining channels get nothing).
bool send_to_channels(const char* caller, const VENC_QPMAP_THREAD_PARA_S* para, const MapBlock* b, HI_U32 i,
                      USER_FRAME_INFO_S* frame) {
    USER_RC_INFO_S& rc = frame->stUserRcInfo;
    for (HI_S32 k = 0; k < para->s32ChnCnt; ++k) {
        VENC_CHN_ATTR_S stChnAttr;
        if (HI_MPI_VENC_GetChnAttr(para->aVencChn[k], &stChnAttr) != HI_SUCCESS) continue;
        if (stChnAttr.stVencAttr.enType == PT_H264)
            rc.u64SkipWeightPhyAddr = b[SKIP_H264].slot_phys(i);
        else if (stChnAttr.stVencAttr.enType == PT_H265)
            rc.u64SkipWeightPhyAddr = b[SKIP_H265].slot_phys(i);
        else
            continue;
        rc.bSkipWeightValid = HI_TRUE;
        rc.bQpMapValid = HI_TRUE;
        rc.u32BlkStartQp = 30;
        rc.u64QpMapPhyAddr = b[QP_MAP].slot_phys(i);
        rc.enFrameType = static_cast<decltype(rc.enFrameType)>(1);
        const HI_S32 s32Ret = HI_MPI_VENC_SendFrameEx(para->aVencChn[k], frame, kSendWaitMs);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT_IN(caller, "HI_MPI_VENC_SendFrame err:0x%x", s32Ret);
            return false;
        }
    }
    return true;
}

void send_loop(const char* caller, VENC_QPMAP_THREAD_PARA_S* para, const MapBlock* b) {
    std::vector<USER_FRAME_INFO_S> frames(kSlots);
    HI_U32 i = 0;
    while (VENC_GetRun(&para->bThreadRun) == 1) {
        USER_FRAME_INFO_S& frame = frames[i];
        memset(&frame, 0, sizeof frame);
        const long long asked = now_ms();
        HI_S32 s32Ret = HI_MPI_VPSS_GetChnFrame(para->VpssGrp, para->VpssChn, &frame.stUserFrame, kFrameWaitMs);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT_IN(caller, "HI_MPI_VPSS_GetChnFrame err:0x%x", s32Ret);
            if (now_ms() - asked < kFrameWaitMs / 2) usleep(kFetchBackoffUs);
            continue;
        }
        for (int n = 0; n < MAP_BLOCKS; ++n) b[n].fill_slot(i);
        const bool all_sent = send_to_channels(caller, para, b, i, &frame);
        s32Ret = HI_MPI_VPSS_ReleaseChnFrame(para->VpssGrp, para->VpssChn, &frame.stUserFrame);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT_IN(caller, "HI_MPI_VPSS_ReleaseChnFrame err:0x%x", s32Ret);
            return;
        }
        if (all_sent) i = (i + 1) % kSlots;
    }
}

}  // namespace

HI_VOID* SAMPLE_COMM_QpmapSendFrameProc(HI_VOID* p) {
    auto* para = static_cast<VENC_QPMAP_THREAD_PARA_S*>(p);
    MapBlock blocks[MAP_BLOCKS];
    size_blocks(para->stSize, blocks);
    if (!alloc_blocks(__FUNCTION__, blocks)) return nullptr;
    if (deepen_channel(__FUNCTION__, para->VpssGrp, para->VpssChn)) send_loop(__FUNCTION__, para, blocks);
    free_blocks(__FUNCTION__, blocks, MAP_BLOCKS);
    return nullptr;
}

HI_S32 SAMPLE_COMM_VENC_QpmapSendFrame(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, const VENC_CHN VeChn[], HI_S32 s32Cnt,
                                       SIZE_S stSize) {
    if (!VENC_ChnCountFits(__FUNCTION__, s32Cnt)) return EINVAL;
    const HI_S32 s32Ret = VENC_WorkerClaim(&gs_VencQpmapPid, __FUNCTION__);
    if (s32Ret != HI_SUCCESS) return s32Ret;
    VENC_QPMAP_THREAD_PARA_S& para = stQpMapSendFramePara;
    para.VpssGrp = VpssGrp;
    para.VpssChn = VpssChn;
    para.s32ChnCnt = s32Cnt;
    for (HI_S32 k = 0; k < s32Cnt; ++k) para.aVencChn[k] = VeChn[k];
    para.stSize = stSize;
    return VENC_WorkerStart(&gs_VencQpmapPid, SAMPLE_COMM_QpmapSendFrameProc, &para, &para.bThreadRun, __FUNCTION__);
}

HI_S32 SAMPLE_COMM_VENC_StopSendQpmapFrame(HI_VOID) {
    VENC_WorkerStop(&gs_VencQpmapPid, &stQpMapSendFramePara.bThreadRun);
    return HI_SUCCESS;
}
