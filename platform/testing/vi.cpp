// The test view of VI: state inspection, the pictures the channels produce,
// and raw frames queued on pipes as a capture would take them.
#include <chrono>
#include <cstring>

#include "core/phys_memory.h"
#include "locked_read.h"
#include "mpi_test_vi.h"
#include "vi/unit.h"

namespace mpi_test {

using mpi::vi::Vi;
using mpi::vi::unit;
using mpi::vi::valid_dev;
using mpi::vi::valid_pipe;

namespace {

// Lets tests look into VI's devices, pipes and channels, wait for pictures and put raw frames on
// pipes. The readers check their indices first and give a default record, or null, for bad ones;
// the copying runs under the unit's lock. Queued frames go the other way: the bytes are copied
// into platform memory before the lock is taken, then the frame joins the pipe's queue and the
// waiters on `wake` are notified.
bool valid_chn(int pipe, int chn) { return valid_pipe(pipe) && chn >= 0 && chn < VI_MAX_CHN_NUM; }

uint32_t bits_of(PIXEL_FORMAT_E f) {
    switch (f) {
        case PIXEL_FORMAT_RGB_BAYER_8BPP: return 8;
        case PIXEL_FORMAT_RGB_BAYER_10BPP: return 10;
        case PIXEL_FORMAT_RGB_BAYER_12BPP: return 12;
        case PIXEL_FORMAT_RGB_BAYER_14BPP: return 14;
        case PIXEL_FORMAT_RGB_BAYER_16BPP: return 16;
        // Formats not listed count as 8 bits per pixel in the stride check.
        default: return 8;
    }
}

}  // namespace

ViDevState vi_dev(int dev) {
    return locked_read_if<ViDevState>(valid_dev(dev), unit(), [&](const Vi& v) {
        const mpi::vi::Device& d = v.dev[dev];
        ViDevState s{d.attr_set, d.attr, d.enabled, {}};
        for (HI_U32 i = 0; i < d.bind.u32Num; ++i) s.pipes.push_back(d.bind.PipeId[i]);
        return s;
    });
}

ViPipeState vi_pipe(int pipe) {
    return locked_read_if<ViPipeState>(valid_pipe(pipe), unit(), [&](const Vi& v) {
        const mpi::vi::Pipe& p = v.pipe[pipe];
        return ViPipeState{p.created, p.attr, p.started, p.queued.size(), p.taken.size()};
    });
}

ViChnState vi_chn(int pipe, int chn) {
    return locked_read_if<ViChnState>(valid_chn(pipe, chn), unit(), [&](const Vi& v) {
        const mpi::vi::Channel& c = v.pipe[pipe].chn[chn];
        // A channel counts as enabled while it has a worker. The picture count lives in the
        // worker, so it reads 0 once the worker is gone.
        return ViChnState{c.attr_set, c.attr, c.worker != nullptr, c.worker ? c.worker->pictures : 0};
    });
}

bool vi_idle() {
    return locked_read(unit(), [](const Vi& v) {
        for (const auto& d : v.dev)
            if (d.enabled) return false;
        // A frame still taken keeps the unit busy even when its pipe is no longer created.
        for (const auto& p : v.pipe)
            if (p.created || !p.taken.empty()) return false;
        return true;
    });
}

PictureRef vi_last_picture(int pipe, int chn) {
    return locked_read_if<PictureRef>(valid_chn(pipe, chn), unit(), [&](const Vi& v) {
        const mpi::vi::Channel& c = v.pipe[pipe].chn[chn];
        return c.worker ? c.worker->last : nullptr;
    });
}

bool vi_wait_pictures(int pipe, int chn, uint32_t count, int ms) {
    if (!valid_chn(pipe, chn)) return false;
    Vi& v = unit();
    std::unique_lock<std::mutex> l(v.lock);
    return v.wake.wait_for(l, std::chrono::milliseconds(ms), [&] {
        // Looked up afresh on each wake, since the worker may have gone or been replaced while the
        // lock was released. Without a worker the wait goes on, even for a `count` of 0.
        const mpi::vi::Channel& c = v.pipe[pipe].chn[chn];
        return c.worker && c.worker->pictures >= count;
    });
}

int32_t vi_queue_pipe_frame(int pipe, const RawFrame& in) {
    if (!valid_pipe(pipe)) return HI_ERR_VI_INVALID_PIPEID;
    // Widened before multiplying, so a large stride and height cannot wrap around 32 bits and pass
    // the size check below.
    const uint64_t size = uint64_t(in.stride) * in.height;
    if (in.width == 0 || in.height == 0 || size == 0 || in.data.size() < size) return HI_ERR_VI_INVALID_PARA;
    // Bits are rounded up to whole bytes: 5 pixels of 10 bits are 50 bits, (50 + 7) / 8 = 7 bytes,
    // so a stride of 6 is refused. Compressed lines have no fixed length and skip this test.
    if (in.compress == COMPRESS_MODE_NONE && (uint64_t(in.width) * bits_of(in.format) + 7) / 8 > in.stride)
        return HI_ERR_VI_INVALID_PARA;  // the platform never gives a line longer than its stride
    mpi::vi::RawFrame f;
    f.phys = mpi::core::phys_alloc(size);
    if (!f.phys) return HI_ERR_VI_NOMEM;
    std::memcpy(mpi::core::phys_to_host(f.phys, size), in.data.data(), size);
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
    // Checked under the same lock as the push, so the pipe cannot go between the two. On refusal
    // the memory is freed here, because no queue entry refers to it yet.
    if (!st.pipe[pipe].created) {
        mpi::core::phys_free(f.phys);
        return HI_ERR_VI_UNEXIST;
    }
    st.pipe[pipe].queued.push_back(f);
    st.wake.notify_all();
    return HI_SUCCESS;
}

VI_CMP_PARAM_S vi_pipe_cmp_param(int pipe) {
    return locked_read_if<VI_CMP_PARAM_S>(valid_pipe(pipe), unit(),
                                      [&](const Vi& v) { return mpi::vi::cmp_param_of(pipe, v.pipe[pipe].attr); });
}

}  // namespace mpi_test
