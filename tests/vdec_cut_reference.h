// A byte-by-byte statement of the unit cut, to check the fast one against:
// every loop steps one byte and tests every condition in full.
#pragma once

#include "vdec_unit_cut.h"

namespace vdec_test {

// Finds the first complete unit in the avail bytes at d. H.264 and H.265 in mode 1 are cut from
// one picture's first slice to the start of the next, JPEG from its start marker to its end
// marker; other input comes back whole with bCut unset. When no end is found, s32Len stays at
// avail. same_cut then compares such a result with another cut's.
inline VDEC_UNIT_CUT_S reference_cut(PAYLOAD_TYPE_E type, int mode, const HI_U8* d, int avail) {
    VDEC_UNIT_CUT_S c{};
    c.s32Len = avail > 0 ? avail : 0;
    if (avail <= 0) return c;
    const auto code_at = [&](int i) { return d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1; };
    if ((type == PT_H264 || type == PT_H265) && mode == 1) {
        c.bCut = HI_TRUE;
        const bool h264 = type == PT_H264;
        // Keeps the lambdas' look-ahead inside the buffer: they read up to d[i + 7] for H.264 and
        // d[i + 5] for H.265. With avail 1000, the last H.264 position tried is 991.
        const int guard = h264 ? 8 : 6;
        const auto first_slice = [&](int i) {
            if (h264) {
                const int t = d[i + 3] & 0x1F;
                // A set top bit is the one-bit code for first_mb_in_slice 0: 65 88 starts a
                // picture, 65 08 continues one. Type 20 carries three more header bytes, so its
                // slice header begins at d[i + 7].
                return ((t == 1 || t == 5) && (d[i + 4] & 0x80)) || (t == 20 && (d[i + 7] & 0x80));
            }
            const int t = (d[i + 3] >> 1) & 0x3F;
            return t <= 21 && (d[i + 5] & 0x80);
        };
        const auto slice = [&](int i) {
            if (h264) {
                const int t = d[i + 3] & 0x1F;
                return (t >= 1 && t <= 5) || t == 20;
            }
            return ((d[i + 3] >> 1) & 0x3F) <= 31;
        };
        const auto ends_unit = [&](int i) {
            if (h264) {
                const int t = d[i + 3] & 0x1F;
                return t == 15 || t == 7 || t == 8 || t == 6;
            }
            const int t = (d[i + 3] >> 1) & 0x3F;
            return t == 32 || t == 33 || t == 34 || t == 39;
        };
        const auto delimiter = [&](int i) {
            return h264 ? (d[i + 3] & 0x1F) == 9 : ((d[i + 3] >> 1) & 0x3F) == 35;
        };
        int i = 0;
        for (; i < avail - guard; ++i) {
            if (code_at(i) && first_slice(i)) {
                c.bFindStart = HI_TRUE;
                // Steps past the start just found, or the next loop would take it for the
                // following picture.
                i += guard;
                break;
            }
        }
        int pending = -1;  // a parameter set or SEI after the last slice
        for (; c.bFindStart && i < avail - guard; ++i) {
            if (!code_at(i)) continue;
            // Tested before slice(), since a first slice is also a slice and would clear pending.
            if (first_slice(i) || delimiter(i)) {
                c.bFindEnd = HI_TRUE;
                // Parameter sets and SEI after the last slice go with the next picture, those
                // between slices stay. With slices at 1 and 1511, parameter sets at 1501 and 3011
                // and the next picture at 3021, the length is 3011.
                c.s32Len = pending >= 0 ? pending : i;
                break;
            }
            if (slice(i)) pending = -1;
            else if (pending < 0 && ends_unit(i)) pending = i;
        }
    } else if (type == PT_JPEG || type == PT_MJPEG) {
        c.bCut = HI_TRUE;
        int i = 0;
        for (; i < avail - 1; ++i) {
            if (d[i] == 0xFF && d[i + 1] == 0xD8) {
                c.bFindStart = HI_TRUE;
                c.s32StartOffset = i;
                i += 2;
                break;
            }
        }
        while (i < avail - 3 && d[i] == 0xFF && (d[i + 1] & 0xF0) == 0xE0) i += (d[i + 2] * 256 + d[i + 3]) + 2;
        // The application segments were jumped by their length (FF E0 00 10 takes 16 + 2 = 18
        // bytes), so an FF D9 inside one, as in a thumbnail, does not end the picture.
        for (; i < avail - 1; ++i) {
            if (d[i] == 0xFF && d[i + 1] == 0xD9) {
                c.bFindEnd = HI_TRUE;
                // Counted from d, not from s32StartOffset: a start at 5 and an end marker at 100
                // give 102.
                c.s32Len = i + 2;
                break;
            }
        }
    }
    return c;
}

inline bool same_cut(const VDEC_UNIT_CUT_S& a, const VDEC_UNIT_CUT_S& b) {
    return a.s32Len == b.s32Len && a.s32StartOffset == b.s32StartOffset && a.bCut == b.bCut &&
           a.bFindStart == b.bFindStart && a.bFindEnd == b.bFindEnd;
}

}  // namespace vdec_test
