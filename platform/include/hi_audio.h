/* Records shared by the audio units: AI (input devices), AO (output devices),
 * AENC (encoder channels) and ADEC (decoder channels).
 *
 * Samples are 16-bit signed, native byte order. A stereo frame carries its two
 * channels in two buffers (left, right); a mono frame uses the first only. */
#ifndef HI_AUDIO_H
#define HI_AUDIO_H

#include "hi_errors.h"
#include "hi_types.h"
#include "hi_video.h"

typedef HI_S32 AUDIO_DEV;
typedef HI_S32 AI_CHN;
typedef HI_S32 AO_CHN;
typedef HI_S32 AENC_CHN;
typedef HI_S32 ADEC_CHN;

#define AI_DEV_MAX_NUM 2
#define AI_MAX_CHN_NUM 16   /* channels of one input device */
#define AO_DEV_MAX_NUM 3
#define AO_MAX_CHN_NUM 3    /* channels 0-2 of one output device */
#define AENC_MAX_CHN_NUM 32
#define ADEC_MAX_CHN_NUM 32

#define MAX_AUDIO_FRAME_NUM 50    /* the deepest frame or packet queue of a channel */
#define MAX_AUDIO_POINT_NUM 2048  /* the most samples per channel in one frame */
#define MIN_AUDIO_POINT_NUM 80    /* the fewest samples per channel in one frame */
#define MAX_AUDIO_STREAM_LEN 8192 /* the longest encoded packet, in bytes */

typedef enum {
    AUDIO_SAMPLE_RATE_8000 = 8000,
    AUDIO_SAMPLE_RATE_11025 = 11025,
    AUDIO_SAMPLE_RATE_12000 = 12000,
    AUDIO_SAMPLE_RATE_16000 = 16000,
    AUDIO_SAMPLE_RATE_22050 = 22050,
    AUDIO_SAMPLE_RATE_24000 = 24000,
    AUDIO_SAMPLE_RATE_32000 = 32000,
    AUDIO_SAMPLE_RATE_44100 = 44100,
    AUDIO_SAMPLE_RATE_48000 = 48000,
    AUDIO_SAMPLE_RATE_64000 = 64000,
    AUDIO_SAMPLE_RATE_96000 = 96000,
    AUDIO_SAMPLE_RATE_BUTT
} AUDIO_SAMPLE_RATE_E;

/* Sample width codes; the units work on 16-bit samples only. */
typedef enum {
    AUDIO_BIT_WIDTH_8 = 0,
    AUDIO_BIT_WIDTH_16 = 1,
    AUDIO_BIT_WIDTH_24 = 2,
    AUDIO_BIT_WIDTH_BUTT
} AUDIO_BIT_WIDTH_E;

typedef enum {
    AUDIO_SOUND_MODE_MONO = 0,
    AUDIO_SOUND_MODE_STEREO = 1,
    AUDIO_SOUND_MODE_BUTT
} AUDIO_SOUND_MODE_E;

/* Interface mode of a device's serial audio port. */
typedef enum {
    AIO_MODE_I2S_MASTER = 0,
    AIO_MODE_I2S_SLAVE = 1,
    AIO_MODE_PCM_SLAVE_STD = 2,
    AIO_MODE_PCM_SLAVE_NSTD = 3,
    AIO_MODE_PCM_MASTER_STD = 4,
    AIO_MODE_PCM_MASTER_NSTD = 5,
    AIO_MODE_BUTT
} AIO_MODE_E;

/* What the device's port is wired to. */
typedef enum {
    AIO_I2STYPE_INNERCODEC = 0, /* the board's inner codec ("/dev/acodec") */
    AIO_I2STYPE_INNERHDMI = 1,
    AIO_I2STYPE_EXTERN = 2,
    AIO_I2STYPE_BUTT
} AIO_I2STYPE_E;

/* Public attributes of an input or output device.
 *
 * u32ChnCnt counts mono slots: 1, 2, 4, 8 or 16. A stereo device pairs them,
 * so it has u32ChnCnt / 2 channels, each carrying left and right.
 * u32FrmNum is the depth, in frames, of each channel's queue (2 to
 * MAX_AUDIO_FRAME_NUM); u32PtNumPerFrm the samples per channel in one frame
 * (MIN_AUDIO_POINT_NUM to MAX_AUDIO_POINT_NUM). */
