/*
 * Wraps raw AAC frames as ADTS, LOAS or bare LATM, and measures ADTS and LOAS frames from their
 * headers. write_frame picks the writer for the transport; the writers fill the caller's buffer
 * through BitWriter and return the bytes used, or -1 when the frame does not fit. For reading, the
 * caller first makes sure that header_bytes bytes are present, since frame_length_at does not
 * check. Nothing is kept between calls.
 */
#include "aac/framing.h"

#include "aac/bit_writer.h"

namespace mpi::aac {
namespace {

// The position in this table is the index written to the headers (48000 is 3), so the order must
// not change.
constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

constexpr size_t kAdtsHeader = 7;
constexpr size_t kLoasHeader = 3;
constexpr uint32_t kLoasSync = 0x2B7;

int write_adts(const StreamFacts& f, const uint8_t* raw, size_t raw_len, uint8_t* out, size_t capacity) {
    const size_t total = kAdtsHeader + raw_len;
    // The length field has 13 bits and counts the header too: at most 8191 bytes, of which 8184
    // are payload.
    if (total > capacity || total > 0x1FFF) return -1;
    BitWriter w(out, capacity);
    w.put(0xFFF, 12);                                   // syncword
    w.put(0, 1);                                        // MPEG-4
    w.put(0, 2);                                        // layer
    w.put(1, 1);                                        // no CRC
    // Two bits hold the object type less one: type 2 is written as 1.
    w.put(static_cast<uint32_t>(f.object_type - 1), 2); // profile
    w.put(static_cast<uint32_t>(f.sampling_index), 4);
    w.put(0, 1);                                        // private bit
    w.put(static_cast<uint32_t>(f.channels), 3);
    w.put(0, 4);                                        // original, home, copyright bits
    w.put(static_cast<uint32_t>(total), 13);
    w.put(0x7FF, 11);                                   // buffer fullness: variable rate
    w.put(0, 2);                                        // one raw data block
    w.put_bytes(raw, raw_len);
    return w.overflowed() ? -1 : static_cast<int>(w.bytes());
}

// AudioMuxElement(muxConfigPresent = 1) carrying its StreamMuxConfig, so that
// every frame can be decoded on its own.
void put_mux_element(BitWriter& w, const StreamFacts& f, const uint8_t* raw, size_t raw_len) {
    w.put(0, 1);  // useSameStreamMux: the config follows
    w.put(0, 1);  // audioMuxVersion
    w.put(1, 1);  // allStreamsSameTimeFraming
    w.put(0, 6);  // numSubFrames - 1
    w.put(0, 4);  // numProgram - 1
    w.put(0, 3);  // numLayer - 1
    // AudioSpecificConfig
    w.put(static_cast<uint32_t>(f.object_type), 5);
    w.put(static_cast<uint32_t>(f.sampling_index), 4);
    w.put(static_cast<uint32_t>(f.channels), 4);
    w.put(0, 3);     // GASpecificConfig: 1024-sample frames, no core coder, no extension
    w.put(0, 3);     // frameLengthType: payload lengths in bytes
    w.put(0xFF, 8);  // latmBufferFullness
    w.put(0, 1);     // otherDataPresent
    w.put(0, 1);     // crcCheckPresent
    // PayloadLengthInfo
    size_t left = raw_len;
    // A byte of 255 means that more follows, so 600 is written as 255, 255, 90. An exact multiple
    // needs a closing 0: 510 becomes 255, 255, 0.
    while (left >= 255) {
        w.put(255, 8);
        left -= 255;
    }
    w.put(static_cast<uint32_t>(left), 8);
    // The fixed fields above take 45 bits, so the payload starts 5 bits into a byte and 3 bits of
    // padding follow it.
    w.put_bytes(raw, raw_len);
    w.align();
}

int write_latm(bool loas, const StreamFacts& f, const uint8_t* raw, size_t raw_len, uint8_t* out, size_t capacity) {
    const size_t head = loas ? kLoasHeader : 0;
    if (capacity < head) return -1;
    // The body is written first, behind room left for the header, because the header holds the
    // body's length.
    BitWriter body(out + head, capacity - head);
    put_mux_element(body, f, raw, raw_len);
    if (body.overflowed() || body.bytes() > 0x1FFF) return -1;
    if (loas) {
        BitWriter sync(out, head);
        // 11 sync bits and 13 length bits fill the 3 header bytes exactly.
        sync.put(kLoasSync, 11);
        sync.put(static_cast<uint32_t>(body.bytes()), 13);
    }
    return static_cast<int>(head + body.bytes());
}

}  // namespace

int sampling_index(int rate) {
    for (int i = 0; i < static_cast<int>(sizeof kRates / sizeof kRates[0]); ++i) {
        if (kRates[i] == rate) return i;
    }
    return -1;
}

int write_frame(Transport transport, const StreamFacts& facts, const uint8_t* raw, size_t raw_len,
                uint8_t* out, size_t capacity) {
    switch (transport) {
        case Transport::kAdts: return write_adts(facts, raw, raw_len, out, capacity);
        case Transport::kLoas: return write_latm(true, facts, raw, raw_len, out, capacity);
        case Transport::kLatm: return write_latm(false, facts, raw, raw_len, out, capacity);
    }
    return -1;
}

size_t header_bytes(Transport transport) {
    return transport == Transport::kAdts ? kAdtsHeader : kLoasHeader;
}

// Returns the length of the whole frame, header included, or 0 when no valid header starts at `d`.
size_t frame_length_at(Transport transport, const uint8_t* d) {
    if (transport == Transport::kAdts) {
        // The mask skips the MPEG version and CRC bits, so a second byte of F1 or F9 passes.
        if (d[0] != 0xFF || (d[1] & 0xF6) != 0xF0) return 0;  // sync, layer 0
        if (((d[2] >> 2) & 0x0F) >= 13) return 0;             // sampling index
        // The 13 bits are spread over three bytes as 2, 8 and 3: a length of 500 has 0, 62 and 4
        // there.
        const size_t len = (static_cast<size_t>(d[3] & 0x03) << 11) | (static_cast<size_t>(d[4]) << 3) | (d[5] >> 5);
        // A cleared low bit announces a CRC, which adds two bytes to the header.
        const size_t header = (d[1] & 0x01) ? kAdtsHeader : kAdtsHeader + 2;
        return len > header ? len : 0;
    }
    if (transport == Transport::kLoas) {
        // The sync value 0x2B7 fills the first byte as 0x56 and sets the top three bits of the
        // second.
        if (d[0] != 0x56 || (d[1] & 0xE0) != 0xE0) return 0;
        const size_t len = (static_cast<size_t>(d[1] & 0x1F) << 8) | d[2];
        // Unlike in ADTS, the length field leaves out the header, so its 3 bytes are added.
        return len > 0 ? kLoasHeader + len : 0;
    }
    // Bare LATM has neither sync word nor length to measure by.
    return 0;
}

}  // namespace mpi::aac
