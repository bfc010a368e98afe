// The access-unit cut: where a unit of ring bytes ends for every stream type.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vdec_cut_reference.h"
#include "vdec_unit_cut.h"

namespace {

using Bytes = std::vector<HI_U8>;

// A stream built NAL unit by NAL unit, with 4-byte start codes; remembers
// where each unit's start code begins.
struct Stream {
    Bytes bytes;
    std::vector<int> at;

    // `head` are the NAL header byte(s) and what follows them; the payload is
    // padded to `size` bytes with a filler that holds no start code.
    Stream& nal(Bytes head, size_t size = 24) {
        at.push_back(static_cast<int>(bytes.size()));
        bytes.insert(bytes.end(), {0, 0, 0, 1});
        head.resize(std::max(size, head.size()), 0x55);
        bytes.insert(bytes.end(), head.begin(), head.end());
        return *this;
    }
    int avail() const { return static_cast<int>(bytes.size()); }
    // Where a unit ends that stops before NAL unit n: the 00 00 01 of its
    // 4-byte start code, so that the first zero stays with the unit.
    int before(size_t n) const { return at[n] + 1; }
};

// H.264 NAL headers.
const Bytes kSps = {0x67}, kPps = {0x68}, kSei = {0x06}, kAud = {0x09, 0xF0}, kSubsetSps = {0x6F};
const Bytes kIdrFirst = {0x65, 0x88}, kIdrNext = {0x65, 0x08}, kPFirst = {0x41, 0x9A}, kPNext = {0x41, 0x1A};
const Bytes kExtFirst = {0x74, 0x00, 0x00, 0x00, 0x80}, kExtNext = {0x74, 0x00, 0x00, 0x00, 0x00};
// H.265 NAL headers (two bytes) and the first byte of the slice header.
const Bytes kVps = {0x40, 0x01}, kHevcSps = {0x42, 0x01}, kHevcPps = {0x44, 0x01}, kPrefixSei = {0x4E, 0x01},
            kSuffixSei = {0x50, 0x01}, kHevcAud = {0x46, 0x01, 0x50};
const Bytes kHevcIdrFirst = {0x26, 0x01, 0xAF}, kHevcIdrNext = {0x26, 0x01, 0x2F}, kHevcTrailFirst = {0x02, 0x01, 0xD0},
            kHevcTrailNext = {0x02, 0x01, 0x50};

VDEC_UNIT_CUT_S cut(PAYLOAD_TYPE_E type, const Bytes& b, int avail = -1, int mode = 1) {
    VDEC_UNIT_CUT_S c;
    VDEC_CutUnit(type, mode, b.data(), avail < 0 ? static_cast<int>(b.size()) : avail, &c);
    EXPECT_TRUE(vdec_test::same_cut(c, vdec_test::reference_cut(type, mode, b.data(), avail < 0 ? int(b.size()) : avail)));
    return c;
}

struct Case {
    std::string what;
    PAYLOAD_TYPE_E type;
    Stream stream;
    int avail;  // -1: the whole stream
    int len;
    bool start, end;
};

TEST(UnitCut, AccessUnitEndsBeforeTheNextUnitsFirstNalUnit) {
    Stream idr;
    idr.nal(kSps).nal(kPps).nal(kSei).nal(kIdrFirst, 300).nal(kIdrNext, 300).nal(kSps).nal(kPps).nal(kIdrFirst, 300);
    Stream p_pictures;
    p_pictures.nal(kAud).nal(kPFirst, 100).nal(kPNext, 100).nal(kAud).nal(kPFirst, 100);
    Stream sei_ends;
    sei_ends.nal(kPFirst, 100).nal(kSei).nal(kPFirst, 100);
    Stream subset;
    subset.nal(kPFirst, 100).nal(kSubsetSps).nal(kPFirst, 100);
    Stream extension;
    extension.nal(kExtFirst, 100).nal(kExtNext, 100).nal(kExtFirst, 100);
    Stream no_next;
    no_next.nal(kSps).nal(kPps).nal(kIdrFirst, 300).nal(kIdrNext, 300);
    Stream repeated_sets;  // a server repeating the parameter sets before every IDR slice
    repeated_sets.nal(kSps).nal(kPps).nal(kIdrFirst, 300).nal(kSps).nal(kPps).nal(kIdrNext, 300).nal(kSps).nal(kPps)
        .nal(kIdrNext, 300).nal(kSps).nal(kPps).nal(kIdrFirst, 300);
    Stream sets_undecided;
    sets_undecided.nal(kIdrFirst, 300).nal(kIdrNext, 300).nal(kSps).nal(kPps, 300);
    Stream two_pictures;
    two_pictures.nal(kIdrFirst, 300).nal(kIdrNext, 300).nal(kPFirst, 100);
    Stream no_picture;
    no_picture.nal(kSps).nal(kPps).nal(kSei, 200);
    Stream hevc;
    hevc.nal(kVps).nal(kHevcSps).nal(kHevcPps).nal(kHevcIdrFirst, 300).nal(kVps).nal(kHevcIdrFirst, 300);
    Stream hevc_slices;
    hevc_slices.nal(kHevcTrailFirst, 200).nal(kHevcTrailNext, 200).nal(kPrefixSei).nal(kHevcTrailFirst, 200);
    Stream sei_then_delimiter;
    sei_then_delimiter.nal(kPFirst, 100).nal(kSei).nal(kAud).nal(kPFirst, 100);
    Stream hevc_suffix_sei;
    hevc_suffix_sei.nal(kHevcTrailFirst, 200).nal(kHevcTrailNext, 200).nal(kSuffixSei).nal(kHevcTrailFirst, 200);
    Stream hevc_delimiter;
    hevc_delimiter.nal(kHevcTrailFirst, 200).nal(kSuffixSei).nal(kHevcAud).nal(kVps).nal(kHevcTrailFirst, 200);
    Stream hevc_repeated_sets;
    hevc_repeated_sets.nal(kVps).nal(kHevcSps).nal(kHevcPps).nal(kHevcIdrFirst, 300).nal(kVps).nal(kHevcSps)
        .nal(kHevcPps).nal(kHevcIdrNext, 300).nal(kVps).nal(kHevcIdrFirst, 300);

    const Case cases[] = {
        {"SPS PPS SEI and a two-slice IDR end before the next SPS", PT_H264, idr, -1, idr.before(5), true, true},
        {"second slices do not end a unit; a delimiter begins the next", PT_H264, p_pictures, -1, p_pictures.before(3),
         true, true},
        {"an SEI before the next delimiter begins the next unit", PT_H264, sei_then_delimiter, -1,
         sei_then_delimiter.before(1), true, true},
        {"an SEI ends the unit", PT_H264, sei_ends, -1, sei_ends.before(1), true, true},
        {"a subset SPS ends the unit", PT_H264, subset, -1, subset.before(1), true, true},
        {"slice extensions: first ones by their eighth byte", PT_H264, extension, -1, extension.before(2), true, true},
        {"next unit not begun: every byte", PT_H264, no_next, -1, no_next.avail(), true, false},
        {"parameter sets between one picture's slices do not end it", PT_H264, repeated_sets, -1,
         repeated_sets.before(9), true, true},
        {"parameter sets not yet followed by a slice: no end", PT_H264, sets_undecided, -1, sets_undecided.avail(),
         true, false},
        {"no picture: every byte", PT_H264, no_picture, -1, no_picture.avail(), false, false},
        {"next start code within the last 8 bytes is not seen", PT_H264, two_pictures, two_pictures.before(2) + 8,
         two_pictures.before(2) + 8, true, false},
        {"next start code just before the last 8 bytes is seen", PT_H264, two_pictures, two_pictures.before(2) + 9,
         two_pictures.before(2), true, true},
        {"H.265: VPS SPS PPS and an IDR end before the next VPS", PT_H265, hevc, -1, hevc.before(4), true, true},
        {"H.265: second slice segments do not end, a prefix SEI does", PT_H265, hevc_slices, -1,
         hevc_slices.before(2), true, true},
        {"H.265: parameter sets between one picture's slice segments do not end it", PT_H265, hevc_repeated_sets, -1,
         hevc_repeated_sets.before(8), true, true},
        {"H.265: a suffix SEI stays with the picture before it", PT_H265, hevc_suffix_sei, -1,
         hevc_suffix_sei.before(3), true, true},
        {"H.265: a delimiter begins the next unit, the suffix SEI before it stays", PT_H265, hevc_delimiter, -1,
         hevc_delimiter.before(2), true, true},
    };
    for (const Case& c : cases) {
        const VDEC_UNIT_CUT_S r = cut(c.type, c.stream.bytes, c.avail);
        EXPECT_EQ(r.s32Len, c.len) << c.what;
        EXPECT_EQ(r.bFindStart, c.start) << c.what;
        EXPECT_EQ(r.bFindEnd, c.end) << c.what;
        EXPECT_EQ(r.s32StartOffset, 0) << c.what;
    }
}

TEST(UnitCut, NeverTakesMoreThanTheBytesGiven) {
    Stream s;
    s.nal(kSei, 40).nal(kIdrFirst, 8);  // a first slice close to the end: no room for an end after it
    for (int avail = 0; avail <= s.avail(); ++avail) {
        const VDEC_UNIT_CUT_S r = cut(PT_H264, s.bytes, avail);
        EXPECT_EQ(r.s32Len, avail) << "of " << avail;
        EXPECT_EQ(r.bFindStart, s.at[1] + 1 < avail - 8) << "of " << avail;
    }
    // The bytes after the given ones are never looked at: a start code there
    // would end the unit.
    Stream wrapped;
    wrapped.nal(kPFirst, 100).nal(kPFirst, 100);
    EXPECT_EQ(cut(PT_H264, wrapped.bytes, wrapped.at[1]).s32Len, wrapped.at[1]);
}

TEST(UnitCut, JpegRunsFromStartToEndOfImageAcrossApplicationSegments) {
    // Junk, SOI, an APP1 segment holding a thumbnail's FF D8 .. FF D9, data, EOI, the next picture.
    const Bytes picture = {0x12, 0x34, 0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 0xFF, 0xD8, 0x00, 0xFF, 0xD9, 0x00,
                           0xFF, 0xDB, 0x00, 0x04, 0x01, 0x02, 0xFF, 0xD9, 0xFF, 0xD8, 0x00};
    VDEC_UNIT_CUT_S r = cut(PT_JPEG, picture);
    EXPECT_TRUE(r.bFindStart && r.bFindEnd);
    EXPECT_EQ(r.s32StartOffset, 2);
    EXPECT_EQ(r.s32Len, 22) << "through the picture's own EOI";
    EXPECT_EQ(cut(PT_MJPEG, picture).s32Len, 22);

    r = cut(PT_JPEG, picture, 20);
    EXPECT_TRUE(r.bFindStart);
    EXPECT_FALSE(r.bFindEnd);
    EXPECT_EQ(r.s32Len, 20) << "no end yet: every byte";

    const Bytes junk = {0x00, 0xFF, 0x00, 0xD8, 0xFF};
    r = cut(PT_JPEG, junk);
    EXPECT_FALSE(r.bFindStart);
    EXPECT_EQ(r.s32Len, 5);
    EXPECT_EQ(r.s32StartOffset, 0);
}

TEST(UnitCut, StreamModeAndOtherTypesTakeEverything) {
    Stream s;
    s.nal(kPFirst, 100).nal(kPFirst, 100);
    for (auto [type, mode] : {std::pair{PT_H264, 0}, {PT_H265, 0}, {PT_PRORES, 1}}) {
        const VDEC_UNIT_CUT_S r = cut(type, s.bytes, -1, mode);
        EXPECT_FALSE(r.bCut);
        EXPECT_EQ(r.s32Len, s.avail());
    }
}

// Random streams dense in start codes and header bytes: the fast cut agrees
// with the byte-by-byte one.
TEST(UnitCut, AgreesWithTheByteByByteCutOnRandomStreams) {
    std::mt19937 rng(7);
    const HI_U8 alphabet[] = {0x00, 0x00, 0x00, 0x01, 0x65, 0x41, 0x67, 0x06, 0x80, 0x88, 0x74, 0x26,
                              0x40, 0x4E, 0xFF, 0xD8, 0xD9, 0xE0, 0x55, 0x02, 0x09, 0x46, 0x50};
    for (int round = 0; round < 20000; ++round) {
        Bytes b(rng() % 96);
        for (HI_U8& x : b) x = alphabet[rng() % sizeof alphabet];
        for (PAYLOAD_TYPE_E type : {PT_H264, PT_H265, PT_JPEG}) {
            VDEC_UNIT_CUT_S fast;
            VDEC_CutUnit(type, 1, b.data(), int(b.size()), &fast);
            ASSERT_TRUE(vdec_test::same_cut(fast, vdec_test::reference_cut(type, 1, b.data(), int(b.size()))))
                << "round " << round << " type " << type;
        }
    }
}

}  // namespace
