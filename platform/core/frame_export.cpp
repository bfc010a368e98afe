/*
 * Copies planar pictures into newly allocated platform memory and tracks them by the physical
 * address of their luma plane until they are released. The scaling overload only makes a resized
 * picture and passes it to the copying one. That one allocates, writes luma and interleaved
 * chroma, describes the planes in the frame and records the address last. take_back() and clear()
 * remove an address from the set under the lock and free the memory after dropping it.
 */
#include "frame_export.h"

#include <cstring>

#include "phys_memory.h"
#include "scaler.h"

namespace mpi::core {
namespace {

constexpr uint32_t kStrideAlign = 16;

// Rounds up to a multiple of `a`: a width of 1366 gives (1366 + 15) / 16 * 16 = 1376.
uint32_t align_up(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

}  // namespace

bool HeldFrames::hand_out(const Picture& pic, MOD_ID_E module, VIDEO_FRAME_INFO_S* frame) {
    const uint32_t stride = align_up(pic.width, kStrideAlign);
    // Halves are rounded up so an odd last column or row keeps its chroma sample: a width of 5 has
    // 3 chroma pairs, 6 bytes, which still fit the 16-byte stride.
    const uint32_t chroma_rows = (pic.height + 1) / 2, chroma_w = (pic.width + 1) / 2;
    const size_t luma_size = size_t(stride) * pic.height;
    // Chroma rows use the luma stride because each holds two bytes per sample: 100x50 gives stride
    // 112, 5600 luma bytes and 25 * 112 = 2800 chroma bytes.
    const size_t total = luma_size + size_t(stride) * chroma_rows;
    const uint64_t phys = phys_alloc(total);
    // A picture with zero width or height also ends here, since its total is 0 and phys_alloc()
    // refuses that.
    if (!phys) return false;
    auto* bytes = static_cast<uint8_t*>(phys_to_host(phys, total));
    for (uint32_t y = 0; y < pic.height; ++y)
        std::memcpy(bytes + size_t(y) * stride, pic.plane[0] + size_t(y) * pic.stride[0], pic.width);
    // Interleaved chroma, V before U.
    for (uint32_t y = 0; y < chroma_rows; ++y) {
        uint8_t* row = bytes + luma_size + size_t(y) * stride;
        const uint8_t* u = pic.plane[1] + size_t(y) * pic.stride[1];
        const uint8_t* v = pic.plane[2] + size_t(y) * pic.stride[2];
        for (uint32_t x = 0; x < chroma_w; ++x) {
            row[2 * x] = v[x];
            row[2 * x + 1] = u[x];
        }
    }
    *frame = VIDEO_FRAME_INFO_S{};
    VIDEO_FRAME_S& f = frame->stVFrame;
    f.u32Width = pic.width;
    f.u32Height = pic.height;
    f.enField = VIDEO_FIELD_FRAME;
    f.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    f.enVideoFormat = VIDEO_FORMAT_LINEAR;
    f.enCompressMode = COMPRESS_MODE_NONE;
    f.enDynamicRange = DYNAMIC_RANGE_SDR8;
    f.u32Stride[0] = f.u32Stride[1] = stride;
    f.u64PhyAddr[0] = phys;
    f.u64PhyAddr[1] = phys + luma_size;
    f.u64VirAddr[0] = reinterpret_cast<uintptr_t>(bytes);
    f.u64VirAddr[1] = reinterpret_cast<uintptr_t>(bytes + luma_size);
    f.u32TimeRef = pic.time_ref;
    f.u64PTS = pic.pts;
    frame->u32PoolId = static_cast<HI_U32>(VB_INVALID_POOLID);
    frame->enModId = module;
    std::lock_guard<std::mutex> l(lock_);
    held_.insert(phys);
    return true;
}

bool HeldFrames::hand_out(const PictureRef& picture, uint32_t width, uint32_t height, MOD_ID_E module,
                          VIDEO_FRAME_INFO_S* frame) {
    Scaler scaler;
    return hand_out(*scaler.scaled(picture, width, height), module, frame);
}

bool HeldFrames::take_back(const VIDEO_FRAME_INFO_S& frame) {
    const uint64_t phys = frame.stVFrame.u64PhyAddr[0];
    {
        std::lock_guard<std::mutex> l(lock_);
        // The erase decides who frees: a second return of the same frame finds nothing, so
        // phys_free() runs once per frame handed out.
        if (held_.erase(phys) == 0) return false;
    }
    phys_free(phys);
    return true;
}

size_t HeldFrames::count() {
    std::lock_guard<std::mutex> l(lock_);
    return held_.size();
}

void HeldFrames::clear() {
    std::set<uint64_t> gone;
    {
        std::lock_guard<std::mutex> l(lock_);
        // Swapping under the lock means a concurrent take_back() either got its address out first
        // or finds none; no address is freed by both.
        gone.swap(held_);
    }
    for (uint64_t phys : gone) phys_free(phys);
}

}  // namespace mpi::core
