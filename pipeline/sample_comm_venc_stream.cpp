// The stream-getting thread: waits on several encoder channels at once and
// appends each channel's streams to its own file ("stream_chn<k><suffix>", a
// file per picture for JPEG); its variant splits H.264 and H.265 streams into
// three temporal-layer files.
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>

#include <vector>

#include "sample_comm_venc.h"
#include "sample_comm_venc_fetch.h"
#include "sample_comm_venc_layers.h"
#include "sample_comm_venc_worker.h"

namespace {

VENC_STREAM_THREAD_PARA_S gs_stPara;
VENC_WORKER_S gs_VencPid;

constexpr int kWaitMs = 2000;
constexpr int kLayers = VENC_LAYER_FILES;
constexpr HI_U32 kNameLen = 32;

constexpr VENC_FETCH_MSG_S kNormalMsgs = {"HI_MPI_VENC_QueryStatus chn[%d] failed with %#x!", true,
                                          "malloc stream pack failed!"};
constexpr VENC_FETCH_MSG_S kLayerMsgs = {"HI_MPI_VENC_Query chn[%d] failed with %#x!", true,
                                         "malloc stream pack failed!"};

// What the thread keeps of the channel at one position of its list.
struct ChannelState {
    VENC_CHN chn = 0;
    PAYLOAD_TYPE_E enType = PT_H264;
    char szPostfix[VENC_POSTFIX_MAX_LEN] = {};
    FILE* pFile[kLayers] = {};
    struct pollfd* wait = nullptr;
    VENC_STREAM_BUF_INFO_S stStreamBufInfo = {};
    HI_U32 u32PicCnt = 0;
};

void close_files(std::vector<ChannelState>& chans) {
    for (ChannelState& c : chans)
        for (FILE*& f : c.pFile)
            if (f) {
                fclose(f);
                f = nullptr;
            }
}

FILE* open_named(const char* caller, const char* name) {
    FILE* f = fopen(name, "wb");
    if (!f) SAMPLE_PRT_IN(caller, "open file[%s] failed!", name);
    return f;
}

// The set-up common to both variants: type, suffix, descriptor and buffer
// information of the channel; false after its message.
bool set_up_channel(const char* caller, ChannelState* c) {
    VENC_CHN_ATTR_S stVencChnAttr;
    HI_S32 s32Ret = HI_MPI_VENC_GetChnAttr(c->chn, &stVencChnAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT_IN(caller, "HI_MPI_VENC_GetChnAttr chn[%d] failed with %#x!", c->chn, s32Ret);
        return false;
    }
    c->enType = stVencChnAttr.stVencAttr.enType;
    s32Ret = SAMPLE_COMM_VENC_GetFilePostfix(c->enType, c->szPostfix);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT_IN(caller, "SAMPLE_COMM_VENC_GetFilePostfix [%d] failed with %#x!", c->enType, s32Ret);
        return false;
    }
    return true;
}

bool watch_channel(const char* caller, ChannelState* c, struct pollfd* wait) {
    const HI_S32 fd = HI_MPI_VENC_GetFd(c->chn);
    if (fd < 0) {
        SAMPLE_PRT_IN(caller, "HI_MPI_VENC_GetFd failed with %#x!", fd);
        return false;
    }
    *wait = {fd, POLLIN, 0};
    c->wait = wait;
    const HI_S32 s32Ret = HI_MPI_VENC_GetStreamBufInfo(c->chn, &c->stStreamBufInfo);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT_IN(caller, "HI_MPI_VENC_GetStreamBufInfo failed with %#x!", s32Ret);
        return false;
    }
    return true;
}

// Waits for any channel's stream: the number of readable descriptors, 0 on a
// time-out, -1 on an error. A descriptor that cannot be watched any more is
// reported and left out from then on.
int wait_streams(const char* caller, std::vector<struct pollfd>& waits) {
    const int r = VENC_WaitReadable(waits.data(), waits.size(), kWaitMs);
    if (r <= 0) return r;
    for (struct pollfd& w : waits) {
        if (w.revents & (POLLNVAL | POLLERR)) {
            SAMPLE_PRT_IN(caller, "descriptor %d cannot be watched any more", w.fd);
            w.fd = -1;
            w.revents = 0;
        }
    }
    return r;
}

bool readable(const ChannelState& c) { return c.wait && (c.wait->revents & POLLIN); }

enum class Saved { Ok, CycleEnds, ThreadEnds };

// A stream to the channel's file; a JPEG picture to a file of its own.
Saved save_normal(const char* caller, ChannelState* c, HI_S32 k, const VENC_STREAM_S* stream) {
    FILE* f = c->pFile[0];
    if (c->enType == PT_JPEG) {
        char name[kNameLen];
        snprintf(name, sizeof name, "stream_chn%d_%u%s", k, c->u32PicCnt, c->szPostfix);
        f = fopen(name, "wb");
        if (!f) {
            SAMPLE_PRT_IN(caller, "open file err!");
            return Saved::ThreadEnds;
        }
    }
    Saved result = Saved::Ok;
    if (SAMPLE_COMM_VENC_SaveStream(f, stream) != HI_SUCCESS) {
        SAMPLE_PRT_IN(caller, "save stream failed!");
        result = Saved::CycleEnds;
    }
    if (c->enType == PT_JPEG) fclose(f);
    return result;
}

bool save_layers(const char* caller, ChannelState* c, const VENC_STREAM_S* stream) {
    const HI_S32 ref = VENC_StreamRefType(c->enType, stream);
    for (int j = 0; j < kLayers; ++j) {
        if (!VENC_LayerTakes(j, ref)) continue;
        if (SAMPLE_COMM_VENC_SaveStream(c->pFile[j], stream) != HI_SUCCESS) {
            SAMPLE_PRT_IN(caller, "save stream failed!");
            return false;
        }
    }
    return true;
}

