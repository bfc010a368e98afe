// Test-side view of the VDEC unit. Only tests include this header.
#pragma once

#include <cstdint>

#include "../vdec/picture_splitter.h"
#include "mpi_test.h"

namespace mpi_test {

struct VdecChannelInfo {
    bool exists = false;
    bool receiving = false;
    uint32_t frame_buffers = 0;  // frame buffers the channel holds
    uint32_t tmv_buffers = 0;    // TMV blocks the channel holds
    int frame_pool = -1;         // the pools they came from; -1: the decoder's own memory, or none
    int tmv_pool = -1;
    uint32_t frames_taken = 0;   // pictures taken with GetFrame and not released yet
    PictureRef last_picture;     // the latest decoded picture
};

VdecChannelInfo vdec_channel(int chn);

// How the decoder splits stream into pictures.
using mpi::vdec::kInputPadding;
using mpi::vdec::PictureSplitter;

}  // namespace mpi_test
