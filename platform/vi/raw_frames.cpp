// VI unit: raw frames of a pipe, as a capture takes them, and the pipe's
// compression parameters. The test side queues the frames.
#include <chrono>
#include <cstring>

#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/phys_memory.h"
#include "vi/unit.h"

using namespace mpi::core;

namespace mpi::vi {

// The compression parameters follow from the pipe's attributes: a small
// header, then a table the decompressor would use.
VI_CMP_PARAM_S cmp_param_of(int pipe, const VI_PIPE_ATTR_S& a) {
    VI_CMP_PARAM_S p{};
    // Six 32-bit words, so the header fills bytes 0 to 23 in the host's byte order and the table
    // begins at byte 24.
    const uint32_t head[] = {a.u32MaxW, a.u32MaxH, uint32_t(a.enPixFmt), uint32_t(a.enCompressMode),
                             uint32_t(a.enBitWidth), uint32_t(pipe)};
    std::memcpy(p.au8CmpParam, head, sizeof head);
    // The cast keeps the low byte, so the table wraps: index 24 gives 168 plus the bit width,
    // index 37 gives 259 plus it, stored modulo 256.
    for (size_t i = sizeof head; i < sizeof p.au8CmpParam; ++i) p.au8CmpParam[i] = uint8_t(i * 7 + a.enBitWidth);
    return p;
}

void drop_queued_frames(Pipe& p) {
    // Both callers hold Vi::lock here. Frames in `taken` are left alone, since their holders still
    // use that memory.
    for (const RawFrame& f : p.queued) phys_free(f.phys);
    p.queued.clear();
}

}  // namespace mpi::vi

using namespace mpi::vi;

extern "C" {

HI_S32 HI_MPI_VI_GetPipeFrame(VI_PIPE pipe, VIDEO_FRAME_INFO_S* frame, HI_S32 ms) {
    return gate("HI_MPI_VI_GetPipeFrame", {pipe, ms}, [&]() -> HI_S32 {
        if (!frame) return HI_ERR_VI_INVALID_NULL_PTR;
        if (!valid_pipe(pipe)) return HI_ERR_VI_INVALID_PIPEID;
        if (ms < -1) return HI_ERR_VI_INVALID_PARA;
        if (!sys_running()) return HI_ERR_VI_SYS_NOTREADY;
        Vi& v = unit();
        std::unique_lock<std::mutex> l(v.lock);
        // Remembered before waiting, so that a SYS exit during the wait is noticed even if the
        // system is running again by the time this thread wakes.
        const uint64_t epoch = v.epoch;
        // Runs with the lock held on each wake-up. A SYS exit or a destroyed pipe also ends the
        // wait, otherwise a caller with ms = -1 could sleep on for good.
        auto ready = [&] { return v.epoch != epoch || !v.pipe[pipe].created || !v.pipe[pipe].queued.empty(); };
        if (!v.pipe[pipe].created) return HI_ERR_VI_UNEXIST;
        if (ms < 0) {
            v.wake.wait(l, ready);
        } else if (!v.wake.wait_for(l, std::chrono::milliseconds(ms), ready)) {
            // With ms = 0 the wait is a plain poll, so an empty queue is reported as such; only a
            // real wait, such as ms = 40, can time out.
            return ms == 0 ? HI_ERR_VI_BUF_EMPTY : HI_ERR_VI_TIMEOUT;
        }
        // Tested before `created`: shutdown resets the pipes too, and the other order would report
        // a missing pipe instead of a stopped system.
        if (v.epoch != epoch) return HI_ERR_VI_SYS_NOTREADY;
        Pipe& p = v.pipe[pipe];
        if (!p.created) return HI_ERR_VI_UNEXIST;
        if (p.queued.empty()) return ms == 0 ? HI_ERR_VI_BUF_EMPTY : HI_ERR_VI_TIMEOUT;
        RawFrame f = p.queued.front();
        p.queued.pop_front();
        // Ownership passes to the caller, but the record stays here under its physical address,
        // which is how HI_MPI_VI_ReleasePipeFrame finds the memory to free.
        p.taken[f.phys] = f;
        *frame = f.info;
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_ReleasePipeFrame(VI_PIPE pipe, const VIDEO_FRAME_INFO_S* frame) {
    return gate("HI_MPI_VI_ReleasePipeFrame", {pipe}, [&]() -> HI_S32 {
        if (!frame) return HI_ERR_VI_INVALID_NULL_PTR;
        if (!valid_pipe(pipe)) return HI_ERR_VI_INVALID_PIPEID;
        if (!sys_running()) return HI_ERR_VI_SYS_NOTREADY;
        std::lock_guard<std::mutex> l(unit().lock);
        Pipe& p = unit().pipe[pipe];
        // Only the first plane's address identifies the frame. `created` is not checked because
        // DestroyPipe keeps `taken`, so a holder can still return a frame to a destroyed pipe. A
        // frame returned twice is not found the second time and gives INVALID_PARA.
        auto it = p.taken.find(frame->stVFrame.u64PhyAddr[0]);
        if (it == p.taken.end()) return HI_ERR_VI_INVALID_PARA;
        phys_free(it->second.phys);
        p.taken.erase(it);
        return HI_SUCCESS;
    });
}

HI_S32 HI_MPI_VI_GetPipeCmpParam(VI_PIPE pipe, VI_CMP_PARAM_S* param) {
    return gate("HI_MPI_VI_GetPipeCmpParam", {pipe}, [&]() -> HI_S32 {
        if (!param) return HI_ERR_VI_INVALID_NULL_PTR;
        if (!valid_pipe(pipe)) return HI_ERR_VI_INVALID_PIPEID;
        if (!sys_running()) return HI_ERR_VI_SYS_NOTREADY;
        std::lock_guard<std::mutex> l(unit().lock);
        const Pipe& p = unit().pipe[pipe];
        if (!p.created) return HI_ERR_VI_UNEXIST;
        *param = cmp_param_of(pipe, p.attr);
        return HI_SUCCESS;
    });
}

}  // extern "C"
