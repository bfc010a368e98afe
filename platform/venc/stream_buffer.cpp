/*
 * Hands out room in a ring of platform memory. place appends a piece behind the newest,
 * release_oldest drops the front one, and the deque's order alone tells which space is taken.
 */
#include "venc/stream_buffer.h"

#include "core/phys_memory.h"

namespace mpi::venc {

bool StreamBuffer::allocate(uint32_t size) {
    free();
    phys_ = core::phys_alloc(size);
    if (!phys_) return false;
    host_ = static_cast<uint8_t*>(core::phys_to_host(phys_, size));
    size_ = size;
    return true;
}

void StreamBuffer::free() {
    if (phys_) core::phys_free(phys_);
    phys_ = 0;
    host_ = nullptr;
    size_ = 0;
    pieces_.clear();
}

std::optional<uint32_t> StreamBuffer::place(uint32_t length) {
    if (length == 0 || length > size_) return std::nullopt;
    uint32_t at;
    if (pieces_.empty()) {
        at = 0;
    } else {
        const uint32_t head = pieces_.front().offset;
        const uint32_t tail = pieces_.back().offset + pieces_.back().length;
        // With size 100, head 30 and tail 90, a length of 20 does not fit the last 10 bytes and
        // goes to 0. From then on the newest offset is below head, and only the gap between tail
        // and head is free.
        if (pieces_.back().offset >= head) {  // the pieces do not wrap yet
            if (length <= size_ - tail) {
                at = tail;
            } else if (length <= head) {
                at = 0;
            } else {
                return std::nullopt;
            }
        } else if (length <= head - tail) {
            at = tail;
        } else {
            return std::nullopt;
        }
    }
    pieces_.push_back({at, length});
    return at;
}

void StreamBuffer::release_oldest() {
    if (!pieces_.empty()) pieces_.pop_front();
}

}  // namespace mpi::venc
