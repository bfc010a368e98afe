// The stream-sending threads: each waits for data in its ring, cuts one unit
// at the read index, hands it to its decoder channel in place and consumes it.
#include <stdint.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "ring_bell.h"
#include "sample_comm_vdec.h"
#include "stream_ring.h"
#include "vdec_unit_cut.h"
#include "vdec_unit_wait.h"

namespace {

// Where the next unit lies: its first byte, the bytes that may be scanned,
// whether they run to the end mark of a wrapped ring (the writer never lets
// a unit run past it), and the ring's state when they were looked at.
struct RingView {
    const HI_U8* data = nullptr;
    HI_S32 span = 0;
    bool to_end_mark = false;
    RingLook look;
};

// What the thread needs to know of its ring. The caller holds `mutex`.
RingView look_at(message_info* msg, int k) {
    RingView v;
    v.data = msg->buff[k] + msg->readerindex[k];
    v.span = static_cast<HI_S32>(ringReadableSpan(msg, k));
    v.to_end_mark = msg->writerindex[k] < msg->readerindex[k];
    v.look = {ringDataAvailable(msg, k), ringWholeSpan(msg, k), msg->writerindex[k], msg->generation[k],
              msg->dropped[k]};
    return v;
}

// Paused, the thread reads nothing. It looks at its control word again after
// a second, or as soon as the word changes.
void wait_while_paused(const VDEC_THREAD_PARAM_S* p) {
    const RingBellCount bell = ringBellCount(p->s32ChnId);
    if (VDEC_GetThreadCtrl(p) != THREAD_CTRL_PAUSE) return;
    ringBellWait(p->s32ChnId, bell, false, RingClock::now() + std::chrono::seconds(1));
}

// Sleeps until the unit at the read index is worth a cut: the intake wakes
// the thread when it marks where a unit ends, and with every write while its
// stream marks no ends. False as soon as the control word asks for
// anything but running.
bool wait_for_unit(const VDEC_THREAD_PARAM_S* p, UnitWait& wait, RingView* view) {
    const int k = p->s32ChnId;
    for (;;) {
        const RingBellCount bell = ringBellCount(k);
        if (VDEC_GetThreadCtrl(p) != THREAD_CTRL_START) return false;
        pthread_mutex_lock(&mutex);
        *view = look_at(p->msg, k);
        pthread_mutex_unlock(&mutex);
        const RingClock::time_point now = RingClock::now();
        if (wait.worthCutting(view->look, now)) return true;
        ringBellWait(k, bell, wait.wantsWrites(now), wait.deadline(view->look, now));
    }
}

// False when the intake emptied the ring since `view` was taken: the bytes
// cut may be gone, and the read index must not move past the writer's.
bool ring_unchanged(const VDEC_THREAD_PARAM_S* p, const RingView& view) {
    pthread_mutex_lock(&mutex);
    const bool same = p->msg->generation[p->s32ChnId] == view.look.generation;
    pthread_mutex_unlock(&mutex);
    return same;
}

void consume(const VDEC_THREAD_PARAM_S* p, const RingView& view, HI_S32 len) {
    pthread_mutex_lock(&mutex);
    if (p->msg->generation[p->s32ChnId] == view.look.generation) {
        ringConsume(p->msg, p->s32ChnId, static_cast<uint32_t>(len));
    }
    pthread_mutex_unlock(&mutex);
}

// The cut that makes the unit at the read index, or one of length 0 while
// the unit waits for more. A unit ends where the cut finds the next one
// beginning, at the end mark of a wrapped ring, or where the intake marked
// an access unit's end. A picture whose end is not known yet waits: sent
// now, it would reach the decoder in pieces. So does the rest of a picture
// whose first part went at a lap's end (`rest_of_picture`): bytes without a
// picture's start otherwise go once 1000 bytes wait.
VDEC_UNIT_CUT_S next_unit(const VDEC_THREAD_PARAM_S* p, const RingView& view, bool rest_of_picture,
                          bool may_go_as_it_is) {
    VDEC_UNIT_CUT_S cut;
    VDEC_CutUnit(p->enType, p->s32StreamMode, view.data, view.span, &cut);
    if (!cut.bCut || cut.bFindEnd || view.to_end_mark) return cut;
    if (view.look.whole > 0) {
        VDEC_UNIT_CUT_S whole = cut;  // the same bytes, unless more follow the marked end
        if (view.look.whole != static_cast<uint32_t>(view.span)) {
            VDEC_CutUnit(p->enType, p->s32StreamMode, view.data, static_cast<HI_S32>(view.look.whole), &whole);
        }
        if (whole.bFindStart || rest_of_picture) return whole;  // the marked end closes the picture begun before it
    }
    if (!cut.bFindStart && !rest_of_picture && view.look.available >= UnitWait::kMinAvailable) return cut;
    if (!may_go_as_it_is) cut.s32Len = 0;
    return cut;
}

// Refusals that the same packet meets again however often it is sent.
bool never_accepted(HI_S32 ret) { return ret == HI_ERR_VDEC_SIZE_NOT_ENOUGH || ret == HI_ERR_VDEC_ILLEGAL_PARAM; }

// Sends one unit; a refused unit is sent again while the thread runs.
void send_unit(const VDEC_THREAD_PARAM_S* p, const VDEC_STREAM_S* stream) {
    HI_S32 ret = HI_MPI_VDEC_SendStream(p->s32ChnId, stream, p->s32MilliSec);
    while (ret != HI_SUCCESS && VDEC_GetThreadCtrl(p) == THREAD_CTRL_START) {
        if (never_accepted(ret)) {
            SAMPLE_PRT("chn %d drops a unit of %u bytes that the decoder can never take (%#x)\n", p->s32ChnId,
                       stream->u32Len, static_cast<unsigned>(ret));
            return;
        }
        usleep(static_cast<useconds_t>(p->s32IntervalTime));
        printf("HI_MPI_VDEC_SendStream fail for 0x%x ,pstVdecThreadParam->s32ChnId =%d \n", static_cast<unsigned>(ret),
               p->s32ChnId);
        ret = HI_MPI_VDEC_SendStream(p->s32ChnId, stream, p->s32MilliSec);
    }
}

const char* codec_name(PAYLOAD_TYPE_E type) {
    switch (type) {
        case PT_H264: return "H264";
        case PT_H265: return "H265";
        default: return "JPEG";
    }
}

}  // namespace

