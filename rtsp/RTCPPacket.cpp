/*
 * Converts between RTCP bytes and plain structures, without sockets or state. Parsing walks a
 * compound packet by its length fields, collects sender reports and BYEs, and steps over the other
 * types. Writing appends big-endian words to a byte vector, each packet starting with a header
 * whose word count must match the body that follows.
 */
#include "RTCPPacket.hh"

namespace {

constexpr uint8_t kSR = 200, kRR = 201, kSDES = 202, kBYE = 203;

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Writes the header of a packet whose body (`words` 32-bit words) follows.
void put_header(std::vector<uint8_t>& out, uint8_t count, uint8_t type, size_t words) {
    // 0x80 is protocol version 2 in the top two bits; the count has the low five.
    out.push_back(uint8_t(0x80 | (count & 0x1f)));
    out.push_back(type);
    // The wire field holds the packet's length in words minus one, which equals the body length
    // since the header is one word.
    out.push_back(uint8_t(words >> 8));
    out.push_back(uint8_t(words));
}

void read_bye(const uint8_t* body, size_t bodyLen, unsigned count, RTCPCompound& out) {
    out.hasBye = true;
    size_t pos = 0;
    // The count comes from the packet and may promise more SSRCs than the body holds, so the body
    // length bounds the loop as well.
    for (unsigned i = 0; i < count && pos + 4 <= bodyLen; ++i, pos += 4) out.byeSsrcs.push_back(be32(body + pos));
    if (pos < bodyLen) {  // optional reason: length byte then text, within the packet
        const size_t reasonLen = body[pos];
        // A reason that would run past the body is dropped, but the BYE itself still counts.
        if (reasonLen <= bodyLen - pos - 1) {
            out.byeReason.assign(reinterpret_cast<const char*>(body + pos + 1), reasonLen);
            out.hasByeReason = true;
        }
    }
}

}  // namespace

bool parseRTCPCompound(const uint8_t* data, size_t len, RTCPCompound& out) {
    size_t pos = 0;
    bool first = true;
    while (pos + 4 <= len) {
        const uint8_t* p = data + pos;
        if ((p[0] >> 6) != 2) return false;
        const unsigned count = p[0] & 0x1f;
        const uint8_t type = p[1];
        // A length field of 6 means 4 * 7 = 28 bytes, the smallest sender report: a 4-byte header
        // and a 24-byte body. The result is at least 4, so the loop always advances.
        const size_t packetLen = 4 * ((size_t(p[2]) << 8 | p[3]) + 1);
        if (packetLen > len - pos) return false;
        if (first && type != kSR && type != kRR && type != kBYE && type != kSDES) return false;
        first = false;
        size_t bodyLen = packetLen - 4;
        if (p[0] & 0x20) {  // padding, only in the last packet
            const size_t pad = data[pos + packetLen - 1];
            // The last byte counts the padding including itself, so 0 is invalid, and it may not
            // reach into the header.
            if (pad == 0 || pad > bodyLen) return false;
            bodyLen -= pad;
        }
        const uint8_t* body = p + 4;
        if (type == kSR && bodyLen >= 24) {
            out.senderReports.push_back(RTCPSenderReport{be32(body), be32(body + 4), be32(body + 8), be32(body + 12)});
        } else if (type == kBYE) {
            read_bye(body, bodyLen, count, out);
        }
        pos += packetLen;
    }
    // One to three leftover bytes end the loop but make the result false.
    return pos == len;
}

std::vector<uint8_t> buildReceiverReport(uint32_t ssrc, const RTCPReportBlock* block, const std::string& cname) {
    std::vector<uint8_t> out;
    // With a block the body has 7 words: the reporter's SSRC and six for the block.
    put_header(out, block ? 1 : 0, kRR, block ? 7 : 1);
    put32(out, ssrc);
    if (block) {
        put32(out, block->ssrc);
        // The mask keeps the low 24 bits in two's complement, so -1 is written as 0xffffff.
        put32(out, (uint32_t(block->fractionLost) << 24) | (uint32_t(block->cumulativeLost) & 0xffffff));
        put32(out, block->extendedHighestSeq);
        put32(out, block->jitter);
        put32(out, block->lastSR);
        put32(out, block->delaySinceLastSR);
    }
    // SDES: one chunk (SSRC, CNAME item, end marker), padded to 32 bits.
    const std::string name = cname.substr(0, 255);
    // The name was cut to 255 because its length has one byte. For a 4-character name this gives 4
    // + 2 + 4 + 1 = 11 bytes, hence 3 words, and the loop below adds two zeros to reach 12.
    const size_t chunkBytes = 4 + 2 + name.size() + 1;
    const size_t words = (chunkBytes + 3) / 4;
    put_header(out, 1, kSDES, words);
    put32(out, ssrc);
    out.push_back(1);  // CNAME
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    for (size_t i = chunkBytes - 1; i < words * 4; ++i) out.push_back(0);  // end marker and padding
    return out;
}

std::vector<uint8_t> buildBye(uint32_t ssrc) {
    std::vector<uint8_t> out;
    // A compound packet has to begin with a report, so an empty one precedes the BYE.
    put_header(out, 0, kRR, 1);
    put32(out, ssrc);
    put_header(out, 1, kBYE, 1);
    put32(out, ssrc);
    return out;
}
