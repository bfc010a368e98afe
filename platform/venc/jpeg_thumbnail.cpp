/*
 * Makes a small JPEG of a picture and splices it into a finished JPEG as an Exif segment.
 * add_thumbnail codes the thumbnail with a one-off Encoder, wraps it by app1_segment and inserts
 * the result; on any failure the main JPEG stays unchanged.
 */
#include "venc/jpeg_thumbnail.h"

#include "core/scaler.h"
#include "venc/encoder.h"

namespace mpi::venc {
namespace {

// An APP1 segment holds at most 65533 bytes after its marker and length.
constexpr size_t kMaxSegment = 65533;

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xffff);
}

// One IFD entry of a single SHORT or LONG value.
void entry(std::vector<uint8_t>& b, uint16_t tag, uint16_t type, uint32_t value) {
    put16(b, tag);
    put16(b, type);
    put32(b, 1);
    // A SHORT fills the first half of the four-byte value field: 6 is written as 00 06 00 00.
    if (type == 3) {
        put16(b, value);
        put16(b, 0);
    } else {
        put32(b, value);
    }
}

std::vector<uint8_t> encode_thumbnail(const core::PictureRef& picture) {
    VENC_CHN_ATTR_S attr{};
    attr.stVencAttr.enType = PT_JPEG;
    attr.stVencAttr.u32MaxPicWidth = attr.stVencAttr.u32PicWidth = kThumbnailWidth;
    attr.stVencAttr.u32MaxPicHeight = attr.stVencAttr.u32PicHeight = kThumbnailHeight;
    Encoder encoder(attr);
    core::Scaler scaler;
    std::vector<uint8_t> bytes;
    // No flush is needed: the JPEG coder returns each picture at once, so the sink has run before
    // encode returns.
    encoder.encode(scaler.scaled(picture, kThumbnailWidth, kThumbnailHeight), false,
                   [&](EncodedPicture&& p) { bytes = std::move(p.bytes); });
    return bytes;
}

// Exif APP1: TIFF header (big-endian), an empty IFD0, and IFD1 naming the
// thumbnail that follows it.
std::vector<uint8_t> app1_segment(const std::vector<uint8_t>& thumb) {
    // Offsets count from the first 'M'. IFD0 at 8 takes 2 + 4 bytes, so IFD1 is at 14; its count,
    // three 12-byte entries and next link put the thumbnail at 56.
    constexpr uint32_t kIfd1 = 14, kThumbAt = kIfd1 + 2 + 3 * 12 + 4;
    std::vector<uint8_t> tiff = {'M', 'M', 0x00, 0x2a};
    put32(tiff, 8);   // IFD0
    put16(tiff, 0);   // no entries
    put32(tiff, kIfd1);
    put16(tiff, 3);
    entry(tiff, 0x0103, 3, 6);  // compression: JPEG
    entry(tiff, 0x0201, 4, kThumbAt);
    entry(tiff, 0x0202, 4, uint32_t(thumb.size()));
    put32(tiff, 0);
    std::vector<uint8_t> seg = {0xff, 0xe1};
    // The segment length includes its own two bytes but not the marker.
    put16(seg, uint32_t(2 + 6 + tiff.size() + thumb.size()));
    seg.insert(seg.end(), {'E', 'x', 'i', 'f', 0, 0});
    seg.insert(seg.end(), tiff.begin(), tiff.end());
    seg.insert(seg.end(), thumb.begin(), thumb.end());
    return seg;
}

}  // namespace

void add_thumbnail(const core::PictureRef& picture, std::vector<uint8_t>* jpeg) {
    if (jpeg->size() < 2 || (*jpeg)[0] != 0xff || (*jpeg)[1] != 0xd8) return;
    const std::vector<uint8_t> thumb = encode_thumbnail(picture);
    // 64 is the length field, the Exif identifier and the 56 TIFF bytes: 2 + 6 + 56.
    if (thumb.empty() || thumb.size() + 64 > kMaxSegment) return;
    const std::vector<uint8_t> seg = app1_segment(thumb);
    jpeg->insert(jpeg->begin() + 2, seg.begin(), seg.end());
}

}  // namespace mpi::venc
