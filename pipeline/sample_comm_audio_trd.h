// The audio module's worker-thread records and their tables, shared by the
// creators, the destroyers and the workers themselves.
//
// A record is idle while bStart is 0 and no thread is left to join. Its
// creator fills it, sets bStart and starts the worker; the worker reads
// bStart once per pass and clears it when it leaves its loop. The thread
// itself is kept by sample_comm_worker.h: bJoinable stays set until it has
// been joined, also after it ended by itself.
#pragma once

#include <pthread.h>
#include <stdio.h>

#include <atomic>

#include "hi_audio.h"

typedef struct {
    std::atomic<HI_S32> bStart;
    HI_S32 AiDev;
    HI_S32 AiChn;
    HI_S32 AencChn;
    HI_S32 AoDev;
    HI_S32 AoChn;
    HI_S32 bSendAenc;
    HI_S32 bSendAo;
    pthread_t tid;
    HI_BOOL bJoinable;
} SAMPLE_AI_S;

typedef struct {
    std::atomic<HI_S32> bStart;
    pthread_t tid;
    HI_S32 AeChn;
    HI_S32 AdChn;
    FILE* pfd;
    HI_S32 bSendAdChn;
    HI_BOOL bJoinable;
} SAMPLE_AENC_S;

typedef struct {
    std::atomic<HI_S32> bStart;
    HI_S32 AdChn;
    FILE* pfd;
    pthread_t tid;
    HI_BOOL bJoinable;
} SAMPLE_ADEC_S;

typedef struct {
    AUDIO_DEV AoDev;
    std::atomic<HI_S32> bStart;
    pthread_t tid;
    HI_BOOL bJoinable;
} SAMPLE_AO_S;

#define SAMPLE_AUDIO_AI_RECORDS (AI_DEV_MAX_NUM * AI_MAX_CHN_NUM)
#define SAMPLE_AUDIO_AENC_RECORDS AENC_MAX_CHN_NUM
#define SAMPLE_AUDIO_ADEC_RECORDS ADEC_MAX_CHN_NUM
#define SAMPLE_AUDIO_AO_RECORDS AO_DEV_MAX_NUM

extern SAMPLE_AI_S gs_stSampleAi[SAMPLE_AUDIO_AI_RECORDS];
extern SAMPLE_AENC_S gs_stSampleAenc[SAMPLE_AUDIO_AENC_RECORDS];
extern SAMPLE_ADEC_S gs_stSampleAdec[SAMPLE_AUDIO_ADEC_RECORDS];
extern SAMPLE_AO_S gs_stSampleAo[SAMPLE_AUDIO_AO_RECORDS];

// The workers; each takes its record.
void* SAMPLE_COMM_AUDIO_AiProc(void* parg);
void* SAMPLE_COMM_AUDIO_AencProc(void* parg);
void* SAMPLE_COMM_AUDIO_AdecProc(void* parg);
void* SAMPLE_COMM_AUDIO_AoVolProc(void* parg);

// The volume demonstration's pause after each step: sleep(), replaceable so
// that a test can go through a pass without waiting its 90 seconds.
extern unsigned (*SAMPLE_COMM_AUDIO_VolPause)(unsigned seconds);

// Waits up to one second for fd to become readable: 1 readable, 0 time-out,
// -1 the wait failed (a negative fd included).
int SAMPLE_COMM_AUDIO_WaitReadable(HI_S32 fd);
