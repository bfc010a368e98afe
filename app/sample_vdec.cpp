#include "sample_vdec.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "command_reader.h"
#include "fifo.h"
#include "key_device.h"
#include "pipeline_build.h"
#include "sample_comm.h"
#include "sample_comm_sys.h"
#include "signal_install.h"
#include "stream_ring.h"
#include "testRTSPClient.h"

namespace {

// SIGINT and SIGTERM are only forwarded by their handler; the work runs on
// a thread of its own, outside signal context.
int g_signal_pipe[2] = {-1, -1};

void forwardSignal(int sig) {
    const int saved = errno;
    const unsigned char s = static_cast<unsigned char>(sig);
    ssize_t ignored = write(g_signal_pipe[1], &s, 1);
    (void)ignored;
    errno = saved;
}

void* signalThread(void*) {
    unsigned char s;
    for (;;) {
        const ssize_t n = read(g_signal_pipe[0], &s, 1);
        if (n == 1) SAMPLE_VDEC_HandleSig(s);
        if (n < 0 && errno != EINTR) return NULL;
    }
}

void installExitSignals(void) {
    pthread_t thread;
    if (pipe(g_signal_pipe) != 0 || pthread_create(&thread, NULL, signalThread, NULL) != 0) {
        perror("signal thread");
        return;
    }
    pthread_detach(thread);
    installSignalHandler(SIGINT, forwardSignal);
    installSignalHandler(SIGTERM, forwardSignal);
}

// From here on the calling thread, and every thread it starts, leaves the key
// device's SIGIO to the threads started before: the stream intake and the
// command thread, which wait in poll and read. The console's wait (a buffered
// read of standard input) and the media threads are then never chosen for it;
// a signal sent to a thread waiting inside the C library's own read may be
// held back until that read returns, under some runtime checkers.
void leaveKeySignalToEarlierThreads(void) {
    sigset_t io;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    pthread_sigmask(SIG_BLOCK, &io, NULL);
}

bool startThread(pthread_t* thread, void* (*entry)(void*), void* arg, const char* name) {
    const int err = pthread_create(thread, NULL, entry, arg);
    if (err != 0) SAMPLE_PRT("create %s thread failed: %s\n", name, strerror(err));
    return err == 0;
}

}  // namespace

void* Media_Message_Receive_thread(void* arg) {
    openall(static_cast<message_info*>(arg));
    return NULL;
}

void SAMPLE_VDEC_HandleSig(int sig) {
    if (sig == SIGINT || sig == SIGTERM || sig == SIGTSTP) {
        SAMPLE_COMM_SYS_Exit();
        printf("\33[0;31mprogram exit abnormally!\33[0;39m\n");
    }
    fflush(NULL);
    _exit(0);  // other threads still run: no static destructors
}

void SAMPLE_VDEC_Usage(char* prog) {
    printf("\n/************************************/\n");
    printf("Usage : %s <index> <IntfSync >\n", prog);
    printf("index:\n");
    printf("\t0:  VDEC(H265)-VPSS-VO\n");
    printf("\t1:  VDEC(H264)-VPSS-VO\n");
    printf("\t2:  VDEC(JPEG->YUV)-VPSS-VO\n");
    printf("\t3:  VDEC(JPEG->RGB)\n");
    printf("\t4:  VDEC(H264)->VPSS-VO(DHD0-hdmi,DHD1-mipi_tx)\n");
    printf("\nIntfSync :\n");
    printf("\t0: VO HDMI 4K@30fps.\n");
    printf("\t1: VO HDMI 1080P@30fps.\n");
    printf("/************************************/\n\n");
}

int main(int argc, char* argv[]) {
    (void)argc;
    (void)argv;
    setvbuf(stdout, NULL, _IOLBF, 0);

    message_info* msg = new (std::nothrow) message_info;  // lives as long as the process
    if (msg == NULL) {
        SAMPLE_PRT("no memory for the shared record\n");
        return -1;
    }
    ringInitAll(msg);
    create_fifo("./fifo");
    const int fifo_ret = open_fifo(&msg->fifofd[0]);
    for (int k = 0; k < RING_COUNT; ++k) setSourceVisibility(msg, k, -1);
    msg->pos[0] = msg->pos[1] = 0;
    if (fifo_ret < 0) puts("open fifo Failed!!");

    armKeyDevice();

    const int mutex_ret = pthread_mutex_init(&mutex, NULL);
    if (mutex_ret != 0) return mutex_ret;
    g_enIntfSync = VO_OUTPUT_1080P30;

    pthread_t intake, commands;
    const bool intake_started = startThread(&intake, Media_Message_Receive_thread, msg, "stream intake");
    const bool commands_started = startThread(&commands, Media_Common_Receive_thread, msg, "command");
    if (intake_started || commands_started) leaveKeySignalToEarlierThreads();

    const HI_S32 status = SAMPLE_H264_VDEC_VPSS_VO(msg);

    installExitSignals();
    if (status == HI_SUCCESS) {
        SAMPLE_PRT("program exit normally!\n");
    } else {
        SAMPLE_PRT("program exit abnormally!\n");
    }
    if (intake_started) pthread_join(intake, NULL);
    if (commands_started && pthread_join(commands, NULL) == 0) puts("media recv thread exit!!");
    return status;
}
