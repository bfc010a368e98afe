#include "vo/y4m_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

using namespace mpi::core;

namespace mpi::vo {
namespace {

// Frames waiting for the reader. Two keep the lag between a composed frame
// and its arrival within two frame periods while a steady reader never
// loses one.
constexpr size_t kQueueFrames = 2;
// Copies of one picture made up for a clock that woke late: a stall longer
// than a few seconds (a stopped process) is not made up in full.
constexpr uint32_t kMaxCopies = 120;
constexpr int kPollMs = 20;
// How long a closing writer waits for a reader that takes nothing.
constexpr int kStalledCloseMs = 2000;

// Lets a FIFO hold one whole frame, so that a reader keeping pace takes each
// frame from a single write. The kernel may give less (a limit for users).
void widen_pipe(int fd, size_t frame_bytes) {
    for (size_t size = frame_bytes; size >= (64u << 10); size /= 2)
        if (::fcntl(fd, F_SETPIPE_SZ, int(std::min<size_t>(size, INT_MAX))) >= 0) return;
}

}  // namespace

Y4mWriter::Y4mWriter(std::string path, uint32_t width, uint32_t height, uint32_t fps)
    : path_(std::move(path)), width_(width), height_(height), fps_(fps) {
    thread_ = std::thread([this] { run(); });
}

void Y4mWriter::close() {
    {
        std::lock_guard<std::mutex> l(lock_);
        closing_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Y4mWriter::push(const PictureRef& frame) {
    if (frame->width != width_ || frame->height != height_) return;
    {
        std::lock_guard<std::mutex> l(lock_);
        if (!queue_.empty() && queue_.back().frame->storage == frame->storage) {
            if (queue_.back().copies < kMaxCopies) {
                ++queue_.back().copies;
            } else {
                ++dropped_;
            }
        } else {
            if (queue_.size() >= kQueueFrames) {
                dropped_ += queue_.front().copies;
                queue_.pop_front();
            }
            queue_.push_back({frame, 1});
        }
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

// Into a pipe the pages themselves go (no copy), else a gathered write. A
// pipe that cannot take pages is written to from then on.
ssize_t Y4mWriter::send(int fd, const iovec* iov, int count) {
    if (splice_) {
        const ssize_t n = ::vmsplice(fd, iov, size_t(count), SPLICE_F_NONBLOCK);
        if (n >= 0 || (errno != EINVAL && errno != EBADF && errno != ENOSYS)) return n;
        splice_ = false;
    }
    return ::writev(fd, iov, count);
}

// Writes all of `iov` (gathered writes of up to IOV_MAX pieces) unless the
// reader goes away, or stalls while closing. A reader that keeps pace takes
// a frame in one call; a full FIFO is waited for and the rest written.
bool Y4mWriter::write_all(int fd, iovec* iov, int count) {
    int stalled_ms = 0;
    while (count > 0) {
        const ssize_t n = send(fd, iov, std::min(count, IOV_MAX));
        if (n > 0) {
            sent_ += uint64_t(n);
            size_t left = size_t(n);
            while (count > 0 && left >= iov->iov_len) {
                left -= iov->iov_len;
                ++iov;
                --count;
            }
            if (count > 0) {
                iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + left;
                iov->iov_len -= left;
            }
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

bool Y4mWriter::write_frame(int fd, const Picture& f, uint32_t copies) {
    static const char kFrame[] = "FRAME\n";
    std::vector<iovec> iov;
    iov.push_back({const_cast<char*>(kFrame), sizeof kFrame - 1});
    for (int i = 0; i < 3; ++i) {
        const uint32_t w = i ? (f.width + 1) / 2 : f.width, h = i ? (f.height + 1) / 2 : f.height;
        auto* base = const_cast<uint8_t*>(f.plane[i]);
        if (f.stride[i] == w) {  // packed rows: the plane in one piece
            iov.push_back({base, size_t(w) * h});
            continue;
        }
        for (uint32_t y = 0; y < h; ++y) iov.push_back({base + size_t(y) * f.stride[i], w});
    }
    for (uint32_t c = 0; c < copies; ++c) {
        std::vector<iovec> left = iov;  // written pieces are used up
        if (!write_all(fd, left.data(), int(left.size()))) return false;
        ++written_;
    }
    return true;
}

// Lets go of the spliced frames the reader has taken in full: all but the
// bytes still in the pipe.
void Y4mWriter::release_taken(int fd) {
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) != 0) {
        splice_ = false;  // what is read is unknown: splice no more, hold what is there
        return;
    }
    const uint64_t taken = sent_ - uint64_t(unread);
    while (!spliced_.empty() && spliced_.front().end <= taken) spliced_.pop_front();
}

// Before the output closes, the reader takes what was spliced, unless it
// takes nothing for a while.
void Y4mWriter::wait_until_taken(int fd) {
    int idle_ms = 0;
    uint64_t held = spliced_.size();
    while (!spliced_.empty() && idle_ms < kStalledCloseMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs / 4));
        release_taken(fd);
        idle_ms = spliced_.size() < held ? 0 : idle_ms + kPollMs / 4;
        held = spliced_.size();
    }
    spliced_.clear();
}

void Y4mWriter::run() {
    pthread_setname_np(pthread_self(), "vo-y4m");
    // A reader that goes away makes writes fail with EPIPE instead of a signal.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    const int fd = open_output();
    char header[128];
    const int n = std::snprintf(header, sizeof header, "YUV4MPEG2 W%u H%u F%u:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n",
                                width_, height_, fps_);
    if (fd >= 0) widen_pipe(fd, size_t(width_) * height_ * 3 / 2 + sizeof "FRAME\n");
    iovec head{header, size_t(n)};
    bool ok = fd >= 0 && write_all(fd, &head, 1);
    struct stat st {};
    splice_ = ok && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    for (;;) {
        Queued next;
        {
            std::unique_lock<std::mutex> l(lock_);
            wake_.wait(l, [this] { return closing_ || !queue_.empty(); });
            if (queue_.empty()) break;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        if (!ok) continue;
        ok = write_frame(fd, *next.frame, next.copies);
        if (splice_) spliced_.push_back({std::move(next.frame), sent_});
        if (!spliced_.empty()) release_taken(fd);
    }
    if (ok) wait_until_taken(fd);
    spliced_.clear();
    if (fd >= 0) ::close(fd);
}

}  // namespace mpi::vo
