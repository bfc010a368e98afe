#include "vdec/picture_splitter.h"

#include <algorithm>
#include <cstring>

namespace mpi::vdec {
namespace {

constexpr size_t kNone = SIZE_MAX;

// The position of the next three bytes 00 00 01 at or after `from`, or kNone.
size_t find_start_code(const uint8_t* buf, size_t size, size_t from) {
    for (size_t i = from; i + 3 <= size;) {
        const void* zero = std::memchr(buf + i, 0, size - i);
        if (!zero) return kNone;
        i = size_t(static_cast<const uint8_t*>(zero) - buf);
        if (i + 3 > size) return kNone;
        if (buf[i + 1] == 0 && buf[i + 2] == 1) return i;
        ++i;
    }
    return kNone;
}

}  // namespace

// The bit after a slice's NAL header is set on the first slice of a picture:
// first_mb_in_slice 0 (H.264; a slice extension has three more header bytes)
// or first_slice_segment_in_pic_flag (H.265).
PictureSplitter::Role PictureSplitter::role(const uint8_t* nal, size_t available) const {
    if (available < 1) return Role::incomplete;
    size_t flag_at;
    if (hevc_) {
        const int type = (nal[0] >> 1) & 0x3F;
        if (type == 35) return Role::delimiter;
        if ((type >= 32 && type <= 34) || type == 39 || (type >= 41 && type <= 44) || (type >= 48 && type <= 55))
            return Role::prefix;
        if (type > 31) return Role::other;
        flag_at = 2;
    } else {
        const int type = nal[0] & 0x1F;
        if (type == 9) return Role::delimiter;
        if ((type >= 6 && type <= 8) || (type >= 13 && type <= 18)) return Role::prefix;
        if (!((type >= 1 && type <= 5) || type == 20)) return Role::other;
        flag_at = type == 20 ? 4 : 1;
    }
    if (available <= flag_at) return Role::incomplete;
    return (nal[flag_at] & 0x80) ? Role::first_slice : Role::later_slice;
}

void PictureSplitter::reset_picture() {
    has_slice_ = false;
    prefix_at_ = kNone;
}

void PictureSplitter::hand_out(const uint8_t* data, size_t size, const PictureOut& out) {
    if (size) out(data, size, pts_);
}

size_t PictureSplitter::split(const uint8_t* buf, size_t size, size_t from, bool ends_picture, const PictureOut& out) {
    size_t picture = 0;  // where the picture being gathered begins
    const auto end_picture_at = [&](size_t at) {
        hand_out(buf + picture, at - picture, out);
        picture = at;
        reset_picture();
    };
    size_t at = from;
    for (;;) {
        const size_t code = find_start_code(buf, size, at);
        if (code == kNone) {
            at = std::max(at, size > 2 ? size - 2 : 0);  // a start code may still begin in the last two bytes
            break;
        }
        Role r = role(buf + code + 3, size - code - 3);
        if (r == Role::incomplete) {
            if (!ends_picture) {
                at = code;
                break;
            }
            r = Role::other;  // a short unit at the end of a whole access unit
        }
        // A four-byte start code stays whole with its unit.
        const size_t unit = code > picture && buf[code - 1] == 0 ? code - 1 : code;
        switch (r) {
            case Role::delimiter:
                if (has_slice_) end_picture_at(unit);
                break;
            case Role::prefix:
                if (has_slice_ && prefix_at_ == kNone) prefix_at_ = unit;
                break;
            case Role::first_slice:
                if (has_slice_) end_picture_at(prefix_at_ != kNone ? prefix_at_ : unit);
                has_slice_ = true;
                break;
            case Role::later_slice:
                prefix_at_ = kNone;  // parameter sets repeated inside the picture
                has_slice_ = true;
                break;
            default:
                break;
        }
        at = code + 3;
    }
    if (ends_picture) {
        at = size;
        if (has_slice_) end_picture_at(prefix_at_ != kNone ? prefix_at_ : size);
    }
    if (size - picture >= max_bytes_) {
        end_picture_at(size);
        at = size;
    }
    scanned_ = at > picture ? at - picture : 0;
    if (prefix_at_ != kNone) prefix_at_ -= picture;
    return picture;
}

void PictureSplitter::add(const uint8_t* data, size_t size, int64_t pts, bool ends_picture, const PictureOut& out) {
    if (held_.empty()) {
        // The usual case, a whole picture: split in place, keep only the rest.
        pts_ = pts;
        scanned_ = 0;
        reset_picture();
        const size_t rest = split(data, size, 0, ends_picture, [&](const uint8_t* d, size_t n, int64_t p) {
            out(d, n, p);
            pts_ = pts;
        });
        held_.assign(data + rest, data + size);
        return;
    }
    const size_t before = held_.size();
    held_.insert(held_.end(), data, data + size);
    held_.resize(held_.size() + kInputPadding, 0);
    const size_t rest = split(held_.data(), before + size, scanned_, ends_picture,
                              [&](const uint8_t* d, size_t n, int64_t p) {
                                  out(d, n, p);
                                  pts_ = pts;
                              });
    held_.resize(before + size);
    held_.erase(held_.begin(), held_.begin() + long(rest));
}

void PictureSplitter::flush(const PictureOut& out) {
    if (!held_.empty()) {
        const size_t size = held_.size();
        held_.resize(size + kInputPadding, 0);
        hand_out(held_.data(), size, out);
    }
    held_.clear();
    scanned_ = 0;
    reset_picture();
}

}  // namespace mpi::vdec
