/* ADEC unit: audio decoder channels 0-31 and the registration of decoders
 * from outside the unit.
 *
 * Built in: G.711 A-law and mu-law, G.726, IMA ADPCM and LPCM, all mono.
 * Every other payload type needs a decoder registered with
 * HI_MPI_ADEC_RegisterDecoder. Each channel decodes on a worker of its own;
 * the frames go to the output channels bound to it, or else to a queue of
 * u32BufSize frames for HI_MPI_ADEC_GetFrame; while that queue is full the
 * channel decodes nothing more. */
#ifndef HI_ADEC_H
#define HI_ADEC_H

#include "hi_aenc.h"
#include "hi_audio.h"

#define ADEC_MAX_DECODER_NUM 20 /* registered decoders at once */
#define MAX_DECODER_NAME_LEN 17
#define ADEC_MAX_OUT_CHN_NUM 2   /* channels a decoder may put out */

/* How the channel takes its stream. */
typedef enum {
    ADEC_MODE_PACK = 0,   /* every packet holds whole frames */
    ADEC_MODE_STREAM = 1, /* any cut of the stream; the decoder finds the frames */
    ADEC_MODE_BUTT
} ADEC_MODE_E;

typedef struct {
    HI_U32 resv;
} ADEC_ATTR_G711_S;

typedef struct {
    G726_BPS_E enG726bps;
} ADEC_ATTR_G726_S;

typedef struct {
    ADPCM_TYPE_E enADPCMType;
} ADEC_ATTR_ADPCM_S;

typedef struct {
    HI_U32 resv;
} ADEC_ATTR_LPCM_S;

/* Channel attributes. u32BufSize: packets the input queue holds (2 to
 * MAX_AUDIO_FRAME_NUM); pCodecAttr points at ADEC_ATTR_*_S or the registered
 * decoder's attribute record. */
typedef struct {
    PAYLOAD_TYPE_E enType;
    HI_U32 u32BufSize;
    ADEC_MODE_E enMode;
    HI_VOID* pCodecAttr;
} ADEC_CHN_ATTR_S;

/* A decoder from outside the unit. The unit copies the record.
 * pfnDecodeFrm decodes one frame from *pu8Inbuf, *ps32LeftByte bytes long,
 * and advances both past what it used. It writes 16-bit samples to
 * pu16Outbuf, one channel after the other (the left channel's block, then the
 * right channel's, each *pu32OutLen bytes), which has room for
 * MAX_AUDIO_POINT_NUM samples of each of ADEC_MAX_OUT_CHN_NUM channels
 * (*pu32OutLen holds that room in bytes on entry); on return *pu32OutLen is
 * the bytes of ONE channel's samples and *pu32Chns the channel count (1 or 2).
 * In stream mode a failure that leaves the cursor where it was means "not
 * enough bytes yet": the unit keeps them and calls again when more came.
 * pfnGetFrmInfo fills the decoder's own frame information record
 * (HI_MPI_ADEC_GetFrmInfo); pfnResetDecoder runs at the end of a stream. */
typedef struct {
    PAYLOAD_TYPE_E enType;
    HI_CHAR aszName[MAX_DECODER_NAME_LEN];
    HI_S32 (*pfnOpenDecoder)(HI_VOID* pDecoderAttr, HI_VOID** ppDecoder);
    HI_S32 (*pfnDecodeFrm)(HI_VOID* pDecoder, HI_U8** pu8Inbuf, HI_S32* ps32LeftByte, HI_U16* pu16Outbuf,
                           HI_U32* pu32OutLen, HI_U32* pu32Chns);
    HI_S32 (*pfnGetFrmInfo)(HI_VOID* pDecoder, HI_VOID* pInfo);
    HI_S32 (*pfnCloseDecoder)(HI_VOID* pDecoder);
    HI_S32 (*pfnResetDecoder)(HI_VOID* pDecoder);
} ADEC_DECODER_S;

/* A decoded frame taken with HI_MPI_ADEC_GetFrame; the frame belongs to the
 * channel until HI_MPI_ADEC_ReleaseFrame. */
typedef struct {
    AUDIO_FRAME_S* pstFrame;
    HI_U32 u32Id;
} AUDIO_FRAME_INFO_S;

typedef struct {
    HI_BOOL bEndOfStream;         /* the last end of stream has been reached */
    HI_U32 u32BufferFrmNum;       /* decoded frames waiting for GetFrame */
    HI_U32 u32BufferMaxFrmNum;
    HI_U32 u32BufferSize;         /* packets the input queue holds */
    HI_U32 u32BufferFreeSize;
    HI_U32 u32BufferBusySize;
} ADEC_CHN_STATE_S;

