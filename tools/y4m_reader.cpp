/*
 * Splits a byte stream into text header lines and raw frame data. read_line fetches in pieces and
 * so may read beyond the newline; those bytes stay in ahead_, and take hands them out before it
 * turns to the descriptor again. read_header must succeed before next is called, since it sets the
 * size by which next knows where a frame ends.
 */
#include "y4m_reader.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

int64_t monotonic_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

ssize_t Y4mReader::take(uint8_t* out, size_t n) {
    if (ahead_at_ < ahead_.size()) {
        const size_t k = std::min(n, ahead_.size() - ahead_at_);
        std::memcpy(out, ahead_.data() + ahead_at_, k);
        ahead_at_ += k;
        return ssize_t(k);
    }
    for (;;) {
        const ssize_t got = ::read(fd_, out, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// A header line is short: it is read in small pieces, and what follows it
// is kept for the frame data.
bool Y4mReader::read_line(std::string& line) {
    line.clear();
    for (;;) {
        if (ahead_at_ >= ahead_.size()) {
            ahead_.resize(256);
            ahead_at_ = 0;
            ssize_t got;
            do got = ::read(fd_, ahead_.data(), ahead_.size());
            while (got < 0 && errno == EINTR);
            if (got <= 0) {
                // Emptied because the resize above left 256 bytes that no read filled, and take
                // would hand them out as frame data.
                ahead_.clear();
                return false;
            }
            ahead_.resize(size_t(got));
        }
        while (ahead_at_ < ahead_.size()) {
            const char c = char(ahead_[ahead_at_++]);
            if (c == '\n') return true;
            if (line.size() > 4096) return false;
            line += c;
        }
    }
}

bool Y4mReader::read_header() {
    std::string line;
    if (!read_line(line)) return false;
    std::istringstream fields(line);
    std::string field;
    if (!(fields >> field) || field != "YUV4MPEG2") return false;
    while (fields >> field) {
        if (field[0] == 'W') width_ = std::atoi(field.c_str() + 1);
        if (field[0] == 'H') height_ = std::atoi(field.c_str() + 1);
        if (field[0] == 'C' && field.compare(1, 3, "420") != 0) return false;
    }
    // Even sides make each chroma plane exactly a quarter of the luma, so frame_bytes is exact:
    // 1920x1080 gives 3110400.
    return width_ > 0 && height_ > 0 && width_ % 2 == 0 && height_ % 2 == 0;
}

bool Y4mReader::next(std::vector<uint8_t>& frame, int64_t& read_ns) {
    std::string line;
    if (!read_line(line) || line.compare(0, 5, "FRAME") != 0) return false;
    frame.resize(frame_bytes());
    size_t got = 0;
    while (got < frame.size()) {
        const ssize_t n = take(frame.data() + got, frame.size() - got);
        // An end or error inside a frame drops it, leaving `frame` partly overwritten and read_ns
        // unset.
        if (n <= 0) return false;
        got += size_t(n);
    }
    read_ns = monotonic_ns();
    return true;
}
