/*
 * Words the reason why a stream cannot be shown, from its codec name or its picture size.
 */
#include "stream_support.h"

#include <strings.h>

#include <cstdio>

#include "h264_sps.h"

std::string codecRefusal(const char* codecName) {
    if (strcasecmp(codecName, "H264") == 0) return "";
    const std::string shown = strcasecmp(codecName, "H265") == 0 ? "H.265" : codecName;
    return shown + " video is not supported";
}

std::string pictureSizeRefusal(const uint8_t* sps, size_t size) {
    H264PictureSize picture;
    if (!h264SpsPictureSize(sps, size, &picture)) return "";
    // Both limits are inclusive and both must hold: a fitting width with a height of
    // DECODER_PICTURE_HEIGHT + 1 is refused.
    if (picture.width <= DECODER_PICTURE_WIDTH && picture.height <= DECODER_PICTURE_HEIGHT) return "";
    char text[96];
    std::snprintf(text, sizeof text, "%ux%u is larger than the decoder's %ux%u", picture.width, picture.height,
                  DECODER_PICTURE_WIDTH, DECODER_PICTURE_HEIGHT);
    return text;
}
