// Reads a YUV4MPEG2 stream from a FIFO and keeps its latest frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> y, u, v;  // 4:2:0 planes
    uint64_t number = 0;           // frames read before this one

    uint8_t luma(int x, int yy) const { return y[size_t(yy) * width + size_t(x)]; }
    uint8_t cb(int x, int yy) const { return u[size_t(yy / 2) * (width / 2) + size_t(x / 2)]; }
    uint8_t cr(int x, int yy) const { return v[size_t(yy / 2) * (width / 2) + size_t(x / 2)]; }
};

class Y4mTap {
public:
    explicit Y4mTap(std::string fifo);
    ~Y4mTap();
    // A frame read after this call, or an empty frame after the time-out.
    Frame next_frame(std::chrono::milliseconds timeout);
    uint64_t frames() const { return count_.load(); }

private:
    void run();

    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> count_{0};
    std::mutex lock_;
    Frame latest_;
    std::thread thread_;
    int fd_ = -1;
};
