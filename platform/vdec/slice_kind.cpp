#include "vdec/slice_kind.h"

namespace mpi::vdec {
namespace {

// The byte after the NAL header: its top bit is first_mb_in_slice == 0
// (H.264) or first_slice_segment_in_pic_flag (H.265).
constexpr size_t kHeaderBytes264 = 1, kHeaderBytes265 = 2;

bool is_slice(uint8_t header, bool hevc) {
    if (hevc) return ((header >> 1) & 0x3F) <= 31;
    const int type = header & 0x1F;
    return (type >= 1 && type <= 5) || type == 20;
}

}  // namespace

SliceKind first_slice_kind(const uint8_t* data, size_t size, bool hevc) {
    const size_t header = hevc ? kHeaderBytes265 : kHeaderBytes264;
    for (size_t i = 0; i + 3 + header < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const size_t nal = i + 3;
        if (!is_slice(data[nal], hevc)) continue;
        // A slice extension (H.264 type 20) carries three more header bytes.
        const size_t flag = nal + header + (!hevc && (data[nal] & 0x1F) == 20 ? 3 : 0);
        if (flag >= size) return SliceKind::none;
        return (data[flag] & 0x80) ? SliceKind::first : SliceKind::later;
    }
    return SliceKind::none;
}

bool begins_picture(const uint8_t* data, size_t size, bool hevc) {
    const bool at_start_code = (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) ||
                               (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1);
    return at_start_code && first_slice_kind(data, size, hevc) == SliceKind::first;
}

}  // namespace mpi::vdec
