// Rate-control tables of the encoder channels.
#include "sample_comm_venc_rc.h"

namespace {

// One bit-rate entry: base + (per30 x frame rate) / 30, in kbit/s.
struct Rate {
    HI_U32 base;
    HI_U32 per30;
};

// Bit rates of one picture size; a zero base means the size has no row of its
// own in that column and takes the "other" row.
struct RateRow {
    PIC_SIZE_E size;
    Rate h264_cbr, h265_cbr, video_vbr, mjpeg_cbr, mjpeg_vbr;
};

// Each pair is {base, per30}. PIC_1080P in H.264 CBR at 30 frames per second gives 2048 + 2048 x
// 30 / 30 = 4096 kbit/s. The {0, 0} pairs of PIC_360P are placeholders: its VBR columns fall
// through to kOtherRates, so they yield 15360 + 2048 = 17408 at 30, far above its CBR rate of
// 2048.
constexpr RateRow kRates[] = {
    {PIC_360P, {1024, 1024}, {1024, 1024}, {0, 0}, {3072, 1024}, {0, 0}},
    {PIC_720P, {2048, 1024}, {2048, 1024}, {2048, 1024}, {5120, 1024}, {5120, 1024}},
    {PIC_1080P, {2048, 2048}, {2048, 2048}, {2048, 2048}, {8192, 2048}, {8192, 2048}},
    {PIC_2592x1944, {3072, 3072}, {3072, 3072}, {3072, 3072}, {20480, 3072}, {20480, 3072}},
    {PIC_3840x2160, {5120, 5120}, {5120, 5120}, {5120, 5120}, {25600, 5120}, {25600, 5120}},
    {PIC_4000x3000, {12288, 5120}, {10240, 5120}, {10240, 5120}, {30720, 5120}, {30720, 5120}},
    {PIC_7680x4320, {10240, 5120}, {20480, 5120}, {20480, 5120}, {40960, 5120}, {40960, 5120}},
};
// The fallback for sizes that kRates does not list. Every base here must stay non-zero, because
// bit_rate has nothing further to fall back on.
constexpr RateRow kOtherRates = {PIC_BUTT, {15360, 2048}, {15360, 2048}, {15360, 2048}, {20480, 2048}, {20480, 2048}};

enum class Column { H264Cbr, H265Cbr, VideoVbr, MjpegCbr, MjpegVbr };

// Returns a reference into `row`, so the row must outlive the result; both tables are constants
// that last for the whole program.
const Rate& column_of(const RateRow& row, Column c) {
    switch (c) {
        case Column::H264Cbr: return row.h264_cbr;
        case Column::H265Cbr: return row.h265_cbr;
        case Column::VideoVbr: return row.video_vbr;
        case Column::MjpegCbr: return row.mjpeg_cbr;
        // MjpegVbr is served by the default, which leaves no path without a return. A new Column
        // value would silently land here until it gets a case.
        default: return row.mjpeg_vbr;
    }
}

// Starts from the fallback row and replaces it when a row matches the size and has a non-zero base
// in this column. Sizes are unique in kRates, so the row order does not matter.
HI_U32 bit_rate(PIC_SIZE_E size, Column c, HI_U32 f) {
    const Rate* r = &column_of(kOtherRates, c);
    for (const RateRow& row : kRates)
        if (row.size == size && column_of(row, c).base != 0) r = &column_of(row, c);
    // Multiplying before dividing keeps the precision: for PIC_1080P H.264 CBR at 25, 2048 x 25 /
    // 30 is 1706 and the result 3754, while dividing first would give 68 x 25 = 1700. The fraction
    // is dropped.
    return r->base + (r->per30 * f) / 30;
}

// The platform's mode for H.264 or H.265; BUTT for a mode outside the table.
VENC_RC_MODE_E video_mode(bool h265, SAMPLE_RC_E m) {
    switch (m) {
        case SAMPLE_RC_CBR: return h265 ? VENC_RC_MODE_H265CBR : VENC_RC_MODE_H264CBR;
        case SAMPLE_RC_VBR: return h265 ? VENC_RC_MODE_H265VBR : VENC_RC_MODE_H264VBR;
        case SAMPLE_RC_AVBR: return h265 ? VENC_RC_MODE_H265AVBR : VENC_RC_MODE_H264AVBR;
        case SAMPLE_RC_QPMAP: return h265 ? VENC_RC_MODE_H265QPMAP : VENC_RC_MODE_H264QPMAP;
        case SAMPLE_RC_FIXQP: return h265 ? VENC_RC_MODE_H265FIXQP : VENC_RC_MODE_H264FIXQP;
        default: return VENC_RC_MODE_BUTT;
    }
}

// H.264 and H.265 share the layout of their CBR, VBR, AVBR and fixed-QP records.
HI_S32 fill_video(const char* caller, bool h265, PIC_SIZE_E size, SAMPLE_RC_E m, HI_U32 G, HI_U32 T, HI_U32 f,
                  VENC_RC_ATTR_S* rc) {
    rc->enRcMode = video_mode(h265, m);
    switch (m) {
        case SAMPLE_RC_CBR: {
            VENC_H264_CBR_S& r = h265 ? rc->stH265Cbr : rc->stH264Cbr;
            // The record is filled by position, so the order must follow the platform's
            // declaration. The one frame rate goes in twice.
            r = {G, T, f, f, bit_rate(size, h265 ? Column::H265Cbr : Column::H264Cbr, f)};
            return HI_SUCCESS;
        }
        case SAMPLE_RC_VBR:
        case SAMPLE_RC_AVBR: {
            VENC_H264_VBR_S& r = m == SAMPLE_RC_VBR ? (h265 ? rc->stH265Vbr : rc->stH264Vbr)
                                                    : (h265 ? rc->stH265AVbr : rc->stH264AVbr);
            // VBR and AVBR of both codecs draw on the same VideoVbr column, so a change there
            // moves all four modes.
            r = {G, T, f, f, bit_rate(size, Column::VideoVbr, f)};
            return HI_SUCCESS;
        }
        case SAMPLE_RC_FIXQP: {
            VENC_H264_FIXQP_S& r = h265 ? rc->stH265FixQp : rc->stH264FixQp;
            // Only the frame rate comes from the caller; G and T are not used in this mode.
            r = {30, f, f, 25, 30, 32};
            return HI_SUCCESS;
        }
        case SAMPLE_RC_QPMAP:
            // The two QP-map records differ, the H.265 one having a further member that is zeroed
            // here, so they cannot be filled through one shared reference as above.
            if (h265)
                rc->stH265QpMap = {G, T, f, f, {}};
            else
                rc->stH264QpMap = {G, T, f, f};
            return HI_SUCCESS;
        default:
            rc->enRcMode = VENC_RC_MODE_BUTT;
            SAMPLE_PRT_IN(caller, "%s,%d,enRcMode(%d) not support", caller, __LINE__, m);
            return HI_FAILURE;
    }
}

HI_S32 fill_mjpeg(const char* caller, PIC_SIZE_E size, SAMPLE_RC_E m, HI_U32 T, HI_U32 f, VENC_RC_ATTR_S* rc) {
    // Replacing the mode before the switch lets an AVBR request succeed as VBR, with VBR's bit
    // rate and a message, instead of failing.
    if (m == SAMPLE_RC_AVBR) {
        SAMPLE_PRT_IN(caller, "Mjpege not support AVBR, so change rcmode to VBR!");
        m = SAMPLE_RC_VBR;
    }
    switch (m) {
        case SAMPLE_RC_CBR:
            rc->enRcMode = VENC_RC_MODE_MJPEGCBR;
            rc->stMjpegCbr = {T, f, f, bit_rate(size, Column::MjpegCbr, f)};
            return HI_SUCCESS;
        case SAMPLE_RC_VBR:
            rc->enRcMode = VENC_RC_MODE_MJPEGVBR;
            rc->stMjpegVbr = {T, f, 5, bit_rate(size, Column::MjpegVbr, f)};
            return HI_SUCCESS;
        case SAMPLE_RC_FIXQP:
            rc->enRcMode = VENC_RC_MODE_MJPEGFIXQP;
            rc->stMjpegFixQp = {f, f, 95};
            return HI_SUCCESS;
        // SAMPLE_RC_QPMAP ends here too. Unlike fill_video, this path leaves enRcMode as the
        // caller had it, so the return value is what must be checked.
        default:
            SAMPLE_PRT_IN(caller, "cann't support other mode(%d) in this version!", m);
            return HI_FAILURE;
    }
}

}  // namespace

HI_S32 SAMPLE_VENC_FillRcAttr(const char* caller, PAYLOAD_TYPE_E enType, PIC_SIZE_E enSize, SAMPLE_RC_E enRcMode,
                              HI_U32 u32Gop, HI_U32 u32StatTime, HI_U32 u32FrameRate, VENC_RC_ATTR_S* pstRc) {
    // MJPEG takes no GOP length, so u32Gop is dropped on this path. Below, a type other than
    // PT_H265 is filled as H.264.
    if (enType == PT_MJPEG) return fill_mjpeg(caller, enSize, enRcMode, u32StatTime, u32FrameRate, pstRc);
    return fill_video(caller, enType == PT_H265, enSize, enRcMode, u32Gop, u32StatTime, u32FrameRate, pstRc);
}

HI_U32 SAMPLE_VENC_ProresFrameRateCode(HI_U32 u32FrameRate) {
    if (u32FrameRate == 120) return 11;
    if (u32FrameRate == 60) return 8;
    return 5;
}
