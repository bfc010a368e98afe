// Splits H.264 or H.265 Annex B stream into the pictures (access units) it
// carries, so that the decoder gets one whole picture at a time and never
// waits for more than the picture needs.
//
// A picture ends where the next one begins: at an access unit delimiter, at
// its first slice, or at the parameter sets and SEI just before that slice.
// Parameter sets that some senders repeat between the slices of one picture
// stay with it. Where the stream is known to end a picture (a whole access
// unit sent in frame mode), the picture goes out at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace mpi::vdec {

// The decoders read up to this many bytes past the end of their input: stream
// handed to a Codec or the splitter is followed by as many readable bytes.
constexpr size_t kInputPadding = 64;

// One picture's stream: `size` bytes at `data`, readable for kInputPadding
// bytes more; `pts` of the stream piece it began in.
using PictureOut = std::function<void(const uint8_t* data, size_t size, int64_t pts)>;

class PictureSplitter {
public:
    // Stream held for a picture whose end has not come is handed out anyway
    // once it reaches `max_bytes`: a stream that never ends a picture costs
    // no more memory than that.
    PictureSplitter(bool hevc, size_t max_bytes) : hevc_(hevc), max_bytes_(max_bytes) {}

    // `data` is followed by kInputPadding readable bytes. With
    // `ends_picture`, the bytes end with a whole NAL unit and the picture
    // held so far ends with them.
    void add(const uint8_t* data, size_t size, int64_t pts, bool ends_picture, const PictureOut& out);
    // End of stream: everything held goes out.
    void flush(const PictureOut& out);
    // Bytes held for the picture not yet handed out.
    size_t held() const { return held_.size(); }

private:
    // How a NAL unit takes part in finding where pictures begin.
    enum class Role {
        delimiter,     // always begins a picture
        prefix,        // parameter sets, SEI: begin the next picture when a first slice follows
        first_slice,   // the first slice of a picture
        later_slice,   // a further slice of the picture
        other,         // stays with the picture it follows
        incomplete,    // its header is not all there yet
    };
    Role role(const uint8_t* nal, size_t available) const;
    // Scans `buf[from, size)` and hands out every picture that ends in it;
    // returns where the first picture not handed out begins.
    size_t split(const uint8_t* buf, size_t size, size_t from, bool ends_picture, const PictureOut& out);
    void hand_out(const uint8_t* data, size_t size, const PictureOut& out);
    void reset_picture();

    const bool hevc_;
    const size_t max_bytes_;
    std::vector<uint8_t> held_;  // stream of the picture not yet handed out (no padding)
    int64_t pts_ = 0;            // of the piece the held picture began in
    size_t scanned_ = 0;         // held bytes already looked at for start codes
    bool has_slice_ = false;     // the held picture has a slice
    size_t prefix_at_ = SIZE_MAX;  // where prefix NAL units after its last slice begin
};

}  // namespace mpi::vdec
