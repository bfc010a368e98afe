// The VO unit's state: output devices, their video layers, the windows on
// them, their compositors and the write-back. Used by the unit's calls
// (vo.cpp, wbc.cpp), its compositor and the test side.
#pragma once

#include <cstdint>
#include <deque>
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

// A picture a window holds: as it arrived, and, when it was scaled to the
// window on arrival, fitted to the window's size then.
struct WindowPicture {
    PictureRef arrived;
    PictureRef fitted;  // null: not fitted
    // What a window of width x height draws: the fitted picture if it has that size.
    const PictureRef& for_size(uint32_t width, uint32_t height) const {
        return fitted && fitted->width == width && fitted->height == height ? fitted : arrived;
    }
};

// The pictures of a window, in the order they arrived, played out one per
// output frame:
// - A picture decoder may hand out pictures in bursts (an encoder that codes a
//   picture and the B pictures before it back to back): the backlog shrinks
//   by one picture a frame and every picture is shown.
// - A source whose pictures arrive around the moment frames are composed has
//   some just miss their frame (in the last kKeptLagFrames frames, one came
//   within an eighth of a frame after one, and one within an eighth before
//   one): one picture left waiting fills the frame that such a late picture
//   would leave empty, and none is lost. That lag of one is kept until no
//   picture has just missed its frame for kKeptLagFrames frames, so that it
//   is given up, at the cost of a picture, at most once in that many frames.
// - A source whose pictures arrive clear of the frames needs no lag: one left
//   waiting after a late picture is kept kStandingFrames frames, or, when the
//   source had kept pace with the frames (kSteadyFrames frames in a row each
//   showed a new picture and left none waiting) and the waiting picture came
//   a quarter of a frame or more before the frame, skipped at once. More
//   waiting than the source's phase needs is, too, kept kStandingFrames frames.
// - A backlog of two or more that does not shrink for kAheadFrames frames is a
//   source running ahead of the output (a decoder catching up after a stall,
//   a source faster than the output): the window skips ahead to the lag the
//   source's phase needs (one picture waiting, or none); to its newest when
//   it ran ahead before within kPhaseFrames frames (a faster source).
class Playout {
public:
    // The most pictures waiting: bursts of a decoder's reordering fit whole,
    // while a decoder that fell far behind holds no more memory than this.
    static constexpr size_t kMaxWaiting = 8;
    // A third of a second at 30 frames a second.
    static constexpr uint32_t kStandingFrames = 10;
    // Ten seconds at 30 frames a second: a lag given up this rarely costs at
    // most a tenth of a picture a second. A source a few milliseconds from
    // the frame moments misses a frame every few seconds.
    static constexpr uint64_t kKeptLagFrames = 300;
    static constexpr uint32_t kAheadFrames = 2;
    static constexpr uint32_t kSteadyFrames = 10;
    // One second at 30 frames a second.
    static constexpr uint64_t kPhaseFrames = 30;

    // Queues a picture that arrived at `now_ns` (the output's clock); of more
    // than kMaxWaiting waiting, the oldest goes.
    void push(const WindowPicture& picture, int64_t now_ns);
    // Shows the next picture for the output frame composed at `now_ns`, one
    // frame period being `period_ns`; the picture shown.
    const WindowPicture& next_frame(int64_t now_ns, int64_t period_ns);
    // From now on shows `picture` (may be null), with nothing waiting.
    void restart(const PictureRef& picture);
    // The newest picture held, shown or waiting.
    const WindowPicture& newest() const { return waiting_.empty() ? shown_ : waiting_.back().picture; }

private:
    struct Waiting {
        WindowPicture picture;
        int64_t arrived_ns;
    };

    // Notes the pictures that arrived since the frame before: just after it
    // (they missed it), or just before the frame at `now_ns`.
    void note_arrivals(int64_t now_ns, int64_t period_ns);
    // Whether the source's pictures arrive around the frame moments, some
    // just missing their frame, so that it needs one picture waiting.
    bool needs_lag() const;
    // After a run of steady frames, one picture came to wait behind the
    // frame at `now_ns`, well before that frame.
    bool behind_after_steady_run(size_t backlog_before, int64_t now_ns, int64_t period_ns) const;
    // Shows the newest picture but the `keep` last, which stay waiting.
    void skip_to(size_t keep);
    void forget_backlog();

    WindowPicture shown_;
    std::deque<Waiting> waiting_;
    uint32_t steady_ = 0;  // frames in a row that showed a new picture and left none waiting
    size_t backlog_ = 0;   // pictures left waiting after the last frame
    uint32_t ahead_ = 0;   // frames in a row after which two or more were left, no fewer than before
    uint32_t excess_ = 0;  // frames in a row after which more were left than the source's phase needs
    size_t fresh_ = 0;     // pictures pushed since the frame before
    uint64_t frames_ = 0;  // frames played out
    int64_t last_frame_ns_ = 0;
    // The frames (numbered from 1) at which a picture last arrived just
    // before its frame, and just after the frame before; 0: never.
    uint64_t just_before_ = 0;
    uint64_t just_missed_ = 0;
    uint64_t ran_ahead_ = 0;  // the frame at which the backlog last ran ahead; 0: never
};

class Fitter;

struct Window {
    bool configured = false;
    bool enabled = false;
    bool paused = false;  // holds its pictures and ignores new ones
    VO_CHN_ATTR_S attr{};
    Playout pictures;
    std::shared_ptr<Fitter> fitter;  // made for the first picture fitted on arrival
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
