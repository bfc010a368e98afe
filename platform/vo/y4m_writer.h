// Writes composed pictures as a YUV4MPEG2 stream (4:2:0) to a file or a FIFO,
// on a thread of its own so that a slow or absent reader never holds up the
// output. A FIFO is opened once a reader is there; its buffer is made to hold
// a whole frame, and every frame goes out in one gathered write. Into a FIFO
// the frame's pages are spliced rather than copied: a frame is then held
// until the reader has taken all of it, so that its memory is not drawn into
// meanwhile.
#pragma once

#include <atomic>
#include <sys/uio.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "core/picture.h"

namespace mpi::vo {

using core::Picture;
using core::PictureRef;

struct StreamCounts {
    uint64_t written = 0;
    uint64_t dropped = 0;  // the oldest frames, when the reader fell behind
};

class Y4mWriter {
public:
    Y4mWriter(std::string path, uint32_t width, uint32_t height, uint32_t fps);
    Y4mWriter(const Y4mWriter&) = delete;
    Y4mWriter& operator=(const Y4mWriter&) = delete;
    // Writes what is queued (while a reader takes it) and closes.
    ~Y4mWriter() { close(); }
    void close();

    // Queues a frame; when the reader lags by more than the short queue
    // holds, the oldest picture waiting is dropped and counted, so the reader
    // always gets the newest pictures. A frame that repeats the picture
    // before it (a clock catching up) is queued as one more copy of it.
    void push(const PictureRef& frame);
    StreamCounts counts() const { return {written_.load(), dropped_.load()}; }

private:
    void run();
    int open_output();
    ssize_t send(int fd, const iovec* iov, int count);
    bool write_all(int fd, iovec* iov, int count);
    bool write_frame(int fd, const Picture& frame, uint32_t copies);
    void release_taken(int fd);
    void wait_until_taken(int fd);

    struct Queued {
        PictureRef frame;
        uint32_t copies = 1;
    };

    const std::string path_;
    const uint32_t width_, height_, fps_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    bool closing_ = false;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> dropped_{0};
    // Splicing, and the spliced frames the reader has not taken in full,
    // each with the stream offset where it ends (writer thread only).
    struct Spliced {
        PictureRef frame;
        uint64_t end;
    };
    bool splice_ = false;
    uint64_t sent_ = 0;
    std::deque<Spliced> spliced_;
    std::thread thread_;
};

}  // namespace mpi::vo
