/*
 * Composes the enabled windows of one device into frames and hands them out. On a wake of the
 * clock, compose() gathers the windows under the unit's lock and draws them on a canvas, then
 * publish() stamps the result and passes it to write-back, the stream writer and waiting readers.
 * compose_lock_ guards the drawing state and frame_lock_ the last frame with its counts; the two
 * are never held together here. stop() ends the clock before it takes the draw helpers and the
 * writer away.
 */
#include "vo/compositor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vo/fitting.h"

using namespace mpi::core;

namespace mpi::vo {
namespace {

// Tests hold the frame clock so that only the frames they compose exist.

// One enabled window, with its priority among the windows of its layer.
struct Item {
    HI_U32 priority;
    CanvasWindow window;
};

// The enabled windows of the device's enabled layers, in drawing order:
// layer by layer, higher priority on top; each window moves on to the
// picture it shows in this frame.
bool collect(int dev, Timing* timing, Yuv* background, std::vector<Item>* items) {
    Unit& u = unit();
    std::lock_guard<std::mutex> l(u.lock);
    const Device& d = u.dev[dev];
    if (!d.enabled) return false;
    *timing = d.timing;
    // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x102030 gives 0x10, 0x20,
    // 0x30.
    const HI_U32 bg = d.pub.u32BgColor;
    *background = rgb_to_yuv(uint8_t(bg >> 16), uint8_t(bg >> 8), uint8_t(bg));
    const int64_t now_ns = clock_now_ns(ClockUnit::vo);
    const int64_t period_ns = 1'000'000'000 / std::max<uint32_t>(d.timing.fps, 1);
    for (int id = 0; id < VO_MAX_LAYER_NUM; ++id) {
        Layer& layer = u.layer[id];
        if (device_of_layer(id) != dev || !layer.enabled) continue;
        for (int c = 0; c < VO_MAX_CHN_NUM; ++c) {
            Window& w = layer.win[c];
            if (!w.enabled) continue;
            const RECT_S rect = place(w.attr.stRect, layer.attr, d.timing);
            // Nothing of the window is on the picture. Skipped before next_frame(), so its playout
            // does not advance while it is out of sight.
            if (rect.u32Width == 0) continue;
            const WindowPicture& shown = w.pictures.next_frame(now_ns, period_ns);
            // The item takes its own reference, so the picture stays alive once the unit's lock is
            // released and the window moves on.
            items->push_back({w.attr.u32Priority, {id, c, rect, shown.for_size(rect.u32Width, rect.u32Height)}});
        }
    }
    // Stable, so windows of equal priority keep their number order: priorities 1, 0, 1 of windows
    // 0, 1, 2 draw as 1, 0, 2.
    std::stable_sort(items->begin(), items->end(), [](const Item& a, const Item& b) {
        return a.window.layer != b.window.layer ? a.window.layer < b.window.layer : a.priority < b.priority;
    });
    return true;
}

}  // namespace

void Compositor::start(const Timing& timing, const std::string& y4m_path) {
    // A second start first joins the running clock and closes its stream, so two clocks never
    // share this state.
    stop();
    {
        std::lock_guard<std::mutex> l(compose_lock_);
        if (!y4m_path.empty()) y4m_ = std::make_unique<Y4mWriter>(y4m_path, timing.width, timing.height, timing.fps);
        crew_ = std::make_unique<DrawCrew>(kDrawHelpers);
        canvases_.set_crew(crew_.get());
    }
    running_ = true;
    const int64_t period_ns = 1'000'000'000 / std::max<uint32_t>(timing.fps, 1);
    clock_.start(period_ns, true, [this](uint64_t frames) { on_clock(frames); });
}

void Compositor::stop() {
    running_ = false;
    clock_.stop();
    {
        std::lock_guard<std::mutex> l(compose_lock_);
        // The canvases hold a plain pointer to the crew, so it is cleared before the crew goes. A
        // later compose_now() then draws all windows on its own thread.
        canvases_.set_crew(nullptr);
        crew_.reset();
    }
    close_stream();
}

void Compositor::close_stream() {
    std::unique_ptr<Y4mWriter> writer;
    {
        std::lock_guard<std::mutex> l(compose_lock_);
        // Taken out under the lock but closed outside it, so a composition need not wait until the
        // file is finished.
        writer = std::move(y4m_);
    }
    if (!writer) return;
    writer->close();  // finishes writing what it has
    const StreamCounts c = writer->counts();
    std::lock_guard<std::mutex> l(compose_lock_);
    closed_streams_.written += c.written;
    closed_streams_.dropped += c.dropped;
}

StreamCounts Compositor::stream_counts() {
    std::lock_guard<std::mutex> l(compose_lock_);
    StreamCounts c = closed_streams_;
    if (y4m_) {
        c.written += y4m_->counts().written;
        c.dropped += y4m_->counts().dropped;
    }
    return c;
}

void Compositor::reset() {
    stop();
    {
        std::lock_guard<std::mutex> l(compose_lock_);
        // Cleared only after stop(), which still adds the last writer's counts to closed_streams_.
        scalers_.clear();
        canvases_.clear();
        closed_streams_ = {};
    }
    std::lock_guard<std::mutex> l(frame_lock_);
    latest_ = nullptr;
    frames_ = 0;
    compositions_ = 0;
    sequence_ = 0;
}

// One composition for every wake of the clock, handed out once for each frame
// period it stands for (more than one after a late wake).
void Compositor::on_clock(uint64_t frames) {
    // Returns before compose(), because composing would move every window on to its next picture.
    if (clock_held().load()) return;
    if (PictureRef frame = compose()) {
        // With `frames` at 3, one composition goes out as three frames with successive time
        // stamps, and compositions_ rises by one.
        for (uint64_t k = 0; k < frames; ++k) publish(frame, k == 0);
    }
}

PictureRef Compositor::compose_now() {
    PictureRef frame = compose();
    if (frame) publish(frame, true);
    return frame;
}

PictureRef Compositor::compose() {
    // Held for the whole drawing. collect() takes the unit's lock inside it, so a caller must not
    // already hold that lock.
    std::lock_guard<std::mutex> compose(compose_lock_);
    Timing timing;
    Yuv background;
    std::vector<Item> items;
    if (!collect(dev_, &timing, &background, &items)) return nullptr;
    fps_ = std::max<uint32_t>(timing.fps, 1);

    std::vector<CanvasWindow> windows;
    for (const Item& item : items) windows.push_back(item.window);
    return canvases_.draw(timing.width, timing.height, background, windows, [this](const CanvasWindow& w) -> Scaler& {
        // Made at the window's first use. Map entries do not move when others are added, so the
        // reference stays good.
        return scalers_[{w.layer, w.window}];
    });
}

void Compositor::publish(const PictureRef& composed, bool first_copy) {
    // The frame as the next of the sequence: its own time stamp, the planes shared.
    auto frame = std::make_shared<Picture>(*composed);
    uint32_t fps;
    {
        std::lock_guard<std::mutex> l(compose_lock_);
        fps = fps_;
    }
    // Microseconds, worked out from the frame number so that rounding does not add up: at 30
    // frames a second 0, 33333, 66666, and frame 30 falls on exactly 1000000.
    frame->pts = sequence_.fetch_add(1) * 1'000'000 / fps;
    unit().wbc.composed(dev_, frame);
    {
        std::lock_guard<std::mutex> l(compose_lock_);
        if (y4m_) y4m_->push(frame);
    }
    {
        std::lock_guard<std::mutex> l(frame_lock_);
        latest_ = frame;
        ++frames_;
        if (first_copy) ++compositions_;
    }
    frame_ready_.notify_all();
}

uint64_t Compositor::frames() {
    std::lock_guard<std::mutex> l(frame_lock_);
    return frames_;
}

uint64_t Compositor::compositions() {
    std::lock_guard<std::mutex> l(frame_lock_);
    return compositions_;
}

PictureRef Compositor::latest() {
    std::lock_guard<std::mutex> l(frame_lock_);
    return latest_;
}

PictureRef Compositor::wait_next(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> l(frame_lock_);
    // Read under the lock that the wait releases, so no composition can slip by between the two.
    // Repeated copies wake the waiter but leave the count unchanged.
    const uint64_t seen = compositions_;
    if (!frame_ready_.wait_for(l, timeout, [&] { return compositions_ != seen; })) return nullptr;
    return latest_;
}

std::atomic<bool>& clock_held() {
    static std::atomic<bool> held{false};
    return held;
}

}  // namespace mpi::vo