#define HI_ERR_ADEC_INVALID_DEVID HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_INVALID_DEVID)
#define HI_ERR_ADEC_INVALID_CHNID HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_INVALID_CHNID)
#define HI_ERR_ADEC_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_ADEC_EXIST HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_EXIST)
#define HI_ERR_ADEC_UNEXIST HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_UNEXIST)
#define HI_ERR_ADEC_NULL_PTR HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_NULL_PTR)
#define HI_ERR_ADEC_NOT_SUPPORT HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_NOT_SUPPORT)
#define HI_ERR_ADEC_NOT_PERM HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_NOT_PERM)
#define HI_ERR_ADEC_NOMEM HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_NOMEM)
#define HI_ERR_ADEC_BUF_EMPTY HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_BUF_EMPTY)
#define HI_ERR_ADEC_BUF_FULL HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_BUF_FULL)
#define HI_ERR_ADEC_NOT_READY HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_NOT_READY)
#define HI_ERR_ADEC_BUSY HI_DEF_ERR(HI_ID_ADEC, HI_ERRNO_BUSY)
/* The decoder failed: it could not be opened or reopened, or a frame came
 * out that the unit cannot take. */
#define HI_ERR_ADEC_DECODER_ERR HI_DEF_ERR(HI_ID_ADEC, 0x40)
/* The input holds no whole frame (no frame sync found). */
#define HI_ERR_ADEC_BUF_LACK HI_DEF_ERR(HI_ID_ADEC, 0x41)

#ifdef __cplusplus
extern "C" {
#endif

/* Registers an outside decoder and hands back its handle. At most
 * ADEC_MAX_DECODER_NUM (HI_ERR_ADEC_NOMEM), one per payload type: a type
 * registered already or built in is refused (HI_ERR_ADEC_EXIST).
 * Registrations last for the process, across SYS exit. */
HI_S32 HI_MPI_ADEC_RegisterDecoder(HI_S32* ps32Handle, const ADEC_DECODER_S* pstDecoder);
/* Refused while a channel uses the decoder (HI_ERR_ADEC_BUSY). */
HI_S32 HI_MPI_ADEC_UnRegisterDecoder(HI_S32 s32Handle);

HI_S32 HI_MPI_ADEC_CreateChn(ADEC_CHN AdChn, const ADEC_CHN_ATTR_S* pstAttr);
/* Stops the worker, closes the decoder and drops what is queued. */
HI_S32 HI_MPI_ADEC_DestroyChn(ADEC_CHN AdChn);

/* Queues one packet (the bytes are copied). bBlock HI_TRUE waits for room
 * while the channel exists; HI_FALSE answers HI_ERR_ADEC_BUF_FULL at once. */
HI_S32 HI_MPI_ADEC_SendStream(ADEC_CHN AdChn, const AUDIO_STREAM_S* pstStream, HI_BOOL bBlock);
/* Drops the queued stream and the decoded frames not yet taken. */
HI_S32 HI_MPI_ADEC_ClearChnBuf(ADEC_CHN AdChn);

/* Marks the end of the stream. bInstant HI_FALSE queues the mark behind
 * what was sent: that is decoded, then the decoder is reset. HI_TRUE drops
 * what is still queued and resets the decoder at once. Neither waits for the
 * queue to drain. */
HI_S32 HI_MPI_ADEC_SendEndOfStream(ADEC_CHN AdChn, HI_BOOL bInstant);

/* Frame information of the channel's decoder, as the registered decoder
 * fills it (HI_ERR_ADEC_NOT_SUPPORT for the built-in decoders). */
HI_S32 HI_MPI_ADEC_GetFrmInfo(ADEC_CHN AdChn, HI_VOID* pDecFrmInfo);

HI_S32 HI_MPI_ADEC_GetFrame(ADEC_CHN AdChn, AUDIO_FRAME_INFO_S* pstFrmInfo, HI_BOOL bBlock);
HI_S32 HI_MPI_ADEC_ReleaseFrame(ADEC_CHN AdChn, const AUDIO_FRAME_INFO_S* pstFrmInfo);
HI_S32 HI_MPI_ADEC_QueryChnStat(ADEC_CHN AdChn, ADEC_CHN_STATE_S* pstBufferStatus);

#ifdef __cplusplus
}
#endif

#endif
