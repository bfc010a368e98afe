// Which slice comes first in a piece of H.264 or H.265 Annex B stream: one
// that begins a picture, or a later slice of a picture begun before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpi::vdec {

enum class SliceKind {
    none,   // no whole slice header in the bytes
    first,  // first_mb_in_slice 0, or first_slice_segment_in_pic_flag set
    later,  // a later slice of a picture
};

SliceKind first_slice_kind(const uint8_t* data, size_t size, bool hevc);

// True when `data` starts at a start code and its first slice begins a picture.
bool begins_picture(const uint8_t* data, size_t size, bool hevc);

}  // namespace mpi::vdec
