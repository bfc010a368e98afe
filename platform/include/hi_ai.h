/* AI unit: audio input devices 0-1, their channels, resampling, VQE and the
 * captured frames.
 *
 * A device's clock takes one frame per channel every u32PtNumPerFrm samples
 * of its sample rate. Each frame goes to the sinks bound to the channel (an
 * encoder channel, an output channel) and, when the channel's user queue has
 * a depth (AI_CHN_PARAM_S), to that queue for HI_MPI_AI_GetFrame; a full
 * queue drops its oldest frame. */
#ifndef HI_AI_H
#define HI_AI_H

#include "hi_audio.h"

/* Channel parameters. u32UsrFrmDepth: frames the user queue holds, 0 to
 * MAX_AUDIO_FRAME_NUM; 0 (the default) keeps no frames for GetFrame. */
typedef struct {
    HI_U32 u32UsrFrmDepth;
} AI_CHN_PARAM_S;

#define HI_ERR_AI_INVALID_DEVID HI_DEF_ERR(HI_ID_AI, HI_ERRNO_INVALID_DEVID)
#define HI_ERR_AI_INVALID_CHNID HI_DEF_ERR(HI_ID_AI, HI_ERRNO_INVALID_CHNID)
#define HI_ERR_AI_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_AI, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_AI_NULL_PTR HI_DEF_ERR(HI_ID_AI, HI_ERRNO_NULL_PTR)
#define HI_ERR_AI_NOT_CONFIG HI_DEF_ERR(HI_ID_AI, HI_ERRNO_NOT_CONFIG)
#define HI_ERR_AI_NOT_SUPPORT HI_DEF_ERR(HI_ID_AI, HI_ERRNO_NOT_SUPPORT)
#define HI_ERR_AI_NOT_PERM HI_DEF_ERR(HI_ID_AI, HI_ERRNO_NOT_PERM)
#define HI_ERR_AI_NOT_ENABLED HI_DEF_ERR(HI_ID_AI, HI_ERRNO_UNEXIST)
#define HI_ERR_AI_NOMEM HI_DEF_ERR(HI_ID_AI, HI_ERRNO_NOMEM)
#define HI_ERR_AI_BUF_EMPTY HI_DEF_ERR(HI_ID_AI, HI_ERRNO_BUF_EMPTY)
#define HI_ERR_AI_NOT_READY HI_DEF_ERR(HI_ID_AI, HI_ERRNO_NOT_READY)
#define HI_ERR_AI_BUSY HI_DEF_ERR(HI_ID_AI, HI_ERRNO_BUSY)

#ifdef __cplusplus
extern "C" {
#endif

/* Attributes can be set only while the device is disabled. */
HI_S32 HI_MPI_AI_SetPubAttr(AUDIO_DEV AiDevId, const AIO_ATTR_S* pstAttr);
HI_S32 HI_MPI_AI_GetPubAttr(AUDIO_DEV AiDevId, AIO_ATTR_S* pstAttr);
HI_S32 HI_MPI_AI_Enable(AUDIO_DEV AiDevId);
/* Disabling a device disables its channels (with their resampling and VQE)
 * and drops their frames. Disabling a disabled device succeeds. */
HI_S32 HI_MPI_AI_Disable(AUDIO_DEV AiDevId);

/* Channels 0 to (u32ChnCnt >> enSoundmode) - 1 of an enabled device.
 * Enabling an enabled channel succeeds. The disabling calls (channel,
 * resampling, VQE) succeed on any channel 0-15 that is off, and on a disabled
 * device. */
HI_S32 HI_MPI_AI_EnableChn(AUDIO_DEV AiDevId, AI_CHN AiChn);
HI_S32 HI_MPI_AI_DisableChn(AUDIO_DEV AiDevId, AI_CHN AiChn);

/* Frames of the channel come out at enOutSampleRate, still u32PtNumPerFrm
 * samples each. The device must be enabled; the channel may be enabled
 * before or after. Refused while the channel already resamples. */
HI_S32 HI_MPI_AI_EnableReSmp(AUDIO_DEV AiDevId, AI_CHN AiChn, AUDIO_SAMPLE_RATE_E enOutSampleRate);
HI_S32 HI_MPI_AI_DisableReSmp(AUDIO_DEV AiDevId, AI_CHN AiChn);

/* VQE settings of a channel of an enabled device (the channel may be enabled
 * before or after); they cannot change while VQE is on.
 * Talk VQE names the output device and channel whose sound it cancels. */
HI_S32 HI_MPI_AI_SetRecordVqeAttr(AUDIO_DEV AiDevId, AI_CHN AiChn, const AI_RECORDVQE_CONFIG_S* pstVqeConfig);
HI_S32 HI_MPI_AI_GetRecordVqeAttr(AUDIO_DEV AiDevId, AI_CHN AiChn, AI_RECORDVQE_CONFIG_S* pstVqeConfig);
HI_S32 HI_MPI_AI_SetTalkVqeAttr(AUDIO_DEV AiDevId, AI_CHN AiChn, AUDIO_DEV AoDevId, AO_CHN AoChn,
                                const AI_TALKVQE_CONFIG_S* pstVqeConfig);
HI_S32 HI_MPI_AI_GetTalkVqeAttr(AUDIO_DEV AiDevId, AI_CHN AiChn, AI_TALKVQE_CONFIG_S* pstVqeConfig);
/* Needs record or talk settings first (HI_ERR_AI_NOT_CONFIG). */
HI_S32 HI_MPI_AI_EnableVqe(AUDIO_DEV AiDevId, AI_CHN AiChn);
HI_S32 HI_MPI_AI_DisableVqe(AUDIO_DEV AiDevId, AI_CHN AiChn);

HI_S32 HI_MPI_AI_SetChnParam(AUDIO_DEV AiDevId, AI_CHN AiChn, const AI_CHN_PARAM_S* pstChnParam);
HI_S32 HI_MPI_AI_GetChnParam(AUDIO_DEV AiDevId, AI_CHN AiChn, AI_CHN_PARAM_S* pstChnParam);

/* A descriptor that is readable while the channel's user queue holds a
 * frame; valid while the channel is enabled. -1 for a bad or disabled
 * channel. */
HI_S32 HI_MPI_AI_GetFd(AUDIO_DEV AiDevId, AI_CHN AiChn);

/* Takes the oldest frame of the user queue. s32MilliSec: 0 does not wait,
 * -1 waits without limit, else the most milliseconds to wait
 * (HI_ERR_AI_BUF_EMPTY when nothing came). pstAecFrm may be null. The frame's
 * buffers stay valid until HI_MPI_AI_ReleaseFrame. */
HI_S32 HI_MPI_AI_GetFrame(AUDIO_DEV AiDevId, AI_CHN AiChn, AUDIO_FRAME_S* pstFrm, AEC_FRAME_S* pstAecFrm,
                          HI_S32 s32MilliSec);
HI_S32 HI_MPI_AI_ReleaseFrame(AUDIO_DEV AiDevId, AI_CHN AiChn, const AUDIO_FRAME_S* pstFrm,
                              const AEC_FRAME_S* pstAecFrm);

#ifdef __cplusplus
}
#endif

#endif
