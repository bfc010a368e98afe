#include "y4m_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mpi::core {
namespace {

constexpr size_t kQueueFrames = 30;
constexpr int kPollMs = 20;
// How long a closing writer waits for a reader that takes nothing.
constexpr int kStalledCloseMs = 2000;

}  // namespace

Y4mWriter::Y4mWriter(std::string path, uint32_t width, uint32_t height, uint32_t fps)
    : path_(std::move(path)), width_(width), height_(height), fps_(fps) {
    thread_ = std::thread([this] { run(); });
}

Y4mWriter::~Y4mWriter() {
    {
        std::lock_guard<std::mutex> l(lock_);
        closing_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Y4mWriter::push(const PictureRef& frame) {
    if (frame->width != width_ || frame->height != height_) return;
    {
        std::lock_guard<std::mutex> l(lock_);
        if (queue_.size() >= kQueueFrames) {
            ++dropped_;
            return;
        }
        queue_.push_back(frame);
    }
    wake_.notify_all();
}

// Opens the output without blocking: a FIFO without a reader is retried until
// one comes, or the writer closes and has waited its while. -1 when it never opens.
int Y4mWriter::open_output() {
    int waited_ms = 0;
    for (;;) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        if (errno != ENXIO) {
            std::fprintf(stderr, "[VO] cannot open the YUV4MPEG2 output %s: errno %d\n", path_.c_str(), errno);
            return -1;
        }
        std::unique_lock<std::mutex> l(lock_);
        if (closing_) {
            // A closing writer with frames still waits a while for a reader.
            if (queue_.empty() || (waited_ms += kPollMs) > kStalledCloseMs) return -1;
            l.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        wake_.wait_for(l, std::chrono::milliseconds(kPollMs), [this] { return closing_; });
    }
}

// Writes everything unless the reader goes away, or stalls while closing.
bool Y4mWriter::write_all(int fd, const uint8_t* data, size_t size) {
    int stalled_ms = 0;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            stalled_ms = 0;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kPollMs) == 0) {
            std::lock_guard<std::mutex> l(lock_);
            if (closing_ && (stalled_ms += kPollMs) >= kStalledCloseMs) return false;
        }
    }
    return true;
}

bool Y4mWriter::write_frame(int fd, const Picture& f) {
    static const char kFrame[] = "FRAME\n";
    if (!write_all(fd, reinterpret_cast<const uint8_t*>(kFrame), sizeof kFrame - 1)) return false;
    for (int i = 0; i < 3; ++i) {
        const uint32_t w = i ? (f.width + 1) / 2 : f.width, h = i ? (f.height + 1) / 2 : f.height;
        for (uint32_t y = 0; y < h; ++y)
            if (!write_all(fd, f.plane[i] + size_t(y) * f.stride[i], w)) return false;
    }
    return true;
}

void Y4mWriter::run() {
    // A reader that goes away makes writes fail with EPIPE instead of a signal.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    const int fd = open_output();
    char header[128];
    const int n = std::snprintf(header, sizeof header, "YUV4MPEG2 W%u H%u F%u:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n",
                                width_, height_, fps_);
    bool ok = fd >= 0 && write_all(fd, reinterpret_cast<const uint8_t*>(header), size_t(n));
    for (;;) {
        PictureRef frame;
        {
            std::unique_lock<std::mutex> l(lock_);
            wake_.wait(l, [this] { return closing_ || !queue_.empty(); });
            if (queue_.empty()) break;
            frame = std::move(queue_.front());
            queue_.pop_front();
        }
        if (ok) ok = write_frame(fd, *frame);
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace mpi::core
