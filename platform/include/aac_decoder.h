/* AAC decoder of the audio library beneath the ADEC unit's AAC codec.
 *
 * A decoder is made for one transport: ADTS (0) or LOAS (1). Bare LATM (2) has
 * no frame delimiter in a byte stream, so AACInitDecoder refuses it (null).
 * It decodes whatever profile the underlying decoder knows (AAC-LC, HE-AAC,
 * HE-AACv2, ...) and hands out at most two channels of 16-bit samples,
 * interleaved (left, right) for stereo. */
#ifndef AAC_DECODER_H
#define AAC_DECODER_H

#include "hi_types.h"

#define AAC_DEC_MAX_CHANNELS 2
#define AAC_DEC_MAX_SAMPLES_PER_CHANNEL 2048
/* The output buffer of AACDecodeFrame must hold this many 16-bit samples. */
#define AAC_DEC_MAX_OUTPUT_SAMPLES (AAC_DEC_MAX_CHANNELS * AAC_DEC_MAX_SAMPLES_PER_CHANNEL)

/* Results of the decoder functions. */
#define AAC_DEC_OK 0
#define AAC_DEC_ERR_NULL (-1)      /* a null argument */
#define AAC_DEC_ERR_NO_SYNC (-2)   /* no frame sync in the input */
#define AAC_DEC_ERR_UNDERFLOW (-3) /* the input holds only part of the frame: call again with more */
#define AAC_DEC_ERR_DECODE (-4)    /* the frame did not decode; it is skipped */
#define AAC_DEC_ERR_CHANNELS (-5)  /* the frame has more than two channels; it is skipped */
#define AAC_DEC_ERR_FRAME_SIZE (-6) /* the frame has more samples than the output holds; skipped */

typedef enum {
    AACDEC_ADTS = 0,
    AACDEC_LOAS = 1,
    AACDEC_LATM = 2, /* refused */
} AACDECTransportType;

/* Facts of the last decoded frame. */
typedef struct {
    HI_S32 bitRate;       /* bit/s of the last frame */
    HI_S32 nChans;        /* channels handed out */
    HI_S32 sampRateCore;  /* rate of the AAC core (half the output rate with SBR) */
    HI_S32 sampRateOut;   /* output rate */
    HI_S32 bitsPerSample; /* 16 */
    HI_S32 outputSamps;   /* samples of all channels together */
    HI_S32 profile;       /* audio object type - 1: 1 LC, 4 HE-AAC (SBR), 28 HE-AACv2 (PS) */
    HI_S32 tnsUsed;       /* not reported by this decoder: 0 */
    HI_S32 pnsUsed;       /* not reported by this decoder: 0 */
} AACFrameInfo;

typedef struct AAC_DECODER_S *HAACDecoder;

HAACDecoder AACInitDecoder(AACDECTransportType enTranType);
HI_VOID AACFreeDecoder(HAACDecoder hAACDecoder);

/* Moves *ppInbufPtr to the next frame that the input holds whole and returns
 * the bytes skipped. Otherwise it returns AAC_DEC_ERR_NO_SYNC, with the cursor
 * at the sync of a frame not yet whole, or, without any sync, past every byte
 * that cannot begin one (a partial header at the end stays): the caller keeps
 * what is left and calls again with more. */
HI_S32 AACDecodeFindSyncHeader(HAACDecoder hAACDecoder, HI_U8 **ppInbufPtr, HI_S32 *pBytesLeft);

/* Decodes the frame at *ppInbufPtr into pOutPcm (AAC_DEC_MAX_OUTPUT_SAMPLES
 * samples) and moves the cursor past it. */
HI_S32 AACDecodeFrame(HAACDecoder hAACDecoder, HI_U8 **ppInbufPtr, HI_S32 *pBytesLeft, HI_S16 *pOutPcm);

HI_VOID AACGetLastFrameInfo(HAACDecoder hAACDecoder, AACFrameInfo *pAACFrameInfo);

#endif
