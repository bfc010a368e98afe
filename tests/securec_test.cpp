/*
 * Checks the return codes of memcpy_s and memset_s and, through marker bytes around the target
 * range, exactly which bytes each call changes when it succeeds, refuses, or refuses and resets
 * the destination.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "securec.h"

namespace {

// One row of the copy table; null pointers are flags because the destination buffer is created
// afresh for each row.
struct CopyCase {
    const char* what;
    size_t dest_max;
    bool null_dest;
    bool null_src;
    size_t count;
    errno_t expected;
    bool dest_cleared;  // the whole destination holds zeros afterwards
    bool copied;        // the first `count` bytes hold the source
};

TEST(Securec, MemcpySBoundsTable) {
    const CopyCase cases[] = {
        {"exact fit", 8, false, false, 8, EOK, false, true},
        {"shorter copy", 8, false, false, 3, EOK, false, true},
        {"zero count", 8, false, false, 0, EOK, false, false},
        {"count above destMax", 4, false, false, 8, ERANGE_AND_RESET, true, false},
        {"null source", 8, false, true, 4, EINVAL_AND_RESET, true, false},
        {"null destination", 8, true, false, 4, EINVAL, false, false},
        {"destMax zero", 0, false, false, 0, ERANGE, false, false},
        {"destMax above limit", SECUREC_MEM_MAX_LEN + 1, false, false, 4, ERANGE, false, false},
    };
    const unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Sixteen bytes exceed every usable destMax in the table, so the 0xEE tail reveals an
        // overrun.
        std::vector<unsigned char> dest(16, 0xEE);
        errno_t r = memcpy_s(c.null_dest ? nullptr : dest.data(), c.dest_max, c.null_src ? nullptr : src, c.count);
        EXPECT_EQ(r, c.expected);
        if (c.dest_cleared) {
            // The reset covers destMax bytes, not count: with destMax 4 and count 8, bytes 0 to 3
            // become zero.
            for (size_t i = 0; i < c.dest_max; ++i) {
                EXPECT_EQ(dest[i], 0) << i;
            }
        }
        if (c.copied) {
            EXPECT_EQ(std::memcmp(dest.data(), src, c.count), 0);
        }
        // Nothing is ever written beyond destMax.
        if (c.dest_max <= 8) {
            for (size_t i = c.dest_max; i < dest.size(); ++i) {
                EXPECT_EQ(dest[i], 0xEE) << i;
            }
        }
    }
}

TEST(Securec, MemcpySRefusesOverlapAndClearsDestination) {
    unsigned char buf[16];
    for (int i = 0; i < 16; ++i) buf[i] = static_cast<unsigned char>(i + 1);
    // Source bytes 0 to 7 and destination bytes 2 to 9 share 2 to 7, so the reset also wipes part
    // of the source.
    EXPECT_EQ(memcpy_s(buf + 2, 8, buf, 8), EOVERLAP_AND_RESET);
    for (int i = 2; i < 10; ++i) EXPECT_EQ(buf[i], 0);
    EXPECT_EQ(buf[10], 11);
}

TEST(Securec, MemsetSFillsWithinBounds) {
    std::vector<unsigned char> dest(8, 0xEE);
    EXPECT_EQ(memset_s(dest.data(), 4, 0x5A, 4), EOK);
    EXPECT_EQ(dest[3], 0x5A);
    EXPECT_EQ(dest[4], 0xEE);
    // An excessive count still fills destMax bytes with the requested value, here 0x11 in bytes 0
    // to 3, rather than zeros.
    EXPECT_EQ(memset_s(dest.data(), 4, 0x11, 6), ERANGE_AND_RESET);
    EXPECT_EQ(dest[3], 0x11);
    EXPECT_EQ(dest[4], 0xEE);
    EXPECT_EQ(memset_s(nullptr, 4, 0, 4), EINVAL);
    EXPECT_EQ(memset_s(dest.data(), 0, 0, 0), ERANGE);
}

}  // namespace
