// Creation and destruction of the audio worker threads.
#include <string.h>

#include "sample_comm_audio.h"
#include "sample_comm_audio_trd.h"
#include "sample_comm_worker.h"

// One record for each possible worker, found by device or channel number. Creators claim and fill
// a record before its thread starts, the worker then uses it through the pointer it was given, and
// destroyers clear its flag and join. Static storage keeps each record valid for as long as its
// thread runs, and its zero start value means idle.
SAMPLE_AI_S gs_stSampleAi[SAMPLE_AUDIO_AI_RECORDS];
SAMPLE_AENC_S gs_stSampleAenc[SAMPLE_AUDIO_AENC_RECORDS];
SAMPLE_ADEC_S gs_stSampleAdec[SAMPLE_AUDIO_ADEC_RECORDS];
SAMPLE_AO_S gs_stSampleAo[SAMPLE_AUDIO_AO_RECORDS];

namespace {

// Guards each table index below. The lower bound matters too, since ids are signed: -1 would pass
// a test against the count alone.
bool in_range(HI_S32 id, HI_S32 count) { return id >= 0 && id < count; }

// Waits for the record's thread, running or ended, and makes the record idle.
// The volume worker looks at its flag only between long passes: it is
// cancelled.
template <class Record>
void stop_worker(Record* r, bool cancel) {
    // No thread left to join: the record is idle, so destroying twice or without a create does
    // nothing.
    if (r->bJoinable != HI_TRUE) return;
    // A flag already at 0 means the worker has left its loop by itself, and only the join remains.
    if (r->bStart != 0) {
        r->bStart = 0;
        // The thread has not been joined yet, so its id is still valid even if it has ended in the
        // meantime.
        if (cancel) pthread_cancel(r->tid);
    }
    SAMPLE_WorkerJoin(SAMPLE_WorkerThread(r));
}

// Claims a record for a new worker: refused while its worker still runs; a
// worker that ended by itself, or is leaving its loop, is joined first. The
// thread, not the flag, tells: a worker that fails before its loop ends with
// its flag still set.
template <class Record>
bool claim(Record* r, const char* func) {
    // A flag of 0 means the thread is ended or about to end, so this join is short. With the flag
    // at 1 a join could block for as long as the worker runs.
    if (r->bStart == 0) SAMPLE_WorkerJoin(SAMPLE_WorkerThread(r));
    if (!SAMPLE_WorkerBusy(SAMPLE_WorkerThread(r))) return true;
    printf("%s: the worker of this channel is still running\n", func);
    return false;
}

// Starts the worker on a filled record; on failure the record stays idle.
template <class Record>
HI_S32 start_worker(Record* r, void* (*entry)(void*), const char* func) {
    // Set before the thread exists: set afterwards, the worker could read 0 on its first look and
    // leave at once.
    r->bStart = 1;
    const int err = SAMPLE_WorkerStart(SAMPLE_WorkerThread(r), entry, r);
    if (err != 0) {
        // No worker will clear the flag, so it is taken back here; otherwise the record would look
        // started.
        r->bStart = 0;
        printf("%s: pthread_create failed: %s\n", func, strerror(err));
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

// Fills the record for either target. The record may be written only after claim has agreed,
// because a running worker reads the same fields.
HI_S32 create_ai(AUDIO_DEV AiDev, AI_CHN AiChn, HI_S32 AencChn, AUDIO_DEV AoDev, AO_CHN AoChn, bool to_aenc,
                 const char* func) {
    if (!in_range(AiDev, AI_DEV_MAX_NUM) || !in_range(AiChn, AI_MAX_CHN_NUM)) {
        printf("%s: invalid ai device %d or channel %d\n", func, AiDev, AiChn);
        return HI_FAILURE;
    }
    // Rows of channels, one per device: device 1, channel 2 is entry AI_MAX_CHN_NUM + 2. Both
    // numbers are checked separately above, as a channel of AI_MAX_CHN_NUM on device 0 would land
    // on channel 0 of device 1.
    SAMPLE_AI_S* r = &gs_stSampleAi[AiDev * AI_MAX_CHN_NUM + AiChn];
    if (!claim(r, func)) return HI_FAILURE;
    r->AiDev = AiDev;
    r->AiChn = AiChn;
    r->AencChn = AencChn;
    r->AoDev = AoDev;
    r->AoChn = AoChn;
    // Exactly one of the two targets is switched on, so the numbers of the other one are never
    // used.
    r->bSendAenc = to_aenc ? 1 : 0;
    r->bSendAo = to_aenc ? 0 : 1;
    return start_worker(r, SAMPLE_COMM_AUDIO_AiProc, func);
}

}  // namespace

// The encoder channel 0 is a filler that the worker ignores.
HI_S32 SAMPLE_COMM_AUDIO_CreatTrdAiAo(AUDIO_DEV AiDev, AI_CHN AiChn, AUDIO_DEV AoDev, AO_CHN AoChn) {
    return create_ai(AiDev, AiChn, 0, AoDev, AoChn, false, __FUNCTION__);
}

HI_S32 SAMPLE_COMM_AUDIO_CreatTrdAiAenc(AUDIO_DEV AiDev, AI_CHN AiChn, AENC_CHN AeChn) {
    return create_ai(AiDev, AiChn, AeChn, 0, 0, true, __FUNCTION__);
}

// On success the file passes to the worker, which closes it when it ends, so the caller must not
// close it. On failure no worker has run and the file stays with the caller.
HI_S32 SAMPLE_COMM_AUDIO_CreatTrdAencAdec(AENC_CHN AeChn, ADEC_CHN AdChn, FILE* pAecFd) {
    if (pAecFd == HI_NULL) return HI_FAILURE;
    if (!in_range(AeChn, SAMPLE_AUDIO_AENC_RECORDS)) {
        printf("%s: invalid aenc channel %d\n", __FUNCTION__, AeChn);
        return HI_FAILURE;
    }
    SAMPLE_AENC_S* r = &gs_stSampleAenc[AeChn];
    if (!claim(r, __FUNCTION__)) return HI_FAILURE;
    r->AeChn = AeChn;
    r->AdChn = AdChn;
    r->pfd = pAecFd;
    r->bSendAdChn = 1;
    return start_worker(r, SAMPLE_COMM_AUDIO_AencProc, __FUNCTION__);
}

// The file changes hands as for the encoder worker. It must be seekable, since the worker goes
// back to its start at each end of file.
HI_S32 SAMPLE_COMM_AUDIO_CreatTrdFileAdec(ADEC_CHN AdChn, FILE* pAdcFd) {
    if (pAdcFd == HI_NULL) return HI_FAILURE;
    if (!in_range(AdChn, SAMPLE_AUDIO_ADEC_RECORDS)) {
        printf("%s: invalid adec channel %d\n", __FUNCTION__, AdChn);
        return HI_FAILURE;
    }
    SAMPLE_ADEC_S* r = &gs_stSampleAdec[AdChn];
    if (!claim(r, __FUNCTION__)) return HI_FAILURE;
    r->AdChn = AdChn;
    r->pfd = pAdcFd;
    return start_worker(r, SAMPLE_COMM_AUDIO_AdecProc, __FUNCTION__);
}

HI_S32 SAMPLE_COMM_AUDIO_CreatTrdAoVolCtrl(AUDIO_DEV AoDev) {
    if (!in_range(AoDev, SAMPLE_AUDIO_AO_RECORDS)) {
        printf("%s: invalid ao device %d\n", __FUNCTION__, AoDev);
        return HI_FAILURE;
    }
    SAMPLE_AO_S* r = &gs_stSampleAo[AoDev];
    if (!claim(r, __FUNCTION__)) return HI_FAILURE;
    r->AoDev = AoDev;
    return start_worker(r, SAMPLE_COMM_AUDIO_AoVolProc, __FUNCTION__);
}

// Blocks until the worker is gone, which can take about a second when no frame arrives. Success is
// also returned when there was no worker.
HI_S32 SAMPLE_COMM_AUDIO_DestoryTrdAi(AUDIO_DEV AiDev, AI_CHN AiChn) {
    if (!in_range(AiDev, AI_DEV_MAX_NUM) || !in_range(AiChn, AI_MAX_CHN_NUM)) {
        printf("%s: invalid ai device %d or channel %d\n", __FUNCTION__, AiDev, AiChn);
        return HI_FAILURE;
    }
    stop_worker(&gs_stSampleAi[AiDev * AI_MAX_CHN_NUM + AiChn], false);
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_AUDIO_DestoryTrdAencAdec(AENC_CHN AeChn) {
    if (!in_range(AeChn, SAMPLE_AUDIO_AENC_RECORDS)) {
        printf("%s: invalid aenc channel %d\n", __FUNCTION__, AeChn);
        return HI_FAILURE;
    }
    stop_worker(&gs_stSampleAenc[AeChn], false);
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_AUDIO_DestoryTrdFileAdec(ADEC_CHN AdChn) {
    if (!in_range(AdChn, SAMPLE_AUDIO_ADEC_RECORDS)) {
        printf("%s: invalid adec channel %d\n", __FUNCTION__, AdChn);
        return HI_FAILURE;
    }
    stop_worker(&gs_stSampleAdec[AdChn], false);
    return HI_SUCCESS;
}

// Cancelling cuts the worker's pause short; a plain join could wait for the rest of a 90-second
// pass.
HI_S32 SAMPLE_COMM_AUDIO_DestoryTrdAoVolCtrl(AUDIO_DEV AoDev) {
    if (!in_range(AoDev, SAMPLE_AUDIO_AO_RECORDS)) {
        printf("%s: invalid ao device %d\n", __FUNCTION__, AoDev);
        return HI_FAILURE;
    }
    stop_worker(&gs_stSampleAo[AoDev], true);
    return HI_SUCCESS;
}

// The loops cover exactly the table sizes, so no range check can fail and the results are dropped.
// Workers are stopped one after another, and their waits add up.
HI_S32 SAMPLE_COMM_AUDIO_DestoryAllTrd(HI_VOID) {
    for (AUDIO_DEV dev = 0; dev < AI_DEV_MAX_NUM; ++dev) {
        for (AI_CHN chn = 0; chn < AI_MAX_CHN_NUM; ++chn) SAMPLE_COMM_AUDIO_DestoryTrdAi(dev, chn);
    }
    for (AENC_CHN chn = 0; chn < SAMPLE_AUDIO_AENC_RECORDS; ++chn) SAMPLE_COMM_AUDIO_DestoryTrdAencAdec(chn);
    for (ADEC_CHN chn = 0; chn < SAMPLE_AUDIO_ADEC_RECORDS; ++chn) SAMPLE_COMM_AUDIO_DestoryTrdFileAdec(chn);
    for (AUDIO_DEV dev = 0; dev < SAMPLE_AUDIO_AO_RECORDS; ++dev) SAMPLE_COMM_AUDIO_DestoryTrdAoVolCtrl(dev);
    return HI_SUCCESS;
}
