/*
 * Turns the bytes of a PCF font, plain or gzip-compressed, into glyph metrics, dot grids and a
 * code-to-glyph table, and draws single glyphs into fixed cells. load unpacks the file into memory
 * and hands it to parse, which finds the tables in the directory and fills one Font through a
 * shared bounds-checked Reader. The metrics must be read before the bitmaps, whose dimensions come
 * from them. Failures inside parse travel as exceptions and leave it as an error text with no
 * font. A caller then maps a code with glyph_of and passes the index to render.
 */
#include "pcf_font.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace pcf {
namespace {

enum TableType : uint32_t {
    kAccelerators = 1u << 1,
    kMetrics = 1u << 2,
    kBitmaps = 1u << 3,
    kEncodings = 1u << 5,
    kBdfAccelerators = 1u << 8,
};

// The low byte of a format word holds layout flags; the bits above it tell which kind of table
// layout follows.
constexpr uint32_t kFormatMask = 0xFFFFFF00u;
constexpr uint32_t kCompressedMetrics = 0x100u;
constexpr uint32_t kByteOrderMsb = 1u << 2;
constexpr uint32_t kBitOrderMsb = 1u << 3;

// Bounded reads from the font's bytes; any read past the end throws.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    void seek(size_t at) {
        // An offset equal to the size is accepted and fails at the next read instead.
        if (at > bytes_.size()) throw std::runtime_error("table offset beyond the file");
        pos_ = at;
    }
    uint8_t u8() {
        need(1);
        return bytes_[pos_++];
    }
    uint32_t u32(bool msb) {
        need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(bytes_[pos_ + i]) << (msb ? 8 * (3 - i) : 8 * i);
        pos_ += 4;
        return v;
    }
    uint16_t u16(bool msb) {
        need(2);
        const uint16_t v = msb ? uint16_t(bytes_[pos_] << 8 | bytes_[pos_ + 1]) : uint16_t(bytes_[pos_ + 1] << 8 | bytes_[pos_]);
        pos_ += 2;
        return v;
    }
    int16_t s16(bool msb) { return static_cast<int16_t>(u16(msb)); }
    // The pointer refers into the caller's vector, so it is valid only while that vector lives
    // unchanged.
    const uint8_t* take(size_t n) {
        need(n);
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }

private:
    void need(size_t n) const {
        // pos_ never exceeds the size, so the subtraction cannot wrap; comparing pos_ + n with the
        // size could overflow for a huge n.
        if (n > bytes_.size() - pos_) throw std::runtime_error("table runs past the end of the file");
    }
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

struct Table {
    uint32_t format;
    uint32_t offset;
};

// Moves to a table and reads its own format word; returns its byte order.
bool enter(Reader& r, const Table& t, uint32_t* format) {
    // The format word is read least significant byte first in every table, because it is what
    // states the byte order of the rest.
    r.seek(t.offset);
    *format = r.u32(false);
    return (*format & kByteOrderMsb) != 0;
}

void read_metrics(Reader& r, const Table& t, Font& f) {
    uint32_t format;
    const bool msb = enter(r, t, &format);
    // Compressed metrics are single bytes biased by 0x80: 0x85 means 5 and 0x7E means -2. Their
    // count is 16 bits wide, against 32 bits in the full form.
    if ((format & kFormatMask) == kCompressedMetrics) {
        const size_t count = r.u16(msb);
        for (size_t i = 0; i < count; ++i) {
            Metrics m;
            m.left_bearing = int(r.u8()) - 0x80;
            m.right_bearing = int(r.u8()) - 0x80;
            m.width = int(r.u8()) - 0x80;
            m.ascent = int(r.u8()) - 0x80;
            m.descent = int(r.u8()) - 0x80;
            f.metrics.push_back(m);
        }
    } else {
        const size_t count = r.u32(msb);
        for (size_t i = 0; i < count; ++i) {
            Metrics m;
            m.left_bearing = r.s16(msb);
            m.right_bearing = r.s16(msb);
            m.width = r.s16(msb);
            m.ascent = r.s16(msb);
            m.descent = r.s16(msb);
            r.u16(msb);  // attributes
            f.metrics.push_back(m);
        }
    }
}

