#include "vdec_unit_cut.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The NAL unit rules of one codec: how many bytes after a start code the
// tests read, which NAL units begin a picture, which carry a picture's slices,
// which end the unit before when the next picture follows, and which always
// begin a new unit.
struct NalRules {
    HI_S32 guard;
    bool (*first_slice)(const HI_U8* d, HI_S32 i);
    bool (*slice)(const HI_U8* d, HI_S32 i);
    bool (*ends_unit)(const HI_U8* d, HI_S32 i);
    bool (*delimiter)(const HI_U8* d, HI_S32 i);
};

HI_S32 h264_type(const HI_U8* d, HI_S32 i) { return d[i + 3] & 0x1F; }

// A slice with first_mb_in_slice 0, or a slice extension that begins a picture.
bool h264_first_slice(const HI_U8* d, HI_S32 i) {
    const HI_S32 t = h264_type(d, i);
    return ((t == 1 || t == 5) && (d[i + 4] & 0x80)) || (t == 20 && (d[i + 7] & 0x80));
}

// Coded slices, data partitions and slice extensions.
bool h264_slice(const HI_U8* d, HI_S32 i) {
    const HI_S32 t = h264_type(d, i);
    return (t >= 1 && t <= 5) || t == 20;
}

// Subset SPS, SPS, PPS, SEI.
bool h264_ends_unit(const HI_U8* d, HI_S32 i) {
    const HI_S32 t = h264_type(d, i);
    return t == 15 || t == 7 || t == 8 || t == 6;
}

// An access unit delimiter is the first NAL unit of its access unit.
bool h264_delimiter(const HI_U8* d, HI_S32 i) { return h264_type(d, i) == 9; }

HI_S32 h265_type(const HI_U8* d, HI_S32 i) { return (d[i + 3] >> 1) & 0x3F; }

// A slice segment with first_slice_segment_in_pic_flag set.
bool h265_first_slice(const HI_U8* d, HI_S32 i) { return h265_type(d, i) <= 21 && (d[i + 5] & 0x80); }

bool h265_slice(const HI_U8* d, HI_S32 i) { return h265_type(d, i) <= 31; }

// VPS, SPS, PPS, prefix SEI. A suffix SEI belongs to the picture before it.
bool h265_ends_unit(const HI_U8* d, HI_S32 i) {
    const HI_S32 t = h265_type(d, i);
    return t == 32 || t == 33 || t == 34 || t == 39;
}

bool h265_delimiter(const HI_U8* d, HI_S32 i) { return h265_type(d, i) == 35; }

const NalRules kH264 = {8, h264_first_slice, h264_slice, h264_ends_unit, h264_delimiter};
const NalRules kH265 = {6, h265_first_slice, h265_slice, h265_ends_unit, h265_delimiter};

// The first i in [from, limit) with 00 00 01 at i, else limit. Finds the 01
// byte with memchr; reads up to limit + 1.
HI_S32 find_start_code(const HI_U8* d, HI_S32 from, HI_S32 limit) {
    while (from < limit) {
        const void* one = memchr(d + from + 2, 0x01, static_cast<size_t>(limit - from));
        if (!one) return limit;
        const HI_S32 i = static_cast<HI_S32>(static_cast<const HI_U8*>(one) - d) - 2;
        if (d[i] == 0 && d[i + 1] == 0) return i;
        from = i + 1;
    }
    return limit;
}

// The same, 16 positions at a time where the processor has SSE2: two zero
// bytes in a row are rare in a coded stream (emulation prevention keeps them
// to start codes and 00 00 03), so nearly every block is passed over whole.
HI_S32 next_start_code(const HI_U8* d, HI_S32 from, HI_S32 limit) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; from + 16 <= limit; from += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from + 1));
        unsigned pairs = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, zero), _mm_cmpeq_epi8(next, zero))));
        for (; pairs != 0; pairs &= pairs - 1) {
            const HI_S32 i = from + __builtin_ctz(pairs);
            if (d[i + 2] == 1) return i;
        }
    }
