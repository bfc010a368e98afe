#include "vo/compositor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rgn/overlays.h"

using namespace mpi::core;

namespace mpi::vo {
namespace {

// Tests hold the frame clock so that only the frames they compose exist.
std::atomic<bool> g_clock_held{false};

// The frame clock's time: real time, or a virtual time that only tests move.
std::atomic<bool> g_virtual_clock{false};
std::atomic<int64_t> g_virtual_ns{0};

int64_t clock_ns() {
    if (g_virtual_clock.load()) return g_virtual_ns.load();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One enabled window as the compositor draws it.
struct Item {
    int layer;
    int window;
    HI_U32 priority;
    RECT_S rect;  // on the composed picture
    PictureRef picture;
    PictureRef scaled;  // the cached copy of `picture` at the rectangle's size, if any
};

// Maps a window's rectangle on its layer's image onto the composed picture:
// the layer's image is shown in its display rectangle. Corners stay even.
RECT_S place(const RECT_S& r, const VO_VIDEO_LAYER_ATTR_S& layer, const Timing& t) {
    const RECT_S& disp = layer.stDispRect;
    const uint64_t iw = std::max<HI_U32>(layer.stImageSize.u32Width, 1);
    const uint64_t ih = std::max<HI_U32>(layer.stImageSize.u32Height, 1);
    auto sx = [&](uint64_t v) { return v * disp.u32Width / iw; };
    auto sy = [&](uint64_t v) { return v * disp.u32Height / ih; };
    int64_t x0 = disp.s32X + int64_t(sx(uint64_t(r.s32X))), y0 = disp.s32Y + int64_t(sy(uint64_t(r.s32Y)));
    int64_t x1 = disp.s32X + int64_t(sx(uint64_t(r.s32X) + r.u32Width));
    int64_t y1 = disp.s32Y + int64_t(sy(uint64_t(r.s32Y) + r.u32Height));
    x1 = std::min<int64_t>(x1, t.width);
    y1 = std::min<int64_t>(y1, t.height);
    x0 &= ~int64_t(1);
    y0 &= ~int64_t(1);
    x1 &= ~int64_t(1);
    y1 &= ~int64_t(1);
    if (x1 <= x0 || y1 <= y0) return RECT_S{0, 0, 0, 0};
    return RECT_S{int32_t(x0), int32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
}

// The enabled windows of the device's enabled layers, in drawing order:
// layer by layer, higher priority on top.
bool collect(int dev, Timing* timing, Yuv* background, std::vector<Item>* items) {
    Unit& u = unit();
    std::lock_guard<std::mutex> l(u.lock);
    const Device& d = u.dev[dev];
    if (!d.enabled) return false;
    *timing = d.timing;
    const HI_U32 bg = d.pub.u32BgColor;
    *background = rgb_to_yuv(uint8_t(bg >> 16), uint8_t(bg >> 8), uint8_t(bg));
    for (int id = 0; id < VO_MAX_LAYER_NUM; ++id) {
        const Layer& layer = u.layer[id];
        if (device_of_layer(id) != dev || !layer.enabled) continue;
        for (int c = 0; c < VO_MAX_CHN_NUM; ++c) {
            const Window& w = layer.win[c];
            if (!w.enabled) continue;
            const RECT_S rect = place(w.attr.stRect, layer.attr, d.timing);
            if (rect.u32Width == 0) continue;
            const bool cached = w.scaled && w.scaled_from == w.latest && w.scaled->width == rect.u32Width &&
                                w.scaled->height == rect.u32Height;
            items->push_back({id, c, w.attr.u32Priority, rect, w.latest, cached ? w.scaled : nullptr});
        }
    }
    std::stable_sort(items->begin(), items->end(), [](const Item& a, const Item& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.priority < b.priority;
    });
    return true;
}

// Keeps a scaled copy with its window while the window still shows its source.
void remember_scaled(const Item& item, const PictureRef& scaled) {
    Unit& u = unit();
    std::lock_guard<std::mutex> l(u.lock);
    Window& w = u.layer[item.layer].win[item.window];
    if (w.latest != item.picture) return;
    w.scaled_from = item.picture;
    w.scaled = scaled;
}

void copy_plane(const uint8_t* src, uint32_t src_stride, uint8_t* dst, uint32_t dst_stride, uint32_t width,
                uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(dst + size_t(y) * dst_stride, src + size_t(y) * src_stride, width);
}

// Paints the background colour where no window picture will be drawn: the
// rows between and beside the covered rectangles (whose corners are even).
void fill_uncovered(ImageView& canvas, Yuv colour, const std::vector<RECT_S>& covered) {
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    const auto gap = [&](uint32_t y, uint32_t x0, uint32_t x1) {
        for (uint32_t row = y; row < std::min(y + 2, canvas.height); ++row)
            std::memset(canvas.plane[0] + size_t(row) * canvas.stride[0] + x0, colour.y, x1 - x0);
        const uint32_t c0 = x0 / 2, c1 = std::min((x1 + 1) / 2, canvas.chroma_width());
        std::memset(canvas.plane[1] + size_t(y / 2) * canvas.stride[1] + c0, colour.u, c1 - c0);
        std::memset(canvas.plane[2] + size_t(y / 2) * canvas.stride[2] + c0, colour.v, c1 - c0);
    };
    for (uint32_t y = 0; y < canvas.height; y += 2) {
        spans.clear();
        for (const RECT_S& r : covered)
            if (int64_t(y) >= r.s32Y && int64_t(y) < int64_t(r.s32Y) + r.u32Height)
                spans.push_back({uint32_t(r.s32X), uint32_t(r.s32X) + r.u32Width});
        std::sort(spans.begin(), spans.end());
        uint32_t x = 0;
        for (const auto& [x0, x1] : spans) {
            if (x0 > x) gap(y, x, x0);
            x = std::max(x, x1);
        }
        if (x < canvas.width) gap(y, x, canvas.width);
    }
}

// Copies a picture of exactly the rectangle's size into the canvas.
void blit(const Picture& p, const RECT_S& r, ImageView& canvas) {
    const uint32_t x = uint32_t(r.s32X), y = uint32_t(r.s32Y);
    copy_plane(p.plane[0], p.stride[0], canvas.plane[0] + size_t(y) * canvas.stride[0] + x, canvas.stride[0],
               r.u32Width, r.u32Height);
    const uint32_t cw = std::min((r.u32Width + 1) / 2, canvas.chroma_width() - x / 2);
    const uint32_t ch = std::min((r.u32Height + 1) / 2, canvas.chroma_height() - y / 2);
    for (int i = 1; i < 3; ++i) {
        copy_plane(p.plane[i], p.stride[i], canvas.plane[i] + size_t(y / 2) * canvas.stride[i] + x / 2,
                   canvas.stride[i], cw, ch);
    }
}

}  // namespace

void Compositor::start(const Timing& timing, const std::string& y4m_path) {
    stop();
    if (!y4m_path.empty()) {
        std::lock_guard<std::mutex> l(compose_lock_);
        y4m_ = std::make_unique<Y4mWriter>(y4m_path, timing.width, timing.height, timing.fps);
    }
    running_ = true;
    const int64_t period_ns = 1'000'000'000 / std::max<uint32_t>(timing.fps, 1);
    thread_ = std::thread([this, period_ns] { run(period_ns); });
}

void Compositor::stop() {
    {
        std::lock_guard<std::mutex> l(clock_lock_);
        running_ = false;
    }
    clock_wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    close_stream();
}

void Compositor::close_stream() {
    std::unique_ptr<Y4mWriter> writer;
    {
        std::lock_guard<std::mutex> l(compose_lock_);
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
        scalers_.clear();
        closed_streams_ = {};
    }
    std::lock_guard<std::mutex> l(frame_lock_);
    latest_ = nullptr;
    frames_ = 0;
    sequence_ = 0;
}

void Compositor::clock_moved() {
    { std::lock_guard<std::mutex> l(clock_lock_); }
    clock_wake_.notify_all();
}

// Frame k is due at start + k periods. On each wake the frames whose time has
// come are handed out: normally one, after a late wake all that were missed.
void Compositor::run(int64_t period_ns) {
    const int64_t start = clock_ns();
    uint64_t done = 0;  // frames of the schedule handed out (or passed while held)
    std::unique_lock<std::mutex> l(clock_lock_);
    while (running_) {
        const uint64_t due = uint64_t((clock_ns() - start) / period_ns) + 1;
        if (due > done) {
            l.unlock();
            if (!g_clock_held.load()) {
                if (PictureRef frame = compose()) {
                    for (uint64_t k = done; k < due; ++k) publish(frame);
                }
            }
            done = due;
            l.lock();
            continue;
        }
        const int64_t next = start + int64_t(done) * period_ns;
        if (g_virtual_clock.load()) {
            clock_wake_.wait(l, [&] { return !running_ || clock_ns() >= next || !g_virtual_clock.load(); });
        } else {
            const auto wait = std::chrono::nanoseconds(next - clock_ns());
            clock_wake_.wait_for(l, wait, [this] { return !running_; });
        }
    }
}

PictureRef Compositor::compose_now() {
    PictureRef frame = compose();
    if (frame) publish(frame);
    return frame;
}

PictureRef Compositor::compose() {
    std::lock_guard<std::mutex> compose(compose_lock_);
    Timing timing;
    Yuv background;
    std::vector<Item> items;
    if (!collect(dev_, &timing, &background, &items)) return nullptr;
    fps_ = std::max<uint32_t>(timing.fps, 1);

    std::vector<rgn::WindowPlacement> placements;
    std::vector<RECT_S> covered;
    for (const Item& item : items)
        if (item.picture) covered.push_back(item.rect);
    return make_picture(timing.width, timing.height, [&](ImageView& canvas) {
        fill_uncovered(canvas, background, covered);
        for (const Item& item : items) {
            placements.push_back({item.layer, item.window, item.rect});
            if (!item.picture) continue;
            PictureRef shown = item.scaled;
            if (!shown) {
                Scaler& scaler = scalers_[{item.layer, item.window}];
                shown = scaler.scaled(item.picture, item.rect.u32Width, item.rect.u32Height);
                if (shown != item.picture) remember_scaled(item, shown);
            }
            blit(*shown, item.rect, canvas);
        }
        rgn::paint_overlays(canvas, placements);
    });
}

void Compositor::publish(const PictureRef& composed) {
    // The frame as the next of the sequence: its own time stamp, the planes shared.
    auto frame = std::make_shared<Picture>(*composed);
    uint32_t fps;
    {
        std::lock_guard<std::mutex> l(compose_lock_);
        fps = fps_;
    }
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
    }
    frame_ready_.notify_all();
}

uint64_t Compositor::frames() {
    std::lock_guard<std::mutex> l(frame_lock_);
    return frames_;
}

PictureRef Compositor::latest() {
    std::lock_guard<std::mutex> l(frame_lock_);
    return latest_;
}

PictureRef Compositor::wait_next(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> l(frame_lock_);
    const uint64_t seen = frames_;
    if (!frame_ready_.wait_for(l, timeout, [&] { return frames_ != seen; })) return nullptr;
    return latest_;
}

}  // namespace mpi::vo

namespace mpi::vo {

void hold_clock(bool held) { g_clock_held = held; }

void use_virtual_clock(bool on) {
    g_virtual_ns = 0;
    g_virtual_clock = on;
    for (auto& c : unit().compositor) c->clock_moved();
}

void advance_virtual_clock(int64_t us) {
    g_virtual_ns += us * 1000;
    for (auto& c : unit().compositor) c->clock_moved();
}

}  // namespace mpi::vo
