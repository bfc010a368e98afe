// The file decoder worker: a file fed to a decoder channel in a loop, with an
// end of stream at each end of the file.
#include <stdlib.h>
#include <string.h>

#include "sample_comm_audio.h"
#include "sample_comm_audio_trd.h"

namespace {

constexpr size_t kBufferSize = 16384;
constexpr size_t kPiece = 640;

}  // namespace

void* SAMPLE_COMM_AUDIO_AdecProc(void* parg) {
    SAMPLE_ADEC_S* adec = (SAMPLE_ADEC_S*)parg;
    HI_U8* buffer = (HI_U8*)malloc(kBufferSize);
    if (buffer == HI_NULL) {
        printf("%s: malloc failed!\n", __FUNCTION__);
        fclose(adec->pfd);
        adec->pfd = HI_NULL;
        return HI_NULL;
    }
    // Bytes read since the file was last started over: none at the end of a
    // pass means the file is empty, and the loop would only spin.
    size_t pass_bytes = 0;
    while (adec->bStart == 1) {
        const size_t got = fread(buffer, 1, kPiece, adec->pfd);
        if (got == 0) {
            if (ferror(adec->pfd)) {
                printf("%s: reading the stream file failed\n", __FUNCTION__);
                break;
            }
            if (pass_bytes == 0) {
                printf("%s: the stream file is empty\n", __FUNCTION__);
                break;
            }
            if (HI_MPI_ADEC_SendEndOfStream(adec->AdChn, HI_FALSE) != HI_SUCCESS) {
                printf("%s: HI_MPI_ADEC_SendEndOfStream failed!\n", __FUNCTION__);
            }
            fseek(adec->pfd, 0, SEEK_SET);
            pass_bytes = 0;
            continue;
        }
        pass_bytes += got;
        AUDIO_STREAM_S stream;
        memset(&stream, 0, sizeof stream);
        stream.pStream = buffer;
        stream.u32Len = (HI_U32)got;
        const HI_S32 ret = HI_MPI_ADEC_SendStream(adec->AdChn, &stream, HI_TRUE);
        if (ret != HI_SUCCESS) {
            printf("%s: HI_MPI_ADEC_SendStream(%d) failed with %#x!\n", __FUNCTION__, adec->AdChn, (unsigned)ret);
            break;
        }
    }
    free(buffer);
    fclose(adec->pfd);
    adec->pfd = HI_NULL;
    adec->bStart = 0;
    return HI_NULL;
}
