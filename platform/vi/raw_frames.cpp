// VI unit: raw frames of a pipe, as a capture takes them, and the pipe's
// compression parameters. Tests queue the frames.
#include <chrono>
#include <cstring>

#include "core/call_gate.h"
#include "core/lifecycle.h"
#include "core/phys_memory.h"
#include "hi_vi.h"
#include "mpi_test_vi.h"
#include "vi/unit.h"

using namespace mpi::core;

namespace mpi::vi {
namespace {

uint32_t bits_of(PIXEL_FORMAT_E f) {
    switch (f) {
        case PIXEL_FORMAT_RGB_BAYER_8BPP: return 8;
        case PIXEL_FORMAT_RGB_BAYER_10BPP: return 10;
        case PIXEL_FORMAT_RGB_BAYER_12BPP: return 12;
        case PIXEL_FORMAT_RGB_BAYER_14BPP: return 14;
        case PIXEL_FORMAT_RGB_BAYER_16BPP: return 16;
        default: return 8;
    }
}

// The compression parameters follow from the pipe's attributes: a small
// header, then a table the decompressor would use.
VI_CMP_PARAM_S cmp_param_of(int pipe, const VI_PIPE_ATTR_S& a) {
    VI_CMP_PARAM_S p{};
    const uint32_t head[] = {a.u32MaxW, a.u32MaxH, uint32_t(a.enPixFmt), uint32_t(a.enCompressMode),
                             uint32_t(a.enBitWidth), uint32_t(pipe)};
    std::memcpy(p.au8CmpParam, head, sizeof head);
    for (size_t i = sizeof head; i < sizeof p.au8CmpParam; ++i) p.au8CmpParam[i] = uint8_t(i * 7 + a.enBitWidth);
    return p;
}

}  // namespace

void drop_queued_frames(Pipe& p) {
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
        const uint64_t epoch = v.epoch;
        auto ready = [&] { return v.epoch != epoch || !v.pipe[pipe].created || !v.pipe[pipe].queued.empty(); };
        if (!v.pipe[pipe].created) return HI_ERR_VI_UNEXIST;
        if (ms < 0) {
            v.wake.wait(l, ready);
        } else if (!v.wake.wait_for(l, std::chrono::milliseconds(ms), ready)) {
            return ms == 0 ? HI_ERR_VI_BUF_EMPTY : HI_ERR_VI_TIMEOUT;
        }
        if (v.epoch != epoch) return HI_ERR_VI_SYS_NOTREADY;
        Pipe& p = v.pipe[pipe];
        if (!p.created) return HI_ERR_VI_UNEXIST;
        if (p.queued.empty()) return ms == 0 ? HI_ERR_VI_BUF_EMPTY : HI_ERR_VI_TIMEOUT;
        RawFrame f = p.queued.front();
        p.queued.pop_front();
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

namespace mpi_test {

int32_t vi_queue_pipe_frame(int pipe, const RawFrame& in) {
    if (!valid_pipe(pipe)) return HI_ERR_VI_INVALID_PIPEID;
    const uint64_t size = uint64_t(in.stride) * in.height;
    if (in.width == 0 || in.height == 0 || size == 0 || in.data.size() < size) return HI_ERR_VI_INVALID_PARA;
    if (in.compress == COMPRESS_MODE_NONE && (uint64_t(in.width) * bits_of(in.format) + 7) / 8 > in.stride)
        return HI_ERR_VI_INVALID_PARA;  // the platform never gives a line longer than its stride
    mpi::vi::RawFrame f;
    f.phys = phys_alloc(size);
    if (!f.phys) return HI_ERR_VI_NOMEM;
    std::memcpy(phys_to_host(f.phys, size), in.data.data(), size);
    VIDEO_FRAME_S& v = f.info.stVFrame;
    v.u32Width = in.width;
    v.u32Height = in.height;
    v.enField = VIDEO_FIELD_FRAME;
    v.enPixelFormat = in.format;
    v.enCompressMode = in.compress;
    v.u32Stride[0] = in.stride;
    v.u64PhyAddr[0] = f.phys;
    v.u32TimeRef = in.time_ref;
    f.info.enModId = HI_ID_VI;
    Vi& st = unit();
    std::lock_guard<std::mutex> l(st.lock);
    if (!st.pipe[pipe].created) {
        phys_free(f.phys);
        return HI_ERR_VI_UNEXIST;
    }
    st.pipe[pipe].queued.push_back(f);
    st.wake.notify_all();
    return HI_SUCCESS;
}

VI_CMP_PARAM_S vi_pipe_cmp_param(int pipe) {
    if (!valid_pipe(pipe)) return {};
    std::lock_guard<std::mutex> l(unit().lock);
    return cmp_param_of(pipe, unit().pipe[pipe].attr);
}

}  // namespace mpi_test
