// The VO unit's state: output devices, their video layers, the windows on
// them, their compositors and the write-back. Used by the unit's calls
// (vo.cpp, wbc.cpp), its compositor and the test side.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/bind_graph.h"
#include "core/picture.h"
#include "hi_vo.h"
#include "vo/wbc.h"

namespace mpi::vo {

using core::Picture;
using core::PictureRef;
using core::Receiver;

class Compositor;

struct Timing {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fps = 0;
};

// The active picture and frame rate of an output timing; false for the user
// timing and codes outside the table.
bool timing_of(int sync, Timing* timing);

// The output device that shows a video layer: layer 1 is shown by device 1,
// every other layer by device 0.
int device_of_layer(int layer);

struct Window {
    bool configured = false;
    bool enabled = false;
    bool paused = false;  // holds its latest picture and ignores new ones
    VO_CHN_ATTR_S attr{};
    PictureRef latest;
    // `latest` at the size it was last drawn at, so that a picture is scaled
    // only when it or the window's size changes.
    PictureRef scaled_from;
    PictureRef scaled;
};

struct Layer {
    bool configured = false;
    bool enabled = false;
    VO_VIDEO_LAYER_ATTR_S attr{};
    VO_PART_MODE_E part_mode = VO_PART_MODE_SINGLE;
    HI_U32 buf_len = 3;
    VO_CSC_S csc{VO_CSC_MATRIX_IDENTITY, 50, 50, 50, 50};
    Window win[VO_MAX_CHN_NUM];
};

struct Device {
    bool configured = false;
    bool enabled = false;
    VO_PUB_ATTR_S pub{};
    Timing timing;
};

class Unit : public Receiver {
public:
    Unit();

    std::mutex lock;  // guards dev and layer
    Device dev[VO_MAX_DEV_NUM];
    Layer layer[VO_MAX_LAYER_NUM];

    // Starting and stopping a device's compositor; never held with `lock`
    // while a compositor is joined.
    std::mutex control[VO_MAX_DEV_NUM];
    std::unique_ptr<Compositor> compositor[VO_MAX_DEV_NUM];
    Wbc wbc;

    void receive(const MPP_CHN_S& sink, const PictureRef& picture) override;
    // A window shows only pictures of the source bound to it: the picture it
    // held from the one before goes, also while the window is paused.
    void rebound(const MPP_CHN_S& sink, const PictureRef& latest) override;
    // SYS exit: compositors stopped, devices, layers, windows and write-back
    // as at start.
    void reset();
};

// Never destroyed: threads may outlive exit().
Unit& unit();

HI_S32 err(HI_ERRNO_E e);

}  // namespace mpi::vo
