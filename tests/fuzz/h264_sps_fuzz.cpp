// Fuzzes the reading of a picture size from a sequence parameter set, as the
// intake reads it from a camera's stream.
#include <cstddef>
#include <cstdint>

#include "h264_sps.h"
#include "stream_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    H264PictureSize picture;
    if (h264SpsPictureSize(data, size, &picture) && (picture.width == 0 || picture.height == 0)) __builtin_trap();
    pictureSizeRefusal(data, size);
    return 0;
}
