// Setting up the shared record in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "message_info.h"

// Clears every field of the record but the rings, whose bytes are left as
// they are (their 224 MB are touched only where a test writes).
inline void clear_record_fields(message_info* msg) {
    std::memset(msg, 0, offsetof(message_info, buff));
    std::memset(reinterpret_cast<uint8_t*>(msg) + offsetof(message_info, pos), 0,
                sizeof(message_info) - offsetof(message_info, pos));
}
