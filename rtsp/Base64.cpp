/*
 * Turns Base64 text into bytes and back, keeping no state between calls. Decoding gathers six bits
 * per character and emits three bytes for every four; encoding does the reverse and pads with '='.
 * Buffers returned as pointers belong to the caller, who frees them with delete[].
 */
#include <cstring>
#include <string>
#include <vector>

#include "Base64.hh"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int decode_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    // The URL-safe characters '-' and '_' are read as well; encoding writes only '+' and '/'.
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

}  // namespace

unsigned char* base64Decode(char const* in, unsigned inSize, unsigned& resultSize) {
    std::vector<unsigned char> out;
    out.reserve(inSize / 4 * 3 + 3);
    unsigned bits = 0;
    int count = 0;
    for (unsigned i = 0; i < inSize; ++i) {
        if (in[i] == '=') break;  // padding ends the data
        const int v = decode_char(static_cast<unsigned char>(in[i]));
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<unsigned>(v);
        if (++count == 4) {
            out.push_back(static_cast<unsigned char>(bits >> 16));
            out.push_back(static_cast<unsigned char>(bits >> 8));
            out.push_back(static_cast<unsigned char>(bits));
            bits = 0;
            count = 0;
        }
    }
    // Two characters left over hold 12 bits, of which the top 8 are a byte: "QQ" gives 16 and 16,
    // so 1040 >> 4 = 65, 'A'. A single one holds too few bits and is dropped.
    if (count == 2) {
        out.push_back(static_cast<unsigned char>(bits >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<unsigned char>(bits >> 10));
        out.push_back(static_cast<unsigned char>(bits >> 2));
    }
    resultSize = static_cast<unsigned>(out.size());
    // The extra byte is neither set nor counted, so the result is not NUL-terminated text.
    auto* result = new unsigned char[out.size() + 1];
    if (!out.empty()) std::memcpy(result, out.data(), out.size());
    return result;
}

unsigned char* base64Decode(char const* in, unsigned& resultSize) {
    // Null input decodes as empty.
    return base64Decode(in, in ? static_cast<unsigned>(std::strlen(in)) : 0, resultSize);
}

std::string base64EncodeString(const unsigned char* data, size_t len) {
    std::string out;
    out.reserve((len + 2) / 3 * 4);
    for (size_t i = 0; i < len; i += 3) {
        const unsigned b0 = data[i];
        const unsigned b1 = i + 1 < len ? data[i + 1] : 0;
        const unsigned b2 = i + 2 < len ? data[i + 2] : 0;
        const unsigned v = (b0 << 16) | (b1 << 8) | b2;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        // A missing byte counts as zero bits and its character becomes '=': the single byte 'A'
        // gives "QQ==".
        out += i + 1 < len ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < len ? kAlphabet[v & 63] : '=';
    }
    return out;
}

char* base64Encode(char const* orig, unsigned origLength) {
    const std::string s = base64EncodeString(reinterpret_cast<const unsigned char*>(orig), origLength);
    char* result = new char[s.size() + 1];
    std::memcpy(result, s.c_str(), s.size() + 1);
    return result;
}
