// The VO unit's shared state: output devices, their video layers and the
// windows on them. Used by the unit's calls (vo.cpp), its compositor and its
// write-back; nothing outside the VO unit includes this.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "core/bind_graph.h"
#include "core/picture.h"
#include "hi_vo.h"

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

// The pictures of a window, in the order they arrived. A picture decoder
// hands out pictures in bursts (an encoder with B pictures sends a picture
// and the B pictures before it back to back); the window plays them out one
// per output frame, so that every picture is shown. A queue that stays
// behind the newest picture for several frames is skipped ahead, so that a
// steady source is shown with no more lag than its latest picture.
class Playout {
public:
    // Frames that a backlog may persist before the newest picture is shown.
    static constexpr uint32_t kMaxBehind = 6;

    // Queues a picture; of more than `max_waiting` waiting, the oldest go
    // (the layer's display buffer length).
    void push(const PictureRef& picture, size_t max_waiting);
    // Shows the next picture for one output frame; the picture shown.
    const PictureRef& next_frame();
    // From now on shows `picture` (may be null), with nothing waiting.
    void restart(const PictureRef& picture);
    const PictureRef& shown() const { return shown_; }
    // The newest picture held, shown or waiting.
    const PictureRef& newest() const { return waiting_.empty() ? shown_ : waiting_.back(); }

private:
    PictureRef shown_;
    std::deque<PictureRef> waiting_;
    uint32_t behind_ = 0;  // consecutive frames after which pictures still waited
};

struct Window {
    bool configured = false;
    bool enabled = false;
    bool paused = false;  // holds its pictures and ignores new ones
    VO_CHN_ATTR_S attr{};
    Playout pictures;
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
    std::mutex lock;  // guards dev and layer
    Device dev[VO_MAX_DEV_NUM];
    Layer layer[VO_MAX_LAYER_NUM];

    // Starting and stopping a device's compositor; never held with `lock`
    // while a compositor is joined.
    std::mutex control[VO_MAX_DEV_NUM];
    std::unique_ptr<Compositor> compositor[VO_MAX_DEV_NUM];

    void receive(const MPP_CHN_S& sink, const PictureRef& picture) override;
    // A window shows only pictures of the source bound to it: the picture it
    // held from the one before goes, also while the window is paused.
    void rebound(const MPP_CHN_S& sink, const PictureRef& latest) override;
    void reset();
};

Unit& unit();

HI_S32 err(HI_ERRNO_E e);

}  // namespace mpi::vo