typedef struct {
    AUDIO_SAMPLE_RATE_E enSamplerate;
    AUDIO_BIT_WIDTH_E enBitwidth;
    AIO_MODE_E enWorkmode;
    AUDIO_SOUND_MODE_E enSoundmode;
    HI_U32 u32EXFlag;      /* 8-bit samples widened to 16 bits (1) or not (0) */
    HI_U32 u32FrmNum;
    HI_U32 u32PtNumPerFrm;
    HI_U32 u32ChnCnt;
    HI_U32 u32ClkSel;      /* 0: the device's own clock, 1: shared with its peer */
    AIO_I2STYPE_E enI2sType;
} AIO_ATTR_S;

/* One frame of PCM. u64VirAddr[0] holds the left (or only) channel,
 * u64VirAddr[1] the right; u32Len is the bytes in each buffer. */
typedef struct {
    AUDIO_BIT_WIDTH_E enBitwidth;
    AUDIO_SOUND_MODE_E enSoundmode;
    HI_U8* u64VirAddr[2];
    HI_U64 u64PhyAddr[2];
    HI_U64 u64TimeStamp;   /* microseconds */
    HI_U32 u32Seq;         /* frame number within its channel */
    HI_U32 u32Len;
    HI_U32 u32PoolId[2];
} AUDIO_FRAME_S;

/* The echo-cancellation reference that comes with a captured frame: what the
 * paired output played meanwhile. bValid is HI_FALSE when no reference is
 * enabled. */
typedef struct {
    AUDIO_FRAME_S stRefFrame;
    HI_BOOL bValid;
    HI_BOOL bSysBind;
} AEC_FRAME_S;

/* One encoded packet. */
typedef struct {
    HI_U8* pStream;
    HI_U64 u64PhyAddr;
    HI_U32 u32Len;         /* bytes at pStream */
    HI_U64 u64TimeStamp;
    HI_U32 u32Seq;
} AUDIO_STREAM_S;

/* Fade rate codes: the gain ramps over 2^code milliseconds (1 to 128 ms). */
typedef enum {
    AUDIO_FADE_RATE_1 = 0,
    AUDIO_FADE_RATE_2 = 1,
    AUDIO_FADE_RATE_4 = 2,
    AUDIO_FADE_RATE_8 = 3,
    AUDIO_FADE_RATE_16 = 4,
    AUDIO_FADE_RATE_32 = 5,
    AUDIO_FADE_RATE_64 = 6,
    AUDIO_FADE_RATE_128 = 7,
    AUDIO_FADE_RATE_BUTT
} AUDIO_FADE_RATE_E;

typedef struct {
    HI_BOOL bFade;
    AUDIO_FADE_RATE_E enFadeInRate;
    AUDIO_FADE_RATE_E enFadeOutRate;
} AUDIO_FADE_S;

/* ---- Voice-quality enhancement (VQE) ------------------------------------
 * The units keep these settings and report them back; the sound passes
 * through unchanged. */

typedef enum {
    VQE_WORKSTATE_COMMON = 0,
    VQE_WORKSTATE_MUSIC = 1,
    VQE_WORKSTATE_NOISY = 2,
    VQE_WORKSTATE_BUTT
} VQE_WORKSTATE_E;

/* Bits of u32OpenMask: the stages switched on. */
#define VQE_MASK_HPF 0x1   /* high-pass filter */
#define VQE_MASK_AEC 0x2   /* echo cancellation (talk only) */
#define VQE_MASK_ANR 0x4   /* noise reduction */
#define VQE_MASK_AGC 0x8   /* gain control */
#define VQE_MASK_EQ 0x10   /* equaliser */
#define VQE_MASK_DRC 0x20  /* dynamic range control (record and output) */
#define VQE_MASK_ALL 0x3F

typedef struct {
    HI_BOOL bUsrMode;      /* HI_FALSE: the unit's defaults */
    HI_U32 u32HpfFreq;     /* cut-off in Hz: 80, 120 or 150 */
} VQE_HPF_CONFIG_S;

