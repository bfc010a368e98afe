// Pictures given to the model as platform frames (a VIDEO_FRAME_S in
// platform memory), copied out into the model's own pictures.
#pragma once

#include "hi_video.h"
#include "picture.h"

namespace mpi::core {

// A copy of a semi-planar 4:2:0 frame (YVU or YUV order); null when the
// format is another one or the planes do not lie in platform memory.
PictureRef import_frame(const VIDEO_FRAME_S& frame);

}  // namespace mpi::core
