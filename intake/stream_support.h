// Which streams the decoders can show: H.264 pictures up to the size that
// the pipeline build gives every decoder channel. A stream they cannot show
// is named once, with the reason, and left out of its ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decoder_picture.h"

// Why video of the session description's codec (for example "H265") cannot
// be shown, or "" when it can.
std::string codecRefusal(const char* codecName);

// Why the pictures of a stream with this sequence parameter set (one NAL
// unit, header byte first) cannot be shown, or "" when they can or when the
// bytes tell no size.
std::string pictureSizeRefusal(const uint8_t* sps, size_t size);