typedef struct {
    HI_BOOL bUsrMode;
    HI_S8 s8CngMode;       /* comfort noise on (1) or off (0) */
    HI_S8 s8NearAllPassEnergy;
    HI_S8 s8NearCleanSupEnergy;
    HI_S8 s8Reserved;
    HI_S16 s16DTHnlSortQTh;
    HI_S16 s16EchoBandLow;
    HI_S16 s16EchoBandHigh;
    HI_S16 s16Reserved;
} VQE_AEC_CONFIG_S;

typedef struct {
    HI_BOOL bUsrMode;
    HI_S16 s16NrIntensity; /* 0-25 */
    HI_S16 s16NoiseDbThr;  /* 30-60 */
    HI_S8 s8SpProSwitch;   /* music detection on (1) or off (0) */
    HI_S8 s8Reserved[3];
} VQE_ANR_CONFIG_S;

typedef struct {
    HI_BOOL bUsrMode;
    HI_S8 s8TargetLevel;   /* dB, -40 to -1 */
    HI_S8 s8NoiseFloor;    /* dB, -65 to -20 */
    HI_S8 s8MaxGain;       /* dB, 0 to 30 */
    HI_S8 s8AdjustSpeed;   /* dB/s, 0 to 10 */
} VQE_AGC_CONFIG_S;

typedef struct {
    HI_S8 s8GaindB[10];    /* gain of each of ten bands, -50 to 20 dB */
    HI_S8 s8Reserved[2];
} VQE_EQ_CONFIG_S;

typedef struct {
    HI_BOOL bUsrMode;
    HI_S16 s16AttackTime;  /* ms */
    HI_S16 s16ReleaseTime; /* ms */
    HI_S16 s16OldLevDb;
    HI_S16 s16NewLevDb;
} VQE_DRC_CONFIG_S;

/* Record VQE of an input channel (no echo cancellation). */
typedef struct {
    HI_U32 u32OpenMask;
    HI_S32 s32WorkSampleRate; /* 8000, 16000 or 48000 */
    HI_S32 s32FrameSample;    /* samples per channel the stages work on: 80-4096 */
    VQE_WORKSTATE_E enWorkstate;
    HI_S32 s32InChNum;        /* 1 or 2 */
    HI_S32 s32OutChNum;       /* 1 or 2 */
    VQE_HPF_CONFIG_S stHpfCfg;
    VQE_ANR_CONFIG_S stAnrCfg;
    VQE_AGC_CONFIG_S stAgcCfg;
    VQE_EQ_CONFIG_S stEqCfg;
    VQE_DRC_CONFIG_S stDrcCfg;
} AI_RECORDVQE_CONFIG_S;

/* Talk VQE of an input channel, with echo cancellation against an output. */
typedef struct {
    HI_U32 u32OpenMask;
    HI_S32 s32WorkSampleRate; /* 8000 or 16000 */
    HI_S32 s32FrameSample;
    VQE_WORKSTATE_E enWorkstate;
    VQE_HPF_CONFIG_S stHpfCfg;
    VQE_AEC_CONFIG_S stAecCfg;
    VQE_ANR_CONFIG_S stAnrCfg;
    VQE_AGC_CONFIG_S stAgcCfg;
    VQE_EQ_CONFIG_S stEqCfg;
} AI_TALKVQE_CONFIG_S;

/* VQE of an output channel (no echo cancellation). */
typedef struct {
    HI_U32 u32OpenMask;
    HI_S32 s32WorkSampleRate; /* 8000, 16000 or 48000 */
    HI_S32 s32FrameSample;
    VQE_WORKSTATE_E enWorkstate;
    VQE_HPF_CONFIG_S stHpfCfg;
    VQE_ANR_CONFIG_S stAnrCfg;
    VQE_AGC_CONFIG_S stAgcCfg;
    VQE_EQ_CONFIG_S stEqCfg;
    VQE_DRC_CONFIG_S stDrcCfg;
} AO_VQE_CONFIG_S;

#ifdef __cplusplus
static_assert(sizeof(AUDIO_FRAME_S) == 64, "an audio frame record is 64 bytes");
static_assert(sizeof(AEC_FRAME_S) == 72, "the echo reference record is 72 bytes");
#endif

#endif