HI_VOID* SAMPLE_COMM_VDEC_SendStream(HI_VOID* pArgs) {
    VDEC_THREAD_PARAM_S* p = static_cast<VDEC_THREAD_PARAM_S*>(pArgs);
    prctl(PR_SET_NAME, "VideoSendStream", 0, 0, 0);

    if (p->s32ChnId < 0 || p->s32ChnId >= RING_COUNT) {
        SAMPLE_PRT("chn %d has no stream ring!\n", p->s32ChnId);
        return reinterpret_cast<HI_VOID*>(static_cast<intptr_t>(HI_FAILURE));
    }
    // The unit is sent in place from the ring; the working block holds no data.
    HI_U8* block = static_cast<HI_U8*>(malloc(static_cast<size_t>(p->s32MinBufSize > 0 ? p->s32MinBufSize : 1)));
    if (block == nullptr) {
        SAMPLE_PRT("chn %d can't alloc %d in send stream thread!\n", p->s32ChnId, p->s32MinBufSize);
        return reinterpret_cast<HI_VOID*>(static_cast<intptr_t>(HI_FAILURE));
    }
    fflush(stdout);

    HI_U64 pts = p->u64PtsInit;
    UnitWait wait(unitWaitSilence());
    // Set when the last unit sent ended at a lap's end before its picture
    // did: the ring's generation then (emptying the ring starts a new one).
    std::optional<uint32_t> cut_picture_generation;
    RingClock::time_point pause_until{};  // no unit goes before it
    while (VDEC_GetThreadCtrl(p) != THREAD_CTRL_STOP) {
        if (VDEC_GetThreadCtrl(p) == THREAD_CTRL_PAUSE) {
            wait_while_paused(p);
            continue;
        }
        RingView view;
        if (!wait_for_unit(p, wait, &view)) continue;
        // The pause after a unit sent is taken only when the next is ready
        // within it: a thread that slept through it would wake for nothing
        // once per picture, beside the decoder it just fed.
        if (RingClock::now() < pause_until) {
            std::this_thread::sleep_until(pause_until);
            continue;  // look again after the pause
        }

        const bool rest = cut_picture_generation == view.look.generation;
        const VDEC_UNIT_CUT_S unit = next_unit(p, view, rest, wait.mayGoAsItIs(view.look, RingClock::now()));
        if (unit.s32Len == 0) {
            wait.keepWaiting(view.look);
            continue;
        }
        wait.unitDone();
        if (unit.bCut && !unit.bFindStart && !rest) {
            SAMPLE_PRT("chn %d can not find %s start code!s32ReadLen %d, s32UsedBytes %d.!\n", p->s32ChnId,
                       codec_name(p->enType), unit.s32Len, 0);
        }
        // A unit cut at the end mark before its picture's end is not a whole frame: the rest
        // of the picture follows at the start of the next lap.
        const bool whole = !unit.bCut || unit.bFindEnd || !view.to_end_mark;
        cut_picture_generation = whole ? std::nullopt : std::optional<uint32_t>(view.look.generation);
        if (ring_unchanged(p, view)) {
            VDEC_STREAM_S stream = {};
            stream.u32Len = static_cast<HI_U32>(unit.s32Len - unit.s32StartOffset);
            stream.u64PTS = pts;
            stream.bEndOfFrame = p->s32StreamMode == 1 && whole ? HI_TRUE : HI_FALSE;
            stream.bEndOfStream = HI_FALSE;  // a ring never ends
            stream.bDisplay = HI_TRUE;
            stream.pu8Addr = const_cast<HI_U8*>(view.data) + unit.s32StartOffset;
            send_unit(p, &stream);
            consume(p, view, unit.s32Len);
        }
        pts += p->u64PtsIncrease;
        pause_until = RingClock::now() + std::chrono::microseconds(p->s32IntervalTime);
    }

    VDEC_STREAM_S end_of_stream = {};
    end_of_stream.bEndOfStream = HI_TRUE;
    HI_MPI_VDEC_SendStream(p->s32ChnId, &end_of_stream, -1);
    printf("\33[0;35m chn %d send steam thread return ...  \33[0;39m\n", p->s32ChnId);
    fflush(stdout);
    free(block);
    return reinterpret_cast<HI_VOID*>(static_cast<intptr_t>(HI_SUCCESS));
}

