// The console: single letters on standard input end, pause, resume and query
// the decoding while the main thread waits here.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "hi_vo.h"
#include "sample_comm_vdec.h"

namespace {

void print_status(VDEC_CHN chn, const VDEC_CHN_STATUS_S& s) {
    const char* rule =
        "\33[0;33m ---------------------------------------------------------------------------------------------------"
        "\33[0;39m\n";
    printf("%s", rule);
    printf("\33[0;33m chn:%d, Type:%d, bStart:%d, DecodeFrames:%d, LeftPics:%d, LeftBytes:%d, LeftFrames:%d, "
           "RecvFrames:%d  \33[0;39m\n",
           chn, s.enType, s.bStartRecvStream, s.u32DecodeStreamFrames, s.u32LeftPics, s.u32LeftStreamBytes,
           s.u32LeftStreamFrames, s.u32RecvStreamFrames);
    const VDEC_DECODE_ERROR_S& e = s.stVdecDecErr;
    printf("\33[0;33m FormatErr:%d,    s32PicSizeErrSet:%d,  s32StreamUnsprt:%d,  s32PackErr:%d,  "
           "u32PrtclNumErrSet:%d,  s32RefErrSet:%d,  s32PicBufSizeErrSet:%d  \33[0;39m\n",
           e.s32FormatErr, e.s32PicSizeErrSet, e.s32StreamUnsprt, e.s32PackErr, e.s32PrtclNumErrSet, e.s32RefErrSet,
           e.s32PicBufSizeErrSet);
    printf("%s", rule);
}

void set_all(HI_S32 n, VDEC_THREAD_PARAM_S* params, VDEC_THREAD_CTRL_E ctrl) {
    for (HI_S32 i = 0; i < n; ++i) VDEC_SetThreadCtrl(&params[i], ctrl);
}

// Every window of every video layer.
void for_each_window(HI_S32 (*call)(VO_LAYER, VO_CHN), const char* failure) {
    for (VO_LAYER layer = 0; layer < VO_MAX_LAYER_NUM; ++layer) {
        for (VO_CHN window = 0; window < VO_MAX_CHN_NUM; ++window) {
            const HI_S32 ret = call(layer, window);
            if (ret != HI_SUCCESS) printf(failure, layer, window, static_cast<unsigned>(ret));
        }
    }
}

// Without a console the run goes on until a signal or the intake ends it.
[[noreturn]] void wait_without_console() {
    fflush(stdout);
    for (;;) pause();
}

// Waits until every channel has decoded what it was sent, then prints its
// status. A ring feeder never ends by itself: each thread is asked to stop,
// which sends the end of its stream; the channel has given out its last
// pictures once that packet, which carries no bytes, has left its queue too.
HI_VOID drain(HI_S32 n, VDEC_THREAD_PARAM_S* params, pthread_t* threads) {
    printf("decoding..............");
    for (HI_S32 i = 0; i < n; ++i) {
        VDEC_SetThreadCtrl(&params[i], THREAD_CTRL_STOP);
        if (threads[i] != 0) pthread_join(threads[i], nullptr);
        threads[i] = 0;
        VDEC_CHN_STATUS_S status;
        for (;;) {
            const HI_S32 ret = HI_MPI_VDEC_QueryStatus(i, &status);
            if (ret != HI_SUCCESS) {
                printf("chn %d HI_MPI_VDEC_QueryStatus fail!!!\n", ret);
                return;
            }
            if (status.u32LeftStreamBytes == 0 && status.u32LeftStreamFrames == 0 && status.u32LeftPics == 0) break;
            usleep(1000);
        }
        print_status(i, status);
    }
    printf("end!\n");
}

}  // namespace

HI_VOID SAMPLE_COMM_VDEC_CmdCtrl(HI_S32 s32ChnNum, VDEC_THREAD_PARAM_S* pstVdecSend, pthread_t* pVdecThread) {
    bool console = false;
    for (HI_S32 i = 0; i < s32ChnNum; ++i) console = console || pstVdecSend[i].bCircleSend == HI_TRUE;
    if (!console) {
        drain(s32ChnNum, pstVdecSend, pVdecThread);
        return;
    }

    bool paused = false;
    for (;;) {
        printf("\nSAMPLE_TEST:press 'e' to exit; 'p' to pause; 'r' to resume; 'q' to query!\n");
        fflush(stdout);
        const int c = getchar();
        if (c == EOF) {
            if (ferror(stdin) && errno == EINTR) {  // a signal, not the end of input
                clearerr(stdin);
                continue;
            }
            wait_without_console();
        }
        if (c == 'e') return;
        if (c == 'p' && !paused) {
            set_all(s32ChnNum, pstVdecSend, THREAD_CTRL_PAUSE);
            for_each_window(HI_MPI_VO_PauseChn, "HI_MPI_VO_PauseChn(%d, %d) fail for 0x%x!\n");
            printf("VO Pause...");
        } else if (c == 'r' && paused) {
            set_all(s32ChnNum, pstVdecSend, THREAD_CTRL_START);
            for_each_window(HI_MPI_VO_ResumeChn, "HI_MPI_VO_ResumeChn(%d, %d) fail for 0x%x!\n");
            printf("VO Resume!!!");
        } else if (c == 'q') {
            for (HI_S32 i = 0; i < s32ChnNum; ++i) {
                VDEC_CHN_STATUS_S status;
                if (HI_MPI_VDEC_QueryStatus(i, &status) == HI_SUCCESS) print_status(i, status);
            }
        }
        if (c == 'p') paused = true;
        if (c == 'r') paused = false;
    }
}
