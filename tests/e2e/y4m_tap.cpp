/*
 * A background thread opens the FIFO, takes the picture size from the stream's header line, then
 * reads frame after frame, keeping the newest under a lock. Callers watch the atomic frame count
 * by polling and copy the kept frame out under the same lock. A stop flag, looked at between short
 * waits, lets the destructor join the thread.
 */
#include "y4m_tap.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

Y4mTap::Y4mTap(std::string fifo) : path_(std::move(fifo)) {
    // Started in the body, when every member is initialised: fd_ is declared after thread_, and
    // run() writes it.
    thread_ = std::thread([this] { run(); });
}

Y4mTap::~Y4mTap() {
    stop_ = true;
    thread_.join();
}

namespace {

// Reads exactly `size` bytes unless stopped; false at the end of the stream.
bool read_exact(int fd, uint8_t* out, size_t size, const std::atomic<bool>& stop) {
    size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            if (stop) return false;
            continue;
        }
        const ssize_t n = read(fd, out + done, size - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Takes one byte at a time so nothing after the newline is consumed; the plane data starts right
// there. A line over 256 bytes fails.
bool read_line(int fd, std::string* line, const std::atomic<bool>& stop) {
    line->clear();
    uint8_t c;
    while (read_exact(fd, &c, 1, stop)) {
        if (c == '\n') return true;
        *line += static_cast<char>(c);
        if (line->size() > 256) return false;
    }
    return false;
}

}  // namespace

void Y4mTap::run() {
    // Opening for reading waits for the writer; poll the open so a stop ends it.
    while (!stop_) {
        // O_NONBLOCK lets the open succeed with no writer yet; the retry covers failures such as a
        // path that does not exist yet.
        fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd_ >= 0) break;
        usleep(50 * 1000);
    }
    if (fd_ < 0) return;
    std::string header;
    // Until the writer connects, reads report nothing; the header comes first.
    while (!stop_ && !read_line(fd_, &header, stop_)) usleep(20 * 1000);
    unsigned w = 0, h = 0;
    // Each field is a letter after a space: " W640 H480" gives w = 640 and h = 480. A missing
    // field stays 0, which skips the frame loop.
    for (size_t at = header.find(' '); at != std::string::npos; at = header.find(' ', at + 1)) {
        if (header[at + 1] == 'W') w = unsigned(std::atoi(header.c_str() + at + 2));
        if (header[at + 1] == 'H') h = unsigned(std::atoi(header.c_str() + at + 2));
    }
    Frame frame;
    frame.width = w;
    frame.height = h;
    std::string line;
    while (!stop_ && w && h && read_line(fd_, &line, stop_)) {
        frame.y.resize(size_t(w) * h);
        frame.u.resize(size_t(w / 2) * (h / 2));
        frame.v.resize(frame.u.size());
        if (!read_exact(fd_, frame.y.data(), frame.y.size(), stop_) ||
            !read_exact(fd_, frame.u.data(), frame.u.size(), stop_) ||
            !read_exact(fd_, frame.v.data(), frame.v.size(), stop_))
            break;
        frame.number = count_++;
        std::lock_guard<std::mutex> l(lock_);
        latest_ = frame;
    }
    close(fd_);
}

Frame Y4mTap::next_frame(std::chrono::milliseconds timeout) {
    // Waits for two more frames, since the next one may already be partly read: from a count of 5,
    // it waits for 7.
    const uint64_t seen = count_;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (count_ <= seen + 1 && std::chrono::steady_clock::now() < until) usleep(5 * 1000);
    std::lock_guard<std::mutex> l(lock_);
    return count_ > seen + 1 ? latest_ : Frame{};
}