HI_VOID SAMPLE_COMM_VDEC_StartSendStream(HI_S32 s32ChnNum, VDEC_THREAD_PARAM_S* pstVdecSend,
                                         pthread_t* pVdecThread) {
    for (HI_S32 i = 0; i < s32ChnNum; ++i) {
        pVdecThread[i] = 0;
        if (pthread_create(&pVdecThread[i], nullptr, SAMPLE_COMM_VDEC_SendStream, &pstVdecSend[i]) != 0) {
            pVdecThread[i] = 0;  // never joined
            SAMPLE_PRT("chn %d send stream thread create fail!\n", i);
        }
    }
}

HI_VOID SAMPLE_COMM_VDEC_StopSendStream(HI_S32 s32ChnNum, VDEC_THREAD_PARAM_S* pstVdecSend, pthread_t* pVdecThread) {
    for (HI_S32 i = 0; i < s32ChnNum; ++i) {
        // A thread asleep at its ring sends its end of stream only once its
        // channel has stopped taking stream.
        VDEC_StoreThreadCtrl(&pstVdecSend[i], THREAD_CTRL_STOP);
        HI_MPI_VDEC_StopRecvStream(i);
        VDEC_WakeThread(&pstVdecSend[i]);
        if (pVdecThread[i] != 0) {
            pthread_join(pVdecThread[i], nullptr);
            pVdecThread[i] = 0;
        }
    }
}
