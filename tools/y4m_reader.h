// Reads a YUV4MPEG2 stream of 4:2:0 pictures from a descriptor (a FIFO, a
// pipe, a file), frame by frame, as fast as it comes. Each frame is stamped
// with CLOCK_MONOTONIC when its last byte has been read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Y4mReader {
public:
    explicit Y4mReader(int fd) : fd_(fd) {}

    // Reads the stream header; false when the stream ends first or is not
    // YUV4MPEG2 with 4:2:0 chroma.
    bool read_header();
    int width() const { return width_; }
    int height() const { return height_; }
    size_t frame_bytes() const { return size_t(width_) * height_ * 3 / 2; }

    // Reads the next frame's planes (Y, then U, then V) into `frame`; false
    // at the end of the stream or on a broken frame header.
    bool next(std::vector<uint8_t>& frame, int64_t& read_ns);

private:
    bool read_line(std::string& line);
    // Takes up to `n` bytes into `out`: what was read ahead first, then the descriptor.
    ssize_t take(uint8_t* out, size_t n);

    int fd_;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> ahead_;  // bytes read past a header line
    size_t ahead_at_ = 0;
};

// CLOCK_MONOTONIC in nanoseconds.
int64_t monotonic_ns();
