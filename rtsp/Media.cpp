/*
 * Copies C strings into new[] memory and deletes media objects through their virtual destructor.
 */
#include <cstring>

#include "Media.hh"

char* strDup(char const* str) {
    if (str == nullptr) return nullptr;
    const size_t len = std::strlen(str) + 1;
    char* copy = new char[len];
    std::memcpy(copy, str, len);
    return copy;
}

void Medium::close(Medium* medium) { delete medium; }
