// How the host decoder splits stream into pictures: where a picture ends,
// that a whole access unit goes out at once, and that stream which never
// ends a picture is held only up to the bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpi_test_vdec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using mpi_test::kInputPadding;
using mpi_test::PictureSplitter;

// A NAL unit with a four-byte start code, its header, the byte that says
// whether a slice begins a picture, and a name byte that tells it apart.
struct Nal {
    std::string name;
    Bytes header;  // the header and the first-slice byte
};

// H.264
const Nal kSps{"SPS", {0x67, 0x42}}, kPps{"PPS", {0x68, 0xCE}}, kAud{"AUD", {0x09, 0xF0}}, kSei{"SEI", {0x06, 0x05}},
    kIdr{"IDR", {0x65, 0x88}}, kIdrLater{"IDR+", {0x65, 0x44}}, kP{"P", {0x41, 0x9A}}, kPLater{"P+", {0x41, 0x44}};
// H.265
const Nal kHAud{"AUD", {0x46, 0x01, 0x50}}, kVps{"VPS", {0x40, 0x01, 0x0C}}, kHSps{"SPS", {0x42, 0x01, 0x01}},
    kHPps{"PPS", {0x44, 0x01, 0xC1}}, kPrefixSei{"SEI", {0x4E, 0x01, 0x05}}, kSuffixSei{"SEI'", {0x50, 0x01, 0x05}},
    kHIdr{"IDR", {0x26, 0x01, 0xAF}}, kHIdrLater{"IDR+", {0x26, 0x01, 0x2F}}, kTrail{"P", {0x02, 0x01, 0xD0}};

// Names are recovered from the byte after the header: its index in `names`.
struct Stream {
    std::vector<std::string> names;
    Bytes bytes(const std::vector<Nal>& nals) {
        Bytes out;
        for (const Nal& n : nals) {
            out.insert(out.end(), {0, 0, 0, 1});
            out.insert(out.end(), n.header.begin(), n.header.end());
            names.push_back(n.name);
            out.push_back(uint8_t(0x80 | names.size()));  // never 0: no start code can form
            out.insert(out.end(), 20, 0x5A);
        }
        return out;
    }
    // The names of the NAL units of one picture handed out.
    std::string read(const uint8_t* data, size_t size, size_t header) const {
        std::string out;
        for (size_t i = 0; i + 3 + header < size; ++i) {
            if (data[i] || data[i + 1] || data[i + 2] != 1) continue;
            out += (out.empty() ? "" : " ") + names.at((data[i + 3 + header] & 0x7F) - 1);
            i += 3;
        }
        return out;
    }
};

struct Piece {
    std::vector<Nal> nals;
    bool ends_picture;
};

struct Case {
    const char* what;
    bool hevc;
    std::vector<Piece> pieces;
    std::vector<std::string> pictures;  // handed out before the end of the stream
    std::string held;                   // handed out by the flush at the end
};

std::vector<std::string> split(const Case& c, std::string* flushed) {
    Stream stream;
    PictureSplitter splitter(c.hevc, 1 << 20);
    std::vector<std::string> out;
    const size_t header = c.hevc ? 3 : 2;
    for (const Piece& p : c.pieces) {
        Bytes bytes = stream.bytes(p.nals);
        const size_t size = bytes.size();
        bytes.resize(size + kInputPadding, 0);
        splitter.add(bytes.data(), size, 0, p.ends_picture, [&](const uint8_t* d, size_t n, int64_t) {
            out.push_back(stream.read(d, n, header));
        });
    }
    splitter.flush([&](const uint8_t* d, size_t n, int64_t) { *flushed = stream.read(d, n, header); });
    return out;
}

