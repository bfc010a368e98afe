// How the encoder unit drives libavcodec: one place for every channel, read
// by the test side so that peers can encode alike.
#pragma once

namespace mpi::venc {

constexpr const char* kPreset = "veryfast";  // libx264 and libx265
constexpr const char* kTune = "zerolatency"; // without B pictures: every picture leaves at once
constexpr int kThreads = 1;                  // encoder threads per channel

}  // namespace mpi::venc
