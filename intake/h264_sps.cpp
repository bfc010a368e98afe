/*
 * Finds the picture size in pixels from an H.264 sequence parameter set. The emulation prevention
 * bytes are removed first, then the fields are read strictly in stream order; most values are
 * dropped, but each must be read because its length decides where the next one starts. Read errors
 * stick in the bit reader and yield zeros, so the parser can run through the fields and test once
 * before it uses the numbers. The caller's result is written only on success.
 */
#include "h264_sps.h"

#include <vector>

namespace {

constexpr uint8_t kSpsType = 7;

// Reads the bits of an RBSP; once it runs past the end every read fails.
class BitReader {
public:
    explicit BitReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool ok() const { return ok_; }

    // Most significant bit first. A count of 0 gives 0, which ue() relies on for its shortest
    // code; more than 32 would push the first bits out.
    uint32_t bits(unsigned n) {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i) v = v << 1 | bit();
        return v;
    }

    // ue(v): at most 31 leading zeros, so that the value fits 32 bits.
    uint32_t ue() {
        unsigned zeros = 0;
        // Past the end bit() returns 0, which looks like one more leading zero; the ok_ test is
        // what ends the loop then.
        while (ok_ && bit() == 0) {
            if (++zeros > 31) ok_ = false;
        }
        if (!ok_) return 0;
        // For the bits 00101, zeros is 2 and the two bits after the 1 give 1, so the value is 3 +
        // 1 = 4.
        return uint32_t((uint64_t(1) << zeros) - 1 + bits(zeros));
    }

    int64_t se() {
        const uint32_t k = ue();
        // Odd codes are positive and even ones zero or negative: 1, 2, 3, 4 become 1, -1, 2, -2.
        return k & 1 ? (int64_t(k) + 1) / 2 : -int64_t(k / 2);
    }

    // Marks the bits read so far as not a valid parameter set.
    void fail() { ok_ = false; }

private:
    uint32_t bit() {
        if (pos_ >= bytes_.size() * 8) {
            ok_ = false;
            return 0;
        }
        const uint32_t b = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return b;
    }

    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The payload without its emulation prevention bytes (00 00 03 -> 00 00).
std::vector<uint8_t> rbsp(const uint8_t* payload, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    unsigned zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && payload[i] == 3) {
            // The count restarts after a dropped byte, so 00 00 03 00 00 03 loses both 03 bytes.
            zeros = 0;
            continue;
        }
        zeros = payload[i] == 0 ? zeros + 1 : 0;
        out.push_back(payload[i]);
    }
    return out;
}

bool has_chroma_format(uint32_t profile_idc) {
    switch (profile_idc) {
        case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138:
        case 139: case 134: case 135:
            return true;
        default:
            return false;
    }
}

// delta_scale lies in -128..127.
void skip_scaling_list(BitReader& r, int entries) {
    int64_t last = 8, next = 8;
    for (int j = 0; j < entries && r.ok(); ++j) {
        // Once next is 0 the list has no more deltas in the stream, so the remaining rounds read
        // nothing. A first delta of -8 does this at once: (8 - 8 + 256) % 256 = 0.
        if (next != 0) {
            const int64_t delta = r.se();
            if (delta < -128 || delta > 127) r.fail();
            next = (last + delta + 256) % 256;
        }
        if (next != 0) last = next;
    }
}

}  // namespace

bool h264SpsPictureSize(const uint8_t* nal, size_t size, H264PictureSize* out) {
    // The data must begin at the NAL header byte, without a start code; the low five bits of that
    // byte hold the type.
    if (size < 2 || (nal[0] & 0x1F) != kSpsType) return false;
    BitReader r(rbsp(nal + 1, size - 1));
    const uint32_t profile_idc = r.bits(8);
    r.bits(16);  // constraint flags, level_idc
    r.ue();      // seq_parameter_set_id
    // Profiles that don't carry the field mean 4:2:0, which is format 1.
    uint32_t chroma_format_idc = 1;
    bool separate_colour_planes = false;
    if (has_chroma_format(profile_idc)) {
        chroma_format_idc = r.ue();
        if (chroma_format_idc == 3) separate_colour_planes = r.bits(1);
        r.ue();      // bit_depth_luma_minus8
        r.ue();      // bit_depth_chroma_minus8
        r.bits(1);   // qpprime_y_zero_transform_bypass_flag
        if (r.bits(1)) {  // seq_scaling_matrix_present_flag
            const int lists = chroma_format_idc == 3 ? 12 : 8;
            for (int i = 0; i < lists && r.ok(); ++i) {
                if (r.bits(1)) skip_scaling_list(r, i < 6 ? 16 : 64);
            }
        }
    }
    r.ue();  // log2_max_frame_num_minus4
    const uint32_t poc_type = r.ue();
    if (poc_type == 0) {
        r.ue();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (poc_type == 1) {
        r.bits(1);  // delta_pic_order_always_zero_flag
        r.se();     // offset_for_non_ref_pic
        r.se();     // offset_for_top_to_bottom_field
        const uint32_t cycle = r.ue();
        // The count comes from the stream and can be close to 2^32; the ok() test ends the loop
        // when the data runs out.
        for (uint32_t i = 0; i < cycle && r.ok(); ++i) r.se();
    }
    r.ue();      // max_num_ref_frames
    r.bits(1);   // gaps_in_frame_num_value_allowed_flag
    // Width is read before height, as the stream has them. The 64-bit sums keep the + 1 from
    // wrapping.
    const uint64_t width_mbs = uint64_t(r.ue()) + 1, height_units = uint64_t(r.ue()) + 1;
    const bool frame_mbs_only = r.bits(1);
    if (!frame_mbs_only) r.bits(1);  // mb_adaptive_frame_field_flag
    r.bits(1);                        // direct_8x8_inference_flag
    uint64_t crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;
    if (r.bits(1)) {  // frame_cropping_flag
        crop_left = r.ue();
        crop_right = r.ue();
        crop_top = r.ue();
        crop_bottom = r.ue();
    }
    if (!r.ok()) return false;

    // Cropping counts in chroma samples: 4:2:0 halves both ways, 4:2:2 the width only.
    const uint32_t chroma_array_type = separate_colour_planes ? 0 : chroma_format_idc;
    const uint64_t sub_width = chroma_array_type == 1 || chroma_array_type == 2 ? 2 : 1;
    const uint64_t sub_height = chroma_array_type == 1 ? 2 : 1;
    const uint64_t field_factor = frame_mbs_only ? 1 : 2;
    // With frame_mbs_only, 68 units give 1088 lines, and a bottom crop of 4 in 4:2:0 removes 2 * 4
    // = 8, leaving 1080. Without it a unit covers two macroblock rows, so 34 units give the same
    // 1088.
    const uint64_t width = width_mbs * 16, height = height_units * 16 * field_factor;
    const uint64_t crop_x = sub_width * (crop_left + crop_right);
    const uint64_t crop_y = sub_height * field_factor * (crop_top + crop_bottom);
    // A crop as large as the picture is refused too, so neither side comes out as 0 and the
    // subtractions below can't wrap.
    if (crop_x >= width || crop_y >= height || width > 0xFFFFFFFF || height > 0xFFFFFFFF) return false;
    out->width = unsigned(width - crop_x);
    out->height = unsigned(height - crop_y);
    return true;
}
