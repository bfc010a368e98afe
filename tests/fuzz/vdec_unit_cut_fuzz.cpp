// The unit cut against its byte-by-byte statement, on any bytes: the same
// result, and never a byte read past the ones given.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "vdec_cut_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const PAYLOAD_TYPE_E kTypes[] = {PT_H264, PT_H265, PT_JPEG, PT_MJPEG, PT_PRORES};
    const PAYLOAD_TYPE_E type = kTypes[data[0] % 5];
    const int mode = (data[0] >> 4) & 1;
    const std::vector<HI_U8> bytes(data + 1, data + size);  // exactly sized: overreads are caught
    const int avail = static_cast<int>(bytes.size());
    VDEC_UNIT_CUT_S fast;
    VDEC_CutUnit(type, mode, bytes.data(), avail, &fast);
    const VDEC_UNIT_CUT_S slow = vdec_test::reference_cut(type, mode, bytes.data(), avail);
    if (!vdec_test::same_cut(fast, slow)) abort();
    if (fast.s32Len > avail || fast.s32StartOffset > fast.s32Len) abort();
    return 0;
}
