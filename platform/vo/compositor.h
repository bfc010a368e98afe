// The compositor of one output device: at the timing's frame rate it draws
// the background colour, every enabled window's latest picture scaled into
// its rectangle, and the overlay regions; it hands each finished picture to
// the write-back unit, the YUV4MPEG2 output and the test-side capture.
//
// Frames keep to a fixed schedule, one every frame period from the start: a
// clock that wakes late hands out the frames whose time has passed (the
// picture composed on waking, once for each), so the output never loses a
// frame and its time stamps keep their pace.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/scaler.h"
#include "vo/unit.h"
#include "vo/y4m_writer.h"

namespace mpi::vo {

class Compositor {
public:
    explicit Compositor(int dev) : dev_(dev) {}
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;
    ~Compositor() { stop(); }

    // Starts the frame clock; `y4m_path` non-empty also writes every frame there.
    void start(const Timing& timing, const std::string& y4m_path);
    // Stops the clock and joins it; the last frame stays available.
    void stop();
    // Stops and forgets the last frame (SYS exit).
    void reset();
    bool running() const { return running_.load(); }

    // Composes one frame now, exactly as the clock does; null when the device
    // is not enabled.
    PictureRef compose_now();
    PictureRef latest();
    // The first frame finished after the call, or null after `timeout`.
    PictureRef wait_next(std::chrono::milliseconds timeout);
    // Frames handed out since the last reset.
    uint64_t frames();
    // Frames of the YUV4MPEG2 output written and dropped since the last reset.
    StreamCounts stream_counts();
    // Wakes the clock to look at the time again (the test-side virtual clock moved).
    void clock_moved();

private:
    void run(int64_t period_ns);
    // Draws the windows and overlays; null when the device is not enabled.
    PictureRef compose();
    // Hands the frame on as the next one of the sequence.
    void publish(const PictureRef& frame);
    void close_stream();

    const int dev_;
    std::mutex compose_lock_;  // one composition at a time; guards scalers_ and y4m_
    std::map<std::pair<int, int>, core::Scaler> scalers_;  // by (layer, window)

    std::mutex clock_lock_;
    std::condition_variable clock_wake_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::unique_ptr<Y4mWriter> y4m_;

    StreamCounts closed_streams_;  // of the writers already closed; under compose_lock_
    uint32_t fps_ = 1;             // of the last composition; under compose_lock_
    std::atomic<uint64_t> sequence_{0};

    std::mutex frame_lock_;
    std::condition_variable frame_ready_;
    PictureRef latest_;
    uint64_t frames_ = 0;
};

// The test side's control of the frame clocks: held, they compose nothing;
// on a virtual time, that starts at 0 and moves only when advanced.
void hold_clock(bool held);
void use_virtual_clock(bool on);
void advance_virtual_clock(int64_t us);

}  // namespace mpi::vo
