// DCF thumbnails: a small JPEG of the picture carried in an Exif APP1 segment
// right after the main picture's start-of-image marker.
#pragma once

#include <cstdint>
#include <vector>

#include "core/picture.h"

namespace mpi::venc {

constexpr uint32_t kThumbnailWidth = 160;
constexpr uint32_t kThumbnailHeight = 120;

// Puts a thumbnail of `picture` into `jpeg` (a whole JPEG picture); leaves it
// as it is when the thumbnail cannot be made.
void add_thumbnail(const core::PictureRef& picture, std::vector<uint8_t>* jpeg);

}  // namespace mpi::venc