// Serves the channels whose streams wait, in list order. False when the
// thread must end.
bool serve_cycle(const char* caller, std::vector<ChannelState>& chans, bool layers) {
    for (HI_S32 k = 0; k < static_cast<HI_S32>(chans.size()); ++k) {
        ChannelState& c = chans[k];
        if (!readable(c)) continue;
        VENC_STREAM_S stStream;
        const VENC_FETCH_E got = VENC_FetchStream(caller, c.chn, 1, layers ? &kLayerMsgs : &kNormalMsgs, &stStream);
        if (got == VENC_FETCH_EMPTY) continue;
        if (got == VENC_FETCH_FAILED) return true;
        const Saved saved = layers ? (save_layers(caller, &c, &stStream) ? Saved::Ok : Saved::CycleEnds)
                                   : save_normal(caller, &c, k, &stStream);
        const HI_S32 s32Ret = VENC_ReturnStream(c.chn, &stStream);
        if (saved == Saved::ThreadEnds) return false;
        if (saved == Saved::CycleEnds) return true;
        if (s32Ret != HI_SUCCESS) {
            if (!layers) SAMPLE_PRT_IN(caller, "HI_MPI_VENC_ReleaseStream failed!");
            return true;
        }
        ++c.u32PicCnt;
    }
    return true;
}

void run_loop(const char* caller, std::vector<ChannelState>& chans, std::vector<struct pollfd>& waits, bool layers) {
    while (VENC_GetRun(&gs_stPara.bThreadRun) == 1) {
        const int r = wait_streams(caller, waits);
        if (r < 0) {
            SAMPLE_PRT_IN(caller, "select failed!");
            return;
        }
        if (r == 0) {
            SAMPLE_PRT_IN(caller, "get venc stream time out, exit thread");
            continue;
        }
        if (!serve_cycle(caller, chans, layers)) return;
    }
}

// Both variants: channel k of the list at position k; the normal variant
// opens one file per non-JPEG channel, the layer variant three per channel.
HI_VOID* stream_thread(const char* caller, bool layers) {
    const HI_S32 s32ChnTotal = gs_stPara.s32ChnCnt;
    if (s32ChnTotal >= VENC_STREAM_MAX_CHN) {
        SAMPLE_PRT_IN(caller, "input count invaild");
        return nullptr;
    }
    std::vector<ChannelState> chans(static_cast<size_t>(s32ChnTotal));
    std::vector<struct pollfd> waits(chans.size());
    for (HI_S32 k = 0; k < s32ChnTotal; ++k) {
        ChannelState& c = chans[k];
        c.chn = layers ? k : gs_stPara.aVencChn[k];
        bool ok = set_up_channel(caller, &c);
        char name[kNameLen];
        for (int j = 0; ok && j < kLayers; ++j) {
            if (layers) {
                // Each channel has three slots of its own, so no two channels share a file.
                snprintf(name, sizeof name, "Tid%d%s", k * kLayers + j, c.szPostfix);
            } else if (j == 0 && c.enType != PT_JPEG) {
                snprintf(name, sizeof name, "stream_chn%d%s", k, c.szPostfix);
            } else {
                continue;
            }
            c.pFile[j] = open_named(caller, name);
            ok = c.pFile[j] != nullptr;
        }
        if (!ok || !watch_channel(caller, &c, &waits[k])) {
            close_files(chans);
            return nullptr;
        }
    }
    run_loop(caller, chans, waits, layers);
    close_files(chans);
    return nullptr;
}

}  // namespace

HI_VOID* SAMPLE_COMM_VENC_GetVencStreamProc(HI_VOID*) {
    prctl(PR_SET_NAME, "GetVencStream", 0, 0, 0);
    return stream_thread(__FUNCTION__, false);
}

HI_VOID* SAMPLE_COMM_VENC_GetVencStreamProc_Svc_t(HI_VOID*) { return stream_thread(__FUNCTION__, true); }

HI_S32 SAMPLE_COMM_VENC_StartGetStream(const VENC_CHN VeChn[], HI_S32 s32Cnt) {
    if (!VENC_ChnCountFits(__FUNCTION__, s32Cnt)) return EINVAL;
    const HI_S32 s32Ret = VENC_WorkerClaim(&gs_VencPid, __FUNCTION__);
    if (s32Ret != HI_SUCCESS) return s32Ret;
    gs_stPara.s32ChnCnt = s32Cnt;
    for (HI_S32 i = 0; i < s32Cnt; ++i) gs_stPara.aVencChn[i] = VeChn[i];
    return VENC_WorkerStart(&gs_VencPid, SAMPLE_COMM_VENC_GetVencStreamProc, &gs_stPara, &gs_stPara.bThreadRun,
                            __FUNCTION__);
}

HI_S32 SAMPLE_COMM_VENC_StartGetStream_Svc_t(HI_S32 s32Cnt) {
    if (!VENC_ChnCountFits(__FUNCTION__, s32Cnt)) return EINVAL;
    const HI_S32 s32Ret = VENC_WorkerClaim(&gs_VencPid, __FUNCTION__);
    if (s32Ret != HI_SUCCESS) return s32Ret;
    gs_stPara.s32ChnCnt = s32Cnt;
    return VENC_WorkerStart(&gs_VencPid, SAMPLE_COMM_VENC_GetVencStreamProc_Svc_t, &gs_stPara, &gs_stPara.bThreadRun,
                            __FUNCTION__);
}

HI_S32 SAMPLE_COMM_VENC_StopGetStream(HI_VOID) {
    VENC_WorkerStop(&gs_VencPid, &gs_stPara.bThreadRun);
    return HI_SUCCESS;
}
