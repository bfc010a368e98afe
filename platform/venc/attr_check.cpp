/*
 * Decides whether a set of encoder attributes can be used, and reads the source and destination
 * frame rates out of them. check_attr goes from the general to the particular: payload type,
 * sizes, buffer, profile, rate control and last the GOP. The order matters, because the
 * rate-control mode selects which member is read and the GOP check divides by a length that must
 * already be known to be non-zero. The functions keep no state between calls.
 */
#include "venc/attr_check.h"

namespace mpi::venc {
namespace {

constexpr HI_U32 kMaxGop = 65536;
constexpr HI_U32 kMaxStatTime = 60;
constexpr HI_U32 kMaxFrameRate = 240;
constexpr HI_U32 kMinBitRate = 2;       // kbit/s
constexpr HI_U32 kMaxBitRate = 614400;  // kbit/s
constexpr HI_U32 kMaxQp = 51;
constexpr HI_U32 kMaxBFrames = 3;
// 1 GiB, that is 1,073,741,824 bytes.
constexpr HI_U32 kMaxBufSize = 1u << 30;

// The payloads coded with a GOP of several pictures; check_gop holds the others to the plain mode.
bool is_video(PAYLOAD_TYPE_E t) { return t == PT_H264 || t == PT_H265; }

// Compares with both values because a caller in C can store another number in the field.
bool valid_bool(HI_BOOL b) { return b == HI_FALSE || b == HI_TRUE; }

// The destination may not exceed the source, so rate control can drop pictures but not add them:
// 30 to 25 passes, 25 to 30 fails, and a zero on either side fails.
bool rates_ok(HI_U32 src, HI_U32 dst) { return src >= 1 && src <= kMaxFrameRate && dst >= 1 && dst <= src; }
bool gop_ok(HI_U32 gop) { return gop >= 1 && gop <= kMaxGop; }
bool stat_ok(HI_U32 t) { return t >= 1 && t <= kMaxStatTime; }
bool bitrate_ok(HI_U32 b) { return b >= kMinBitRate && b <= kMaxBitRate; }
// The value is unsigned, so 0 is the lower end without a test of its own.
bool qp_ok(HI_U32 qp) { return qp <= kMaxQp; }

// Which rate-control modes each payload codes with.
bool mode_fits(PAYLOAD_TYPE_E t, VENC_RC_MODE_E m) {
    // Run before rc_ranges_ok, which looks at the mode alone and would accept an H.265 mode on an
    // H.264 channel.
    switch (t) {
        case PT_H264:
            return m == VENC_RC_MODE_H264CBR || m == VENC_RC_MODE_H264VBR || m == VENC_RC_MODE_H264AVBR ||
                   m == VENC_RC_MODE_H264FIXQP || m == VENC_RC_MODE_H264QPMAP;
        case PT_H265:
            return m == VENC_RC_MODE_H265CBR || m == VENC_RC_MODE_H265VBR || m == VENC_RC_MODE_H265AVBR ||
                   m == VENC_RC_MODE_H265FIXQP || m == VENC_RC_MODE_H265QPMAP;
        case PT_MJPEG: return m == VENC_RC_MODE_MJPEGCBR || m == VENC_RC_MODE_MJPEGVBR || m == VENC_RC_MODE_MJPEGFIXQP;
        case PT_JPEG:
        case PT_PRORES: return m == VENC_RC_MODE_NONE;
        default: return false;
    }
}

// Checks the numbers of the member that belongs to the mode. The H.265 CBR, VBR, AVBR and fixed-QP
// modes are read through the H.264 members, so a new limit for one codec there would bind both.
bool rc_ranges_ok(const VENC_RC_ATTR_S& rc) {
    switch (rc.enRcMode) {
        case VENC_RC_MODE_H264CBR:
        case VENC_RC_MODE_H265CBR: {
            const VENC_H264_CBR_S& c = rc.stH264Cbr;
            return gop_ok(c.u32Gop) && stat_ok(c.u32StatTime) && rates_ok(c.u32SrcFrameRate, c.fr32DstFrameRate) &&
                   bitrate_ok(c.u32BitRate);
        }
        case VENC_RC_MODE_H264VBR:
        case VENC_RC_MODE_H264AVBR:
        case VENC_RC_MODE_H265VBR:
        case VENC_RC_MODE_H265AVBR: {
            const VENC_H264_VBR_S& v = rc.stH264Vbr;
            // The variable modes are limited by their maximum bit rate, the only rate tested here.
            return gop_ok(v.u32Gop) && stat_ok(v.u32StatTime) && rates_ok(v.u32SrcFrameRate, v.fr32DstFrameRate) &&
                   bitrate_ok(v.u32MaxBitRate);
        }
        case VENC_RC_MODE_H264FIXQP:
        case VENC_RC_MODE_H265FIXQP: {
            const VENC_H264_FIXQP_S& f = rc.stH264FixQp;
            // With fixed QPs there is no bit rate or statistics time to test; the I, P and B
            // values are tested instead.
            return gop_ok(f.u32Gop) && rates_ok(f.u32SrcFrameRate, f.fr32DstFrameRate) && qp_ok(f.u32IQp) &&
                   qp_ok(f.u32PQp) && qp_ok(f.u32BQp);
        }
        case VENC_RC_MODE_H264QPMAP: {
            const VENC_H264_QPMAP_S& q = rc.stH264QpMap;
            return gop_ok(q.u32Gop) && stat_ok(q.u32StatTime) && rates_ok(q.u32SrcFrameRate, q.fr32DstFrameRate);
        }
        // Kept apart from the H.264 case because this member also carries the map mode, tested at
        // both ends of its enumeration.
        case VENC_RC_MODE_H265QPMAP: {
            const VENC_H265_QPMAP_S& q = rc.stH265QpMap;
            return gop_ok(q.u32Gop) && stat_ok(q.u32StatTime) && rates_ok(q.u32SrcFrameRate, q.fr32DstFrameRate) &&
                   q.enQpMapMode >= 0 && q.enQpMapMode < VENC_RC_QPMAP_MODE_BUTT;
        }
        case VENC_RC_MODE_MJPEGCBR: {
            const VENC_MJPEG_CBR_S& c = rc.stMjpegCbr;
            // The MJPEG modes have no GOP test, as gop_length is not asked about them either.
            return stat_ok(c.u32StatTime) && rates_ok(c.u32SrcFrameRate, c.fr32DstFrameRate) &&
                   bitrate_ok(c.u32BitRate);
        }
        case VENC_RC_MODE_MJPEGVBR: {
            const VENC_MJPEG_VBR_S& v = rc.stMjpegVbr;
            return stat_ok(v.u32StatTime) && rates_ok(v.u32SrcFrameRate, v.fr32DstFrameRate) &&
                   bitrate_ok(v.u32MaxBitRate);
        }
        case VENC_RC_MODE_MJPEGFIXQP: {
            const VENC_MJPEG_FIXQP_S& f = rc.stMjpegFixQp;
            return rates_ok(f.u32SrcFrameRate, f.fr32DstFrameRate) && f.u32Qfactor >= 1 && f.u32Qfactor <= 99;
        }
        default: return true;  // no rate control
    }
}

// Mirrors the member choice of rc_ranges_ok. The default stands for the four VBR and AVBR modes;
// check_gop returns before calling this for payloads that are not H.264 or H.265.
HI_U32 gop_length(const VENC_RC_ATTR_S& rc) {
    switch (rc.enRcMode) {
        case VENC_RC_MODE_H264CBR:
        case VENC_RC_MODE_H265CBR: return rc.stH264Cbr.u32Gop;
        case VENC_RC_MODE_H264FIXQP:
        case VENC_RC_MODE_H265FIXQP: return rc.stH264FixQp.u32Gop;
        case VENC_RC_MODE_H264QPMAP: return rc.stH264QpMap.u32Gop;
        case VENC_RC_MODE_H265QPMAP: return rc.stH265QpMap.u32Gop;
        default: return rc.stH264Vbr.u32Gop;
    }
}

bool qp_delta_ok(HI_S32 d) { return d >= -10 && d <= 30; }

// 0, or the code for a GOP the payload, profile or rate control cannot code.
HI_S32 check_gop(const VENC_CHN_ATTR_S& a) {
    const VENC_GOP_ATTR_S& g = a.stGopAttr;
    const PAYLOAD_TYPE_E type = a.stVencAttr.enType;
    // Must come before gop_length, whose default would otherwise read a VBR member these payloads
    // do not fill.
    if (!is_video(type)) return g.enGopMode == VENC_GOPMODE_NORMALP ? HI_SUCCESS : HI_ERR_VENC_NOT_SUPPORT;
    const HI_U32 gop = gop_length(a.stRcAttr);
    switch (g.enGopMode) {
        case VENC_GOPMODE_NORMALP: return qp_delta_ok(g.stNormalP.s32IPQpDelta) ? HI_SUCCESS : HI_ERR_VENC_ILLEGAL_PARAM;
        case VENC_GOPMODE_DUALP: {
            const VENC_GOP_DUALP_S& d = g.stDualP;
            // The interval must lie strictly inside the GOP: with a GOP of 30, 2 to 29 pass while
            // 1 and 30 fail. A GOP of 1 or 2 leaves no valid interval.
            const bool ok = d.u32SPInterval >= 2 && d.u32SPInterval < gop && qp_delta_ok(d.s32SPQpDelta) &&
                            qp_delta_ok(d.s32IPQpDelta);
            return ok ? HI_SUCCESS : HI_ERR_VENC_ILLEGAL_PARAM;
        }
        case VENC_GOPMODE_ADVSMARTP:
            // Virtual I pictures are H.265's, and they decide the QP themselves.
            if (type == PT_H264) return HI_ERR_VENC_NOT_SUPPORT;
            if (a.stRcAttr.enRcMode == VENC_RC_MODE_H265QPMAP) return HI_ERR_VENC_NOT_SUPPORT;
            // Past the two refusals, this mode obeys the same limits as smart P and is read from
            // the same member.
            [[fallthrough]];
        case VENC_GOPMODE_SMARTP: {
            const VENC_GOP_SMARTP_S& s = g.stSmartP;
            // The background interval is a whole number of GOPs: with a GOP of 30, 30 and 60 pass,
            // 45 leaves a remainder and 15 is too short. The remainder is defined because
            // rc_ranges_ok has already refused a GOP of 0.
            const bool ok = s.u32BgInterval >= gop && s.u32BgInterval % gop == 0 && qp_delta_ok(s.s32BgQpDelta) &&
                            qp_delta_ok(s.s32ViQpDelta);
            return ok ? HI_SUCCESS : HI_ERR_VENC_ILLEGAL_PARAM;
        }
        case VENC_GOPMODE_BIPREDB: {
            // The H.264 baseline profile has no B slices.
            if (type == PT_H264 && a.stVencAttr.u32Profile == VENC_H264_PROFILE_BASELINE) return HI_ERR_VENC_NOT_SUPPORT;
            const VENC_GOP_BIPREDB_S& b = g.stBipredB;
            const bool ok = b.u32BFrmNum >= 1 && b.u32BFrmNum <= kMaxBFrames && qp_delta_ok(b.s32BQpDelta) &&
                            qp_delta_ok(b.s32IPQpDelta);
            return ok ? HI_SUCCESS : HI_ERR_VENC_ILLEGAL_PARAM;
        }
        default: return HI_ERR_VENC_ILLEGAL_PARAM;
    }
}

// H.264 takes any profile number up to High, H.265 only Main, and the JPEG payloads only 0.
bool profile_ok(PAYLOAD_TYPE_E t, HI_U32 profile) {
    switch (t) {
        case PT_H264: return profile <= VENC_H264_PROFILE_HIGH;
        case PT_H265: return profile == VENC_H265_PROFILE_MAIN;
        case PT_PRORES: return profile <= 3;  // proxy, LT, standard, HQ
        default: return profile == 0;
    }
}

bool size_ok(HI_U32 w, HI_U32 h) {
    // Both sides must be even as well as in range, so a width of 1919 fails whatever the limits.
    return w >= VENC_MIN_PIC_WIDTH && w <= VENC_MAX_PIC_WIDTH && h >= VENC_MIN_PIC_HEIGHT &&
           h <= VENC_MAX_PIC_HEIGHT && w % 2 == 0 && h % 2 == 0;
}

}  // namespace

// Returns at the first failure. An unknown payload or a mode that does not go with it is "not
// supported"; a number out of range is "illegal parameter".
HI_S32 check_attr(const VENC_CHN_ATTR_S& a) {
    const VENC_ATTR_S& v = a.stVencAttr;
    switch (v.enType) {
        case PT_H264:
        case PT_H265:
        case PT_JPEG:
        case PT_MJPEG:
        case PT_PRORES: break;
        default: return HI_ERR_VENC_NOT_SUPPORT;
    }
    // The largest size and the current size are each checked alone, then the current one must fit
    // inside the largest.
    if (!size_ok(v.u32MaxPicWidth, v.u32MaxPicHeight) || !size_ok(v.u32PicWidth, v.u32PicHeight) ||
        v.u32PicWidth > v.u32MaxPicWidth || v.u32PicHeight > v.u32MaxPicHeight) {
        return HI_ERR_VENC_ILLEGAL_PARAM;
    }
    // The buffer holds at least one picture of the largest size uncoded.
    const uint64_t min_buf = uint64_t(v.u32MaxPicWidth) * v.u32MaxPicHeight;
    // The minimum is one byte per pixel, 2,073,600 bytes for 1920x1080. It is computed in 64 bits,
    // so large sizes cannot wrap around and slip under the limit.
    if (v.u32BufSize < min_buf || v.u32BufSize > kMaxBufSize) return HI_ERR_VENC_ILLEGAL_PARAM;
    if (!valid_bool(v.bByFrame) || !profile_ok(v.enType, v.u32Profile)) return HI_ERR_VENC_ILLEGAL_PARAM;
    if (v.enType == PT_JPEG && !valid_bool(v.stAttrJpege.bSupportDCF)) return HI_ERR_VENC_ILLEGAL_PARAM;
    if (v.enType == PT_PRORES) {
        const VENC_ATTR_PRORES_S& p = v.stAttrProres;
        if (p.enFrameRateCode < 0 || p.enFrameRateCode >= PRORES_FR_BUTT || p.enAspectRatio < 0 ||
            p.enAspectRatio >= PRORES_ASPECT_RATIO_BUTT) {
            return HI_ERR_VENC_ILLEGAL_PARAM;
        }
    }
    if (!mode_fits(v.enType, a.stRcAttr.enRcMode)) return HI_ERR_VENC_NOT_SUPPORT;
    if (!rc_ranges_ok(a.stRcAttr)) return HI_ERR_VENC_ILLEGAL_PARAM;
    // Last, since it relies on the mode and the GOP length having passed.
    return check_gop(a);
}

// Picks members by mode as rc_ranges_ok does, so a mode added there needs a case here too. Without
// one it would fall to the default and report 0/0, the answer for payloads without rate control.
RateCtrl rate_ctrl(const VENC_RC_ATTR_S& rc) {
    switch (rc.enRcMode) {
        case VENC_RC_MODE_H264CBR:
        case VENC_RC_MODE_H265CBR: return {rc.stH264Cbr.u32SrcFrameRate, rc.stH264Cbr.fr32DstFrameRate};
        case VENC_RC_MODE_H264VBR:
        case VENC_RC_MODE_H264AVBR:
        case VENC_RC_MODE_H265VBR:
        case VENC_RC_MODE_H265AVBR: return {rc.stH264Vbr.u32SrcFrameRate, rc.stH264Vbr.fr32DstFrameRate};
        case VENC_RC_MODE_H264FIXQP:
        case VENC_RC_MODE_H265FIXQP: return {rc.stH264FixQp.u32SrcFrameRate, rc.stH264FixQp.fr32DstFrameRate};
        case VENC_RC_MODE_H264QPMAP: return {rc.stH264QpMap.u32SrcFrameRate, rc.stH264QpMap.fr32DstFrameRate};
        case VENC_RC_MODE_H265QPMAP: return {rc.stH265QpMap.u32SrcFrameRate, rc.stH265QpMap.fr32DstFrameRate};
        case VENC_RC_MODE_MJPEGCBR: return {rc.stMjpegCbr.u32SrcFrameRate, rc.stMjpegCbr.fr32DstFrameRate};
        case VENC_RC_MODE_MJPEGVBR: return {rc.stMjpegVbr.u32SrcFrameRate, rc.stMjpegVbr.fr32DstFrameRate};
        case VENC_RC_MODE_MJPEGFIXQP: return {rc.stMjpegFixQp.u32SrcFrameRate, rc.stMjpegFixQp.fr32DstFrameRate};
        default: return {};
    }
}

}  // namespace mpi::venc
