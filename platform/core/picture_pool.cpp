#include "picture_pool.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace mpi::core {
namespace {

// Enough for the pictures of one size that are in flight at once (composed,
// queued for the stream output, being written), without hoarding: four, or
// of small pictures as many as fit in kKeepSmallBytes (the pictures scaled
// to every window of a mosaic, each window holding a few, come and go by the
// dozen each frame).
constexpr size_t kKeepPerSize = 4;
constexpr size_t kKeepSmallBytes = 4u << 20;
constexpr size_t kKeepBytes = 64u << 20;

size_t keep_of_size(size_t bytes) { return std::max(kKeepPerSize, kKeepSmallBytes / std::max<size_t>(bytes, 1)); }

class Pool {
public:
    std::shared_ptr<uint8_t[]> take(size_t bytes) {
        uint8_t* p = nullptr;
        {
            std::lock_guard<std::mutex> l(lock_);
            std::vector<uint8_t*>& list = free_[bytes];
            if (!list.empty()) {
                p = list.back();
                list.pop_back();
                free_bytes_ -= bytes;
                ++stats_.reused;
            } else {
                ++stats_.allocated;
            }
        }
        if (!p) p = new uint8_t[bytes];
        return std::shared_ptr<uint8_t[]>(p, [this, bytes](uint8_t* q) { give_back(q, bytes); });
    }

    PicturePoolStats stats() {
        std::lock_guard<std::mutex> l(lock_);
        PicturePoolStats s = stats_;
        s.free_bytes = free_bytes_;
        for (const auto& [size, list] : free_) s.free_buffers += list.size();
        return s;
    }

private:
    void give_back(uint8_t* p, size_t bytes) {
        {
            std::lock_guard<std::mutex> l(lock_);
            std::vector<uint8_t*>& list = free_[bytes];
            if (list.size() < keep_of_size(bytes) && free_bytes_ + bytes <= kKeepBytes) {
                list.push_back(p);
                free_bytes_ += bytes;
                return;
            }
        }
        delete[] p;
    }

    std::mutex lock_;
    std::map<size_t, std::vector<uint8_t*>> free_;
    size_t free_bytes_ = 0;
    PicturePoolStats stats_;
};

// Never destroyed: pictures may be released while the process exits.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

}  // namespace

std::shared_ptr<uint8_t[]> take_picture_bytes(size_t bytes) { return pool().take(bytes); }

PicturePoolStats picture_pool_stats() { return pool().stats(); }

}  // namespace mpi::core