void read_bitmaps(Reader& r, const Table& t, Font& f) {
    uint32_t format;
    const bool msb = enter(r, t, &format);
    const size_t count = r.u32(msb);
    // Checked before the allocation, so the offset table is never larger than the metrics already
    // read.
    if (count != f.metrics.size()) throw std::runtime_error("bitmap and metrics counts differ");
    std::vector<uint32_t> offsets(count);
    for (uint32_t& o : offsets) o = r.u32(msb);
    // The table states four data sizes, one for each row padding; the low two format bits pick
    // both. With the value 2, rows are padded to 4 bytes and sizes[2] applies.
    uint32_t sizes[4];
    for (uint32_t& s : sizes) s = r.u32(msb);
    const uint32_t pad = 1u << (format & 3);        // row padding in bytes
    const uint32_t unit = 1u << ((format >> 4) & 3);  // scan unit in bytes
    const size_t data_size = sizes[format & 3];
    const uint8_t* data = r.take(data_size);
    const bool bit_msb = (format & kBitOrderMsb) != 0;
    // Bytes within a scan unit are stored in the font's byte order; with a
    // unit of one byte nothing moves.
    const bool swap = unit > 1 && (msb != bit_msb);

    for (size_t g = 0; g < count; ++g) {
        const Metrics& m = f.metrics[g];
        const int w = m.right_bearing - m.left_bearing, h = m.ascent + m.descent;
        // Negative sizes must be rejected here, since the conversions to size_t below would make
        // them huge.
        if (w < 0 || h < 0 || w > 256 || h > 256) throw std::runtime_error("implausible glyph size");
        // Rounds the row up to whole padding units: with pad 4, a width of 10 takes 4 bytes and a
        // width of 33 takes 8.
        const size_t row_bytes = (size_t(w) + 8 * pad - 1) / (8 * pad) * pad;
        // The offset is compared first so that the subtraction after it cannot wrap.
        if (offsets[g] > data_size || row_bytes * h > data_size - offsets[g])
            throw std::runtime_error("glyph bitmap beyond the bitmap data");
        std::vector<uint8_t> dots(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = data + offsets[g] + row_bytes * y;
            for (int x = 0; x < w; ++x) {
                size_t byte = size_t(x) / 8;
                // Mirrors the byte's position inside its scan unit: with a unit of 4, byte 1
                // becomes 2 and byte 5 becomes 6.
                if (swap) byte = byte / unit * unit + (unit - 1 - byte % unit);
                const int bit = bit_msb ? 7 - x % 8 : x % 8;
                dots[size_t(y) * w + x] = (row[byte] >> bit) & 1;
            }
        }
        // A glyph without dots still adds an empty entry, which keeps glyph_rows and metrics on
        // the same index.
        f.glyph_rows.push_back(std::move(dots));
    }
}

void read_encodings(Reader& r, const Table& t, Font& f) {
    uint32_t format;
    const bool msb = enter(r, t, &format);
    f.min_byte2 = r.s16(msb);
    f.max_byte2 = r.s16(msb);
    f.min_byte1 = r.s16(msb);
    f.max_byte1 = r.s16(msb);
    r.s16(msb);  // default char
    if (f.min_byte2 > f.max_byte2 || f.min_byte1 > f.max_byte1) throw std::runtime_error("empty encoding");
    const size_t n = size_t(f.max_byte2 - f.min_byte2 + 1) * size_t(f.max_byte1 - f.min_byte1 + 1);
    f.encoding.resize(n);
    for (uint16_t& e : f.encoding) e = r.u16(msb);
}

