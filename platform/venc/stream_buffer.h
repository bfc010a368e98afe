// A channel's stream buffer: one circular buffer in platform memory where
// coded pictures wait, each in one piece, until they are released in the
// order they were placed.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace mpi::venc {

class StreamBuffer {
public:
    StreamBuffer() = default;
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;
    ~StreamBuffer() { free(); }

    bool allocate(uint32_t size);
    void free();

    uint64_t phys() const { return phys_; }
    uint32_t size() const { return size_; }
    uint8_t* host(uint32_t offset) const { return host_ + offset; }

    // Room for `length` bytes in one piece after the newest piece (or from
    // the start of the buffer when the end has no room); nothing when the
    // pieces not yet released are in the way.
    std::optional<uint32_t> place(uint32_t length);
    // Frees the oldest piece.
    void release_oldest();

private:
    struct Piece {
        uint32_t offset, length;
    };
    uint64_t phys_ = 0;
    uint8_t* host_ = nullptr;
    uint32_t size_ = 0;
    std::deque<Piece> pieces_;
};

}  // namespace mpi::venc