TEST(PictureSplitter, PicturesEndWhereTheStandardsSay) {
    const Case cases[] = {
        {"a whole access unit goes out at once", false, {{{kSps, kPps, kIdr, kIdrLater}, true}}, {"SPS PPS IDR IDR+"}, ""},
        {"two access units in one piece are two pictures", false, {{{kIdr, kP, kPLater}, true}}, {"IDR", "P P+"}, ""},
        {"stream that ends no frame waits for the next picture",
         false,
         {{{kSps, kPps, kIdr}, false}, {{kIdrLater}, false}, {{kP}, false}},
         {"SPS PPS IDR IDR+"},
         "P"},
        {"parameter sets repeated between slices stay with the picture",
         false,
         {{{kSps, kPps, kIdr, kSps, kPps, kIdrLater}, true}},
         {"SPS PPS IDR SPS PPS IDR+"},
         ""},
        {"parameter sets at the end of a frame belong to the next",
         false,
         {{{kIdr, kSps, kPps}, true}, {{kP}, true}},
         {"IDR", "SPS PPS P"},
         ""},
        {"a delimiter begins a picture", false, {{{kAud, kIdr, kAud, kP}, true}}, {"AUD IDR", "AUD P"}, ""},
        {"a delimiter ends the picture before it at once", false, {{{kP}, false}, {{kAud}, false}}, {"P"}, "AUD"},
        {"SEI before a first slice begins the next picture", false, {{{kP, kSei, kP}, true}}, {"P", "SEI P"}, ""},
        {"H.265: a suffix SEI stays with the picture before",
         true,
         {{{kHAud, kVps, kHSps, kHPps, kHIdr, kHIdrLater, kSuffixSei, kHAud, kTrail}, true}},
         {"AUD VPS SPS PPS IDR IDR+ SEI'", "AUD P"},
         ""},
        {"H.265: a prefix SEI begins the next picture", true, {{{kTrail, kPrefixSei, kTrail}, false}}, {"P"}, "SEI P"},
    };
    for (const Case& c : cases) {
        std::string flushed;
        EXPECT_EQ(split(c, &flushed), c.pictures) << c.what;
        EXPECT_EQ(flushed, c.held) << c.what;
    }
}

TEST(PictureSplitter, AStartCodeSplitAcrossPiecesIsFound) {
    Stream stream;
    const Bytes bytes = stream.bytes({kIdr, kP, kP});
    PictureSplitter splitter(false, 1 << 20);
    std::vector<std::string> out;
    for (size_t cut = 1; cut + 1 < bytes.size(); ++cut) {
        out.clear();
        for (const auto& [from, to] : {std::pair<size_t, size_t>{0, cut}, {cut, bytes.size()}}) {
            Bytes piece(bytes.begin() + long(from), bytes.begin() + long(to));
            piece.resize(piece.size() + kInputPadding, 0);
            splitter.add(piece.data(), to - from, 0, false,
                         [&](const uint8_t* d, size_t n, int64_t) { out.push_back(stream.read(d, n, 2)); });
        }
        splitter.flush([&](const uint8_t* d, size_t n, int64_t) { out.push_back(stream.read(d, n, 2)); });
        ASSERT_EQ(out, (std::vector<std::string>{"IDR", "P", "P"})) << "cut at byte " << cut;
    }
}

// A sender that never ends a picture (every piece a further slice of it)
// costs at most the bound; what it sent still reaches the decoder.
TEST(PictureSplitter, StreamThatNeverEndsAPictureIsHeldOnlyUpToTheBound) {
    const struct {
        const char* what;
        size_t pieces, slice_bytes, bound;
        bool ends_picture;
    } cases[] = {
        {"4000 later slices of 50 KB, stream", 4000, 50000, 2u << 20, false},
        {"4000 later slices of 50 KB, as frames", 4000, 50000, 2u << 20, true},
        {"slices larger than the bound", 50, 300000, 200000, false},
    };
    for (const auto& c : cases) {
        PictureSplitter splitter(false, c.bound);
        Bytes slice = {0, 0, 0, 1, 0x41, 0x44};
        slice.resize(c.slice_bytes, 0x5A);
        slice.resize(c.slice_bytes + kInputPadding, 0);
        size_t out_bytes = 0, most_held = 0;
        for (size_t i = 0; i < c.pieces; ++i) {
            splitter.add(slice.data(), c.slice_bytes, 0, c.ends_picture,
                         [&](const uint8_t*, size_t n, int64_t) { out_bytes += n; });
            most_held = std::max(most_held, splitter.held());
        }
        splitter.flush([&](const uint8_t*, size_t n, int64_t) { out_bytes += n; });
        EXPECT_LE(most_held, c.bound) << c.what;
        EXPECT_EQ(out_bytes, c.pieces * c.slice_bytes) << c.what << ": every byte reaches the decoder";
    }
}

}  // namespace
