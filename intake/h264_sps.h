// The picture size that an H.264 sequence parameter set gives (ITU-T H.264
// 7.3.2.1.1 and 7.4.2.1.1), read from untrusted bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct H264PictureSize {
    unsigned width = 0, height = 0;  // after the frame cropping
};

// `nal` is one NAL unit, its header byte first, without a start code. False
// when it is not a sequence parameter set or ends before the size is read.
bool h264SpsPictureSize(const uint8_t* nal, size_t size, H264PictureSize* out);
