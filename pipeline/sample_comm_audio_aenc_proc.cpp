// The encoded-stream worker: packets of an encoder channel to a file and to
// a decoder channel.
#include "sample_comm_audio.h"
#include "sample_comm_audio_trd.h"

namespace {

// Sends one packet on, writes it and releases it, also after a failed send
// or write; false when any of it failed.
bool pass_packet(SAMPLE_AENC_S* aenc, const AUDIO_STREAM_S* stream) {
    bool ok = true;
    HI_S32 ret;
    if (aenc->bSendAdChn == 1) {
        ret = HI_MPI_ADEC_SendStream(aenc->AdChn, stream, HI_TRUE);
        if (ret != HI_SUCCESS) {
            printf("%s: HI_MPI_ADEC_SendStream(%d), failed with %#x!\n", "SAMPLE_COMM_AUDIO_AencProc", aenc->AdChn,
                   (unsigned)ret);
            ok = false;
        }
    }
    if (ok) {
        const size_t written = fwrite(stream->pStream, 1, stream->u32Len, aenc->pfd);
        if (written != stream->u32Len || fflush(aenc->pfd) != 0) {
            printf("%s: writing the stream of aenc channel %d failed\n", "SAMPLE_COMM_AUDIO_AencProc", aenc->AeChn);
            ok = false;
        }
    }
    ret = HI_MPI_AENC_ReleaseStream(aenc->AeChn, stream);
    if (ret != HI_SUCCESS) {
        printf("%s: HI_MPI_AENC_ReleaseStream(%d), failed with %#x!\n", "SAMPLE_COMM_AUDIO_AencProc", aenc->AeChn,
               (unsigned)ret);
        ok = false;
    }
    return ok;
}

}  // namespace

void* SAMPLE_COMM_AUDIO_AencProc(void* parg) {
    SAMPLE_AENC_S* aenc = (SAMPLE_AENC_S*)parg;
    const HI_S32 fd = HI_MPI_AENC_GetFd(aenc->AeChn);
    while (aenc->bStart != 0) {
        const int ready = SAMPLE_COMM_AUDIO_WaitReadable(fd);
        if (ready < 0) break;
        if (ready == 0) {
            printf("%s: get aenc stream select time out\n", __FUNCTION__);
            break;
        }
        AUDIO_STREAM_S stream;
        const HI_S32 ret = HI_MPI_AENC_GetStream(aenc->AeChn, &stream, 0);
        if (ret != HI_SUCCESS) {
            printf("%s: HI_MPI_AENC_GetStream(%d), failed with %#x!\n", __FUNCTION__, aenc->AeChn, (unsigned)ret);
            break;
        }
        if (!pass_packet(aenc, &stream)) break;
    }
    fclose(aenc->pfd);
    aenc->pfd = HI_NULL;
    aenc->bStart = 0;
    return HI_NULL;
}
