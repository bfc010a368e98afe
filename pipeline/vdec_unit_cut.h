// Cutting the next unit of stream out of the bytes waiting in a ring: one
// access unit for H.264 and H.265 in frame mode, one picture for JPEG and
// MJPEG. The cut reads only the bytes it is given.
#pragma once

#include "hi_types.h"
#include "hi_video.h"

typedef struct {
    HI_S32 s32Len;         // bytes the unit takes from the ring
    HI_S32 s32StartOffset; // where the packet begins within them (JPEG: the start-of-image marker)
    HI_BOOL bCut;          // false when no cut applies and every byte goes
    HI_BOOL bFindStart;    // the unit's first picture, or start-of-image, was found
    HI_BOOL bFindEnd;      // the next unit's beginning, or end-of-image, was found
} VDEC_UNIT_CUT_S;

// `s32Avail` bytes of stream start at `pu8Data`. A unit whose end is not in
// them takes them all; bFindEnd tells the caller that it may not be whole.
HI_VOID VDEC_CutUnit(PAYLOAD_TYPE_E enType, HI_S32 s32StreamMode, const HI_U8* pu8Data, HI_S32 s32Avail,
                     VDEC_UNIT_CUT_S* pstCut);
