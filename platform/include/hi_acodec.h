/* The board's inner audio codec driver behind "/dev/acodec": its requests
 * and their arguments (a wire format: each argument is one 32-bit word). */
#ifndef HI_ACODEC_H
#define HI_ACODEC_H

#include <sys/ioctl.h>

#include "hi_types.h"

#define ACODEC_DEV_NAME "/dev/acodec"
#define ACODEC_IOC_MAGIC 'A'

/* Sample-rate codes of the codec's serial port: one code per rate group. */
typedef enum {
    ACODEC_FS_8000 = 0x18,  /* 8000, 11025 and 12000 Hz */
    ACODEC_FS_11025 = 0x18,
    ACODEC_FS_12000 = 0x18,
    ACODEC_FS_16000 = 0x19, /* 16000, 22050 and 24000 Hz */
    ACODEC_FS_22050 = 0x19,
    ACODEC_FS_24000 = 0x19,
    ACODEC_FS_32000 = 0x1a, /* 32000, 44100 and 48000 Hz */
    ACODEC_FS_44100 = 0x1a,
    ACODEC_FS_48000 = 0x1a,
    ACODEC_FS_64000 = 0x1b, /* 64000 and 96000 Hz */
    ACODEC_FS_96000 = 0x1b,
} ACODEC_FS_E;

/* Analogue inputs the codec can record from. */
typedef enum {
    ACODEC_INPUT_IN0 = 0,
    ACODEC_INPUT_IN1 = 1,
    ACODEC_INPUT_IN_D = 2, /* differential */
    ACODEC_INPUT_BUTT
} ACODEC_INPUT_E;

/* Returns the codec to its power-on state (no argument). */
#define ACODEC_RESET _IO(ACODEC_IOC_MAGIC, 0x00)
/* Sets the sample rate: a pointer to a 32-bit ACODEC_FS_E code. The driver
 * also takes 0, which leaves the rate as it was. */
#define ACODEC_SET_SAMPLE_RATE _IOWR(ACODEC_IOC_MAGIC, 0x05, HI_U32)
/* Selects the input: a pointer to a 32-bit ACODEC_INPUT_E. */
#define ACODEC_SELECT_INPUT _IOWR(ACODEC_IOC_MAGIC, 0x06, HI_U32)

#ifdef __cplusplus
static_assert(ACODEC_RESET == 0x4100, "reset request");
static_assert(ACODEC_SET_SAMPLE_RATE == 0xC0044105, "sample-rate request");
static_assert(ACODEC_SELECT_INPUT == 0xC0044106, "input request");
#endif

#endif
