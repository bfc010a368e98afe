// Configuration of the board's inner audio codec through "/dev/acodec".
#include <fcntl.h>

#include "hi_acodec.h"
#include "hi_device.h"
#include "sample_comm_audio.h"

namespace {

// The codec's rate code of a sample rate; 0 for a rate it does not know.
HI_U32 rate_code(AUDIO_SAMPLE_RATE_E rate) {
    switch (rate) {
        case AUDIO_SAMPLE_RATE_8000:
        case AUDIO_SAMPLE_RATE_11025:
        case AUDIO_SAMPLE_RATE_12000: return ACODEC_FS_8000;
        case AUDIO_SAMPLE_RATE_16000:
        case AUDIO_SAMPLE_RATE_22050:
        case AUDIO_SAMPLE_RATE_24000: return ACODEC_FS_16000;
        case AUDIO_SAMPLE_RATE_32000:
        case AUDIO_SAMPLE_RATE_44100:
        case AUDIO_SAMPLE_RATE_48000: return ACODEC_FS_32000;
        case AUDIO_SAMPLE_RATE_64000:
        case AUDIO_SAMPLE_RATE_96000: return ACODEC_FS_64000;
        default: return 0;
    }
}

}  // namespace

// Every request is sent even after a failed one; an unknown rate still sends
// the rate request, with the code 0, and makes the result -1.
HI_S32 SAMPLE_INNER_CODEC_CfgAudio(AUDIO_SAMPLE_RATE_E enSample) {
    const int fd = mpi_dev_open(ACODEC_DEV_NAME, O_RDWR);
    if (fd < 0) {
        printf("%s: can't open Acodec,%s\n", __FUNCTION__, ACODEC_DEV_NAME);
        return HI_FAILURE;
    }
    HI_S32 ret = HI_SUCCESS;
    if (mpi_dev_ioctl(fd, ACODEC_RESET, HI_NULL) != 0) printf("Reset audio codec error\n");

    HI_U32 code = rate_code(enSample);
    if (code == 0) {
        printf("%s: not support enSample:%d\n", __FUNCTION__, (int)enSample);
        ret = HI_FAILURE;
    }
    if (mpi_dev_ioctl(fd, ACODEC_SET_SAMPLE_RATE, &code) != 0) {
        printf("%s: set acodec sample rate failed\n", __FUNCTION__);
        ret = HI_FAILURE;
    }
    HI_U32 input_mode = 0;
    if (mpi_dev_ioctl(fd, ACODEC_SELECT_INPUT, &input_mode) != 0) {
        printf("%s: select acodec input_mode failed\n", __FUNCTION__);
        ret = HI_FAILURE;
    }
    mpi_dev_close(fd);
    return ret;
}

HI_S32 SAMPLE_COMM_AUDIO_CfgAcodec(const AIO_ATTR_S* pstAioAttr) {
    const HI_S32 ret = SAMPLE_INNER_CODEC_CfgAudio(pstAioAttr->enSamplerate);
    if (ret != HI_SUCCESS) {
        printf("%s:SAMPLE_INNER_CODEC_CfgAudio failed\n", __FUNCTION__);
        return ret;
    }
    return HI_SUCCESS;
}
