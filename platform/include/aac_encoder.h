/* AAC encoder of the audio library beneath the AENC unit's AAC codec.
 *
 * One call of AACEncoderFrame takes one frame of 16-bit PCM (1024 samples per
 * channel, left and right interleaved in stereo) and hands back exactly one
 * encoded frame in the configured transport:
 *   0 ADTS: a 7-byte ADTS header (no CRC) and the raw data block;
 *   1 LOAS: an AudioSyncStream frame (sync 0x2B7, 13-bit length) around one
 *     AudioMuxElement that carries its StreamMuxConfig;
 *   2 LATM: the bare AudioMuxElement of the LOAS form, without the sync layer.
 *
 * Frame lag: the underlying encoder holds one frame back (it looks one frame
 * ahead). The open feeds it one frame of silence, so that from the first call
 * on every frame put in brings exactly one frame out. The price is one frame
 * of extra delay: the decoded sound lags the input by 2048 samples per channel
 * (the encoder's own 1024-sample priming plus the silent frame), and the last
 * frame put in before the close is never emitted.
 *
 * Only AAC-LC (coderFormat 0) encodes; the other profiles are refused with
 * AAC_ENC_ERR_PROFILE. */
#ifndef AAC_ENCODER_H
#define AAC_ENCODER_H

#include "hi_types.h"

#define AAC_ENC_SAMPLES_PER_FRAME 1024
/* Upper bound of one encoded frame, header included: 6144 bits per channel. */
#define AAC_ENC_MAX_FRAME_BYTES 1536

/* Results of the encoder functions. */
#define AAC_ENC_OK 0
#define AAC_ENC_ERR_NULL (-1)           /* a null argument */
#define AAC_ENC_ERR_PARAM (-2)          /* a configuration field out of range */
#define AAC_ENC_ERR_PROFILE (-3)        /* coderFormat other than AAC-LC */
#define AAC_ENC_ERR_CODEC (-4)          /* the encoder could not open or encode */
#define AAC_ENC_ERR_FRAME_TOO_BIG (-5)  /* the frame would exceed AAC_ENC_MAX_FRAME_BYTES */
#define AAC_ENC_ERR_NOMEM (-6)

typedef struct {
    HI_S32 quality;       /* 0-3 */
    HI_S32 coderFormat;   /* 0 AAC-LC, 1 EAAC, 2 EAACPLUS, 3 AAC-LD, 4 AAC-ELD */
    HI_S16 bitsPerSample; /* 16 */
    HI_S32 sampleRate;    /* Hz */
    HI_S32 bitRate;       /* bit/s, all channels together */
    HI_S16 nChannelsIn;   /* 1 or 2 */
    HI_S16 nChannelsOut;  /* equal to nChannelsIn */
    HI_S16 bandWidth;     /* Hz; 0 lets the encoder choose */
    HI_S32 transtype;     /* 0 ADTS, 1 LOAS, 2 LATM */
} AACENC_CONFIG;

typedef struct AAC_ENCODER_S AAC_ENCODER_S;

/* Fills a configuration with AAC-LC, 48000 Hz stereo, 128000 bit/s, ADTS. */
HI_S32 AACInitDefaultConfig(AACENC_CONFIG *pstConfig);

HI_S32 AACEncoderOpen(AAC_ENCODER_S **phAacEnc, const AACENC_CONFIG *pstConfig);

/* pOutBuf must hold AAC_ENC_MAX_FRAME_BYTES; *ps32OutLen receives the length. */
HI_S32 AACEncoderFrame(AAC_ENCODER_S *hAacEnc, HI_S16 *ps16PcmBuf, HI_U8 *pOutBuf, HI_S32 *ps32OutLen);

HI_VOID AACEncoderClose(AAC_ENCODER_S *hAacEnc);

#endif
