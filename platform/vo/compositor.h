// The compositor of one output device: at the timing's frame rate it draws
// the background colour, every enabled window's latest picture scaled into
// its rectangle, and the overlay regions; it hands each finished picture to
// the write-back unit, the YUV4MPEG2 output and the test-side capture.
//
// Frames keep to a fixed schedule, one every frame period from the start, on
// the output's clock (core/clock.h, which also states what a late wake does).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/clock.h"
#include "core/scaler.h"
#include "vo/canvas.h"
#include "vo/draw_crew.h"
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
    // The first composition finished after the call (not a copy of an
    // earlier one handed out again after a late wake), or null after `timeout`.
    PictureRef wait_next(std::chrono::milliseconds timeout);
    // Frames handed out since the last reset, and the compositions among them.
    uint64_t frames();
    uint64_t compositions();
    // Frames of the YUV4MPEG2 output written and dropped since the last reset.
    StreamCounts stream_counts();
private:
    void on_clock(uint64_t frames);
    // Draws the windows and overlays; null when the device is not enabled.
    PictureRef compose();
    // Hands the frame on as the next one of the sequence; `first_copy` unless
    // it repeats the composition of the frame before.
    void publish(const PictureRef& frame, bool first_copy);
    void close_stream();

    // Threads that draw windows beside the clock's, while the clock runs.
    static constexpr int kDrawHelpers = 2;

    const int dev_;
    std::mutex compose_lock_;  // one composition at a time; guards scalers_, canvases_, crew_ and y4m_
    std::map<std::pair<int, int>, core::Scaler> scalers_;  // by (layer, window)
    Canvases canvases_;
    std::unique_ptr<DrawCrew> crew_;

    core::Ticker clock_{core::ClockUnit::vo};
    std::atomic<bool> running_{false};
    std::unique_ptr<Y4mWriter> y4m_;

    StreamCounts closed_streams_;  // of the writers already closed; under compose_lock_
    uint32_t fps_ = 1;             // of the last composition; under compose_lock_
    std::atomic<uint64_t> sequence_{0};

    std::mutex frame_lock_;
    std::condition_variable frame_ready_;
    PictureRef latest_;
    uint64_t frames_ = 0;
    uint64_t compositions_ = 0;
};

// Whether the frame clocks are held (the test side holds them): held, they
// compose nothing.
std::atomic<bool>& clock_held();

}  // namespace mpi::vo
