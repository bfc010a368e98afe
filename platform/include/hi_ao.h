/* AO unit: audio output devices 0-2 with channels 0-2, resampling, VQE,
 * volume and mute.
 *
 * Each channel queues up to u32FrmNum frames; the device's clock plays
 * u32PtNumPerFrm samples of every channel each frame period, applying the
 * device's volume and mute. */
#ifndef HI_AO_H
#define HI_AO_H

#include "hi_audio.h"

#define AO_VOLUME_MIN (-121) /* dB */
#define AO_VOLUME_MAX 6

/* Frames held by a channel's queue. */
typedef struct {
    HI_U32 u32ChnTotalNum;
    HI_U32 u32ChnFreeNum;
    HI_U32 u32ChnBusyNum;
} AO_CHN_STATE_S;

#define HI_ERR_AO_INVALID_DEVID HI_DEF_ERR(HI_ID_AO, HI_ERRNO_INVALID_DEVID)
#define HI_ERR_AO_INVALID_CHNID HI_DEF_ERR(HI_ID_AO, HI_ERRNO_INVALID_CHNID)
#define HI_ERR_AO_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_AO, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_AO_NULL_PTR HI_DEF_ERR(HI_ID_AO, HI_ERRNO_NULL_PTR)
#define HI_ERR_AO_NOT_CONFIG HI_DEF_ERR(HI_ID_AO, HI_ERRNO_NOT_CONFIG)
#define HI_ERR_AO_NOT_SUPPORT HI_DEF_ERR(HI_ID_AO, HI_ERRNO_NOT_SUPPORT)
#define HI_ERR_AO_NOT_PERM HI_DEF_ERR(HI_ID_AO, HI_ERRNO_NOT_PERM)
#define HI_ERR_AO_NOT_ENABLED HI_DEF_ERR(HI_ID_AO, HI_ERRNO_UNEXIST)
#define HI_ERR_AO_NOMEM HI_DEF_ERR(HI_ID_AO, HI_ERRNO_NOMEM)
#define HI_ERR_AO_BUF_FULL HI_DEF_ERR(HI_ID_AO, HI_ERRNO_BUF_FULL)
#define HI_ERR_AO_NOT_READY HI_DEF_ERR(HI_ID_AO, HI_ERRNO_NOT_READY)
#define HI_ERR_AO_BUSY HI_DEF_ERR(HI_ID_AO, HI_ERRNO_BUSY)

#ifdef __cplusplus
extern "C" {
#endif

/* Attributes can be set only while the device is disabled. */
HI_S32 HI_MPI_AO_SetPubAttr(AUDIO_DEV AoDevId, const AIO_ATTR_S* pstAttr);
HI_S32 HI_MPI_AO_GetPubAttr(AUDIO_DEV AoDevId, AIO_ATTR_S* pstAttr);
HI_S32 HI_MPI_AO_Enable(AUDIO_DEV AoDevId);
/* Disables the device's channels and drops what they queued. Disabling a
 * disabled device succeeds. */
HI_S32 HI_MPI_AO_Disable(AUDIO_DEV AoDevId);

/* Channels 0-2 of an enabled device. Enabling an enabled channel succeeds.
 * The disabling calls (channel, resampling, VQE) succeed on a channel that is
 * off, and on a disabled device. */
HI_S32 HI_MPI_AO_EnableChn(AUDIO_DEV AoDevId, AO_CHN AoChn);
HI_S32 HI_MPI_AO_DisableChn(AUDIO_DEV AoDevId, AO_CHN AoChn);

/* Frames sent to the channel come at enInSampleRate and are converted to the
 * device's rate. The device must be enabled; the channel may be enabled
 * before or after (so are the VQE calls). Refused while the channel already
 * resamples. */
HI_S32 HI_MPI_AO_EnableReSmp(AUDIO_DEV AoDevId, AO_CHN AoChn, AUDIO_SAMPLE_RATE_E enInSampleRate);
HI_S32 HI_MPI_AO_DisableReSmp(AUDIO_DEV AoDevId, AO_CHN AoChn);

HI_S32 HI_MPI_AO_SetVqeAttr(AUDIO_DEV AoDevId, AO_CHN AoChn, const AO_VQE_CONFIG_S* pstVqeConfig);
HI_S32 HI_MPI_AO_GetVqeAttr(AUDIO_DEV AoDevId, AO_CHN AoChn, AO_VQE_CONFIG_S* pstVqeConfig);
HI_S32 HI_MPI_AO_EnableVqe(AUDIO_DEV AoDevId, AO_CHN AoChn);
HI_S32 HI_MPI_AO_DisableVqe(AUDIO_DEV AoDevId, AO_CHN AoChn);

/* Queues one frame (its sound mode must match the device's). s32MilliSec:
 * 0 does not wait, -1 waits without limit, else the most milliseconds to
 * wait for room (HI_ERR_AO_BUF_FULL when none came). The samples are copied. */
HI_S32 HI_MPI_AO_SendFrame(AUDIO_DEV AoDevId, AO_CHN AoChn, const AUDIO_FRAME_S* pstData, HI_S32 s32MilliSec);
HI_S32 HI_MPI_AO_ClearChnBuf(AUDIO_DEV AoDevId, AO_CHN AoChn);
HI_S32 HI_MPI_AO_QueryChnStat(AUDIO_DEV AoDevId, AO_CHN AoChn, AO_CHN_STATE_S* pstStatus);

/* Volume of the device in dB, AO_VOLUME_MIN to AO_VOLUME_MAX, applied as a
 * gain to everything it plays. The device must be enabled. */
HI_S32 HI_MPI_AO_SetVolume(AUDIO_DEV AoDevId, HI_S32 s32VolumeDb);
HI_S32 HI_MPI_AO_GetVolume(AUDIO_DEV AoDevId, HI_S32* ps32VolumeDb);
/* Mutes or unmutes the device; with a fade setting (bFade HI_TRUE) the gain
 * ramps out or in at the given rate, without one (null) it switches at once. */
HI_S32 HI_MPI_AO_SetMute(AUDIO_DEV AoDevId, HI_BOOL bEnable, const AUDIO_FADE_S* pstFade);
HI_S32 HI_MPI_AO_GetMute(AUDIO_DEV AoDevId, HI_BOOL* pbEnable, AUDIO_FADE_S* pstFade);

#ifdef __cplusplus
}
#endif

#endif
