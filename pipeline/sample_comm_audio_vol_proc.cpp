// The volume demonstration: an output device's volume stepped up and down,
// then muted with a fade and unmuted, over and over. A pass lasts 90 seconds
// and the flag is looked at between passes only; its destroyer cancels it.
#include <unistd.h>

#include "sample_comm_audio.h"
#include "sample_comm_audio_trd.h"

unsigned (*SAMPLE_COMM_AUDIO_VolPause)(unsigned seconds) = sleep;

namespace {

constexpr unsigned kStepSeconds = 2;

void set_volume(AUDIO_DEV dev, HI_S32 volume) {
    const HI_S32 ret = HI_MPI_AO_SetVolume(dev, volume);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_AO_SetVolume(%d), failed with %#x!\n", "SAMPLE_COMM_AUDIO_AoVolProc", dev, (unsigned)ret);
    }
    printf("\rset volume %d          ", volume);
    fflush(stdout);
    SAMPLE_COMM_AUDIO_VolPause(kStepSeconds);
}

}  // namespace

void* SAMPLE_COMM_AUDIO_AoVolProc(void* parg) {
    SAMPLE_AO_S* ao = (SAMPLE_AO_S*)parg;
    AUDIO_FADE_S fade;
    fade.bFade = HI_TRUE;
    fade.enFadeInRate = AUDIO_FADE_RATE_128;
    fade.enFadeOutRate = AUDIO_FADE_RATE_128;
    while (ao->bStart != 0) {
        for (HI_S32 v = 0; v <= 6; ++v) set_volume(ao->AoDev, v);
        for (HI_S32 v = 5; v >= -15; --v) set_volume(ao->AoDev, v);
        for (HI_S32 v = -14; v <= 0; ++v) set_volume(ao->AoDev, v);

        HI_MPI_AO_SetMute(ao->AoDev, HI_TRUE, &fade);
        printf("\rset Ao mute            ");
        fflush(stdout);
        SAMPLE_COMM_AUDIO_VolPause(kStepSeconds);

        HI_MPI_AO_SetMute(ao->AoDev, HI_FALSE, HI_NULL);
        printf("\rset Ao unmute          ");
        fflush(stdout);
        SAMPLE_COMM_AUDIO_VolPause(kStepSeconds);
    }
    return HI_NULL;
}