void read_accelerators(Reader& r, const Table& t, Font& f) {
    uint32_t format;
    const bool msb = enter(r, t, &format);
    r.take(8);  // flags and padding
    f.font_ascent = static_cast<int32_t>(r.u32(msb));
    f.font_descent = static_cast<int32_t>(r.u32(msb));
}

}  // namespace

std::optional<size_t> Font::glyph_of(unsigned byte1, unsigned byte2) const {
    // The comparisons are signed because the limits may be negative; a default Font, whose maxima
    // are -1, yields no glyph.
    if (int(byte1) < min_byte1 || int(byte1) > max_byte1 || int(byte2) < min_byte2 || int(byte2) > max_byte2)
        return std::nullopt;
    // Row-major index: with byte2 from 0x21 to 0x7E a row has 94 codes, so 0x22, 0x23 with
    // min_byte1 0x21 gives 1 * 94 + 2 = 96.
    const size_t i = size_t(byte1 - min_byte1) * size_t(max_byte2 - min_byte2 + 1) + (byte2 - min_byte2);
    const uint16_t g = encoding[i];
    if (g == 0xFFFF || g >= glyph_rows.size()) return std::nullopt;
    return g;
}

// The index is not checked: it must be below metrics.size(), as the results of glyph_of are.
std::vector<uint8_t> Font::render(size_t index, int cell_w, int cell_h) const {
    std::vector<uint8_t> cell(size_t(cell_w) * cell_h, 0);
    const Metrics& m = metrics[index];
    const int w = m.right_bearing - m.left_bearing, h = m.ascent + m.descent;
    // Puts the baseline font_ascent rows below the cell's top: with a font ascent of 14, a glyph
    // of ascent 10 starts at row 4.
    const int top = font_ascent - m.ascent;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int cx = m.left_bearing + x, cy = top + y;
            // Dots outside the cell are clipped, such as those left of it from a negative left
            // bearing.
            if (cx < 0 || cx >= cell_w || cy < 0 || cy >= cell_h) continue;
            cell[size_t(cy) * cell_w + cx] = glyph_rows[index][size_t(y) * w + x];
        }
    }
    return cell;
}

std::optional<Font> parse(const std::vector<uint8_t>& bytes, std::string& error) {
    try {
        Reader r(bytes);
        const uint8_t* magic = r.take(4);
        if (magic[0] != 1 || magic[1] != 'f' || magic[2] != 'c' || magic[3] != 'p')
            throw std::runtime_error("not a PCF font");
        const uint32_t tables = r.u32(false);
        if (tables > 64) throw std::runtime_error("implausible table count");
        std::optional<Table> metrics, bitmaps, encodings, accel, bdf_accel;
        for (uint32_t i = 0; i < tables; ++i) {
            const uint32_t type = r.u32(false), format = r.u32(false);
            r.u32(false);  // size
            const Table t{format, r.u32(false)};
            // Other table types are skipped, and a later entry of the same type replaces the
            // earlier one.
            if (type == kMetrics) metrics = t;
            if (type == kBitmaps) bitmaps = t;
            if (type == kEncodings) encodings = t;
            if (type == kAccelerators) accel = t;
            if (type == kBdfAccelerators) bdf_accel = t;
        }
        if (!metrics || !bitmaps || !encodings || !(accel || bdf_accel))
            throw std::runtime_error("a required table is missing");
        Font f;
        read_metrics(r, *metrics, f);
        read_bitmaps(r, *bitmaps, f);
        read_encodings(r, *encodings, f);
        // The BDF accelerators win when both tables are present; the same reader serves either.
        read_accelerators(r, bdf_accel ? *bdf_accel : *accel, f);
        return f;
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::optional<Font> load(const std::string& path, std::string& error) {
    gzFile in = gzopen(path.c_str(), "rb");  // reads plain files as they are
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    int n;
    while ((n = gzread(in, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // Zero is the end of the data and a negative count an error, in which case the bytes gathered
    // so far are dropped.
    const bool failed = n < 0;
    gzclose(in);
    if (failed) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return parse(bytes, error);
}

}  // namespace pcf
