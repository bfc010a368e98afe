// MD5 (RFC 1321), for Digest authentication.
#pragma once

#include <cstddef>
#include <string>

// The 32 lower-case hex digits of the MD5 digest of `data`.
std::string md5Hex(const std::string& data);