#endif
    return find_start_code(d, from, limit);
}

// The first i in [from, limit) with the two bytes FF `marker` at i, else limit.
HI_S32 next_marker(const HI_U8* d, HI_S32 from, HI_S32 limit, HI_U8 marker) {
    while (from < limit) {
        const void* ff = memchr(d + from, 0xFF, static_cast<size_t>(limit - from));
        if (!ff) return limit;
        const HI_S32 i = static_cast<HI_S32>(static_cast<const HI_U8*>(ff) - d);
        if (d[i + 1] == marker) return i;
        from = i + 1;
    }
    return limit;
}

// Access unit: everything up to and including the first picture's slices,
// ending just before the 00 00 01 of the next delimiter, parameter set, SEI
// or picture. Parameter sets repeated between two slices of one picture (as
// some servers send them before every slice of an IDR picture) belong to
// that picture: a parameter set ends the unit only once the slice after it
// begins a picture. A delimiter always begins the next unit.
void cut_access_unit(const NalRules& rules, const HI_U8* d, HI_S32 avail, VDEC_UNIT_CUT_S* cut) {
    const HI_S32 limit = avail - rules.guard;
    HI_S32 i = 0;
    for (i = next_start_code(d, 0, limit); i < limit; i = next_start_code(d, i + 1, limit)) {
        if (rules.first_slice(d, i)) {
            cut->bFindStart = HI_TRUE;
            break;
        }
    }
    if (!cut->bFindStart) return;
    HI_S32 unit_end = -1;  // the first parameter set or SEI since the last slice
    for (i = next_start_code(d, i + rules.guard, limit); i < limit; i = next_start_code(d, i + 1, limit)) {
        if (rules.first_slice(d, i) || rules.delimiter(d, i)) {
            cut->bFindEnd = HI_TRUE;
            cut->s32Len = unit_end >= 0 ? unit_end : i;
            return;
        }
        if (rules.slice(d, i)) {
            unit_end = -1;
        } else if (unit_end < 0 && rules.ends_unit(d, i)) {
            unit_end = i;
        }
    }
}

// JPEG picture: from the start-of-image marker, past the application
// segments (which may hold thumbnails), to the end-of-image marker.
void cut_picture(const HI_U8* d, HI_S32 avail, VDEC_UNIT_CUT_S* cut) {
    HI_S32 i = next_marker(d, 0, avail - 1, 0xD8);
    if (i >= avail - 1) return;
    cut->bFindStart = HI_TRUE;
    cut->s32StartOffset = i;
    i += 2;
    while (i < avail - 3 && d[i] == 0xFF && (d[i + 1] & 0xF0) == 0xE0) i += (d[i + 2] * 256 + d[i + 3]) + 2;
    i = next_marker(d, i, avail - 1, 0xD9);
    if (i < avail - 1) {
        cut->bFindEnd = HI_TRUE;
        cut->s32Len = i + 2;
    }
}

}  // namespace

HI_VOID VDEC_CutUnit(PAYLOAD_TYPE_E enType, HI_S32 s32StreamMode, const HI_U8* pu8Data, HI_S32 s32Avail,
                     VDEC_UNIT_CUT_S* pstCut) {
    *pstCut = VDEC_UNIT_CUT_S{};
    pstCut->s32Len = s32Avail > 0 ? s32Avail : 0;  // a unit without an end takes every byte
    if (s32Avail <= 0) return;
    const bool frame_mode = s32StreamMode == 1;
    if (enType == PT_H264 && frame_mode) {
        pstCut->bCut = HI_TRUE;
        cut_access_unit(kH264, pu8Data, s32Avail, pstCut);
    } else if (enType == PT_H265 && frame_mode) {
        pstCut->bCut = HI_TRUE;
        cut_access_unit(kH265, pu8Data, s32Avail, pstCut);
    } else if (enType == PT_JPEG || enType == PT_MJPEG) {
        pstCut->bCut = HI_TRUE;
        cut_picture(pu8Data, s32Avail, pstCut);
    }
}
