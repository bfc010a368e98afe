// Base64 (RFC 4648), for parameter sets and Basic authentication.
#pragma once

#include <string>

// Decodes `in`, skipping characters outside the alphabet; new[] result, its
// length in resultSize (never null).
unsigned char* base64Decode(char const* in, unsigned& resultSize);
unsigned char* base64Decode(char const* in, unsigned inSize, unsigned& resultSize);
// new[] NUL-terminated text.
char* base64Encode(char const* orig, unsigned origLength);

std::string base64EncodeString(const unsigned char* data, size_t len);
