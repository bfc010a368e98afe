// Encoder channels: creation from the codec, size and rate-control choice,
// start, stop, the JPEG snapshot channel, and the encoder's tables.
#include "sample_comm_venc.h"

#include <string.h>

#include <string>

#include "sample_comm_venc_rc.h"
#include "sample_comm_vi.h"

namespace {

// Counted in frames, this goes to the rate control and also divides the smart-P background
// interval in SAMPLE_COMM_VENC_Creat.
constexpr HI_U32 kGopLength = 30;
constexpr HI_S32 kMemConfigChannels = 64;

struct Postfix {
    PAYLOAD_TYPE_E type;
    const char* text;
};
constexpr Postfix kPostfixes[] = {
    {PT_H264, ".h264"}, {PT_H265, ".h265"}, {PT_JPEG, ".jpg"}, {PT_MJPEG, ".mjp"}, {PT_PRORES, ".prores"},
};

// Evaluated at compile time. The length leaves out the terminator, so a suffix may have at most
// seven characters: ".prores" has exactly seven and fills the eight bytes.
constexpr bool postfixes_fit() {
    for (const Postfix& p : kPostfixes)
        if (std::char_traits<char>::length(p.text) >= VENC_POSTFIX_MAX_LEN) return false;
    return true;
}
static_assert(postfixes_fit(), "every suffix fits VENC_POSTFIX_MAX_LEN bytes with its terminator");

// The source frame rate: that of input entry 0's sensor kind.
HI_S32 source_frame_rate(HI_U32* f) {
    SAMPLE_VI_CONFIG_S config = {};
    SAMPLE_COMM_VI_GetSensorInfo(&config);
    return SAMPLE_COMM_VI_GetFrameRateBySensor(config.astViInfo[0].stSnsInfo.enSnsType, f);
}

// MJPEG counts here because its record still sets the background ratio T, although adjust_gop is
// never called for it and its GOP part stays zero.
bool uses_gop(PAYLOAD_TYPE_E t) { return t == PT_H264 || t == PT_H265 || t == PT_MJPEG; }

// The GOP part of an H.264 or H.265 channel: the caller's record with the
// combinations the encoder refuses adjusted away.
void adjust_gop(PAYLOAD_TYPE_E enType, const VENC_GOP_ATTR_S& caller, VENC_CHN_ATTR_S* attr) {
    // The changes below go to this copy, while the tests keep reading the caller's mode. An H.264
    // QPMAP channel asking for ADVSMARTP therefore meets both conditions, prints both messages and
    // ends as SMARTP.
    attr->stGopAttr = caller;
    if (caller.enGopMode == VENC_GOPMODE_ADVSMARTP && enType == PT_H264) {
        // Changing the mode alone is enough, since both smart modes keep their parameters in
        // stSmartP.
        attr->stGopAttr.enGopMode = VENC_GOPMODE_SMARTP;
        SAMPLE_PRT_IN("SAMPLE_COMM_VENC_Creat", "H.264 not support advsmartp, so change gopmode to smartp!");
    }
    // Needs u32Profile already filled in; profiles other than 0 pass through unchanged.
    if (caller.enGopMode == VENC_GOPMODE_BIPREDB && enType == PT_H264 && attr->stVencAttr.u32Profile == 0) {
        attr->stVencAttr.u32Profile = 1;
        SAMPLE_PRT_IN("SAMPLE_COMM_VENC_Creat",
                      "H.264 base profile not support BIPREDB, so change profile to main profile!");
    }
    // Reads the mode that SAMPLE_VENC_FillRcAttr left in the record, so the rate control has to be
    // filled before this function runs.
    const VENC_RC_MODE_E rc = attr->stRcAttr.enRcMode;
    if ((rc == VENC_RC_MODE_H264QPMAP || rc == VENC_RC_MODE_H265QPMAP) &&
        caller.enGopMode == VENC_GOPMODE_ADVSMARTP) {
        attr->stGopAttr.enGopMode = VENC_GOPMODE_SMARTP;
        SAMPLE_PRT_IN("SAMPLE_COMM_VENC_Creat", "advsmartp not support QPMAP, so change gopmode to smartp!");
    }
}

// Stops receiving, then destroys; the channel stays when the stop fails.
HI_S32 stop_and_destroy(const char* caller, VENC_CHN VencChn) {
    // The platform's codes appear only in the messages; callers get plain HI_FAILURE whichever of
    // the two steps failed.
    HI_S32 s32Ret = HI_MPI_VENC_StopRecvFrame(VencChn);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT_IN(caller, "HI_MPI_VENC_StopRecvPic vechn[%d] failed with %#x!", VencChn, s32Ret);
        return HI_FAILURE;
    }
    s32Ret = HI_MPI_VENC_DestroyChn(VencChn);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT_IN(caller, "HI_MPI_VENC_DestroyChn vechn[%d] failed with %#x!", VencChn, s32Ret);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

}  // namespace

HI_S32 SAMPLE_COMM_VENC_MemConfig(HI_VOID) {
    // Covers channels 0 to 63 whether or not they will be created. The first failure ends the
    // loop, and channels configured before it are not reverted.
    for (HI_S32 i = 0; i < kMemConfigChannels; ++i) {
        const MPP_CHN_S chn = {HI_ID_VENC, 0, i};
        const HI_S32 s32Ret = HI_MPI_SYS_SetMemConfig(&chn, nullptr);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_SYS_SetMemConfig with %#x!", s32Ret);
            return HI_FAILURE;
        }
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VENC_GetFilePostfix(PAYLOAD_TYPE_E enPayload, HI_CHAR* szFilePostfix) {
    for (const Postfix& p : kPostfixes) {
        if (p.type != enPayload) continue;
        // The added one copies the terminator too. For an unknown type the buffer is left
        // untouched.
        memcpy(szFilePostfix, p.text, strlen(p.text) + 1);
        return HI_SUCCESS;
    }
    SAMPLE_PRT("payload type err!");
    return HI_FAILURE;
}

HI_S32 SAMPLE_COMM_VENC_GetGopAttr(VENC_GOP_MODE_E enGopMode, VENC_GOP_ATTR_S* pstGopAttr) {
    // Each case writes only the parameters of its own mode, so other fields of the caller's record
    // keep what they held.
    switch (enGopMode) {
        case VENC_GOPMODE_NORMALP:
            pstGopAttr->stNormalP.s32IPQpDelta = 3;
            break;
        case VENC_GOPMODE_DUALP:
            pstGopAttr->stDualP.u32SPInterval = 3;
            pstGopAttr->stDualP.s32SPQpDelta = 2;
            pstGopAttr->stDualP.s32IPQpDelta = 4;
            break;
        case VENC_GOPMODE_SMARTP:
        case VENC_GOPMODE_ADVSMARTP:  // the same parameters, in the same places
            // With a GOP length of 30 this gives T = 1200 / 30 = 40 in SAMPLE_COMM_VENC_Creat.
            pstGopAttr->stSmartP.u32BgInterval = 1200;
            pstGopAttr->stSmartP.s32BgQpDelta = 7;
            pstGopAttr->stSmartP.s32ViQpDelta = 2;
            break;
        case VENC_GOPMODE_BIPREDB:
            pstGopAttr->stBipredB.u32BFrmNum = 2;
            pstGopAttr->stBipredB.s32BQpDelta = -2;
            pstGopAttr->stBipredB.s32IPQpDelta = 3;
            break;
        default:
            SAMPLE_PRT("not support the gop mode !");
            return HI_FAILURE;
    }
    // Set last, so an unsupported mode leaves the record as it was.
    pstGopAttr->enGopMode = enGopMode;
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VENC_Creat(VENC_CHN VencChn, PAYLOAD_TYPE_E enType, PIC_SIZE_E enSize, SAMPLE_RC_E enRcMode,
                              HI_U32 u32Profile, const VENC_GOP_ATTR_S* pstGopAttr) {
    SIZE_S stPicSize;
    if (SAMPLE_COMM_SYS_GetPicSize(enSize, &stPicSize) != HI_SUCCESS) {
        SAMPLE_PRT("Get picture size failed!");
        return HI_FAILURE;
    }
    HI_U32 f = 0;
    HI_S32 s32Ret = source_frame_rate(&f);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VI_GetFrameRateBySensor failed!");
        return s32Ret;
    }
    // Must precede the reads of the record below and the dereference for adjust_gop; JPEG and
    // ProRes pass with a null record.
    if (uses_gop(enType) && !pstGopAttr) {
        SAMPLE_PRT("a GOP record is needed for enType (%d)!", enType);
        return HI_FAILURE;
    }
    const HI_U32 G = kGopLength;
    // T is the background interval measured in whole GOPs, and stays 1 for the modes without a
    // background picture.
    HI_U32 T = 1;
    if (uses_gop(enType) &&
        (pstGopAttr->enGopMode == VENC_GOPMODE_SMARTP || pstGopAttr->enGopMode == VENC_GOPMODE_ADVSMARTP))
        T = pstGopAttr->stSmartP.u32BgInterval / G;

    // Zeroed because the codecs fill different parts: JPEG and ProRes set no rate control, and
    // only H.264 and H.265 set the GOP part.
    VENC_CHN_ATTR_S stVencChnAttr = {};
    VENC_ATTR_S& enc = stVencChnAttr.stVencAttr;
    enc.enType = enType;
    enc.u32MaxPicWidth = stPicSize.u32Width;
    enc.u32MaxPicHeight = stPicSize.u32Height;
    // Two bytes per pixel of the full picture: 1920 x 1080 gives 4147200 bytes.
    enc.u32BufSize = stPicSize.u32Width * stPicSize.u32Height * 2;
    enc.u32Profile = u32Profile;
    enc.bByFrame = HI_TRUE;
    enc.u32PicWidth = stPicSize.u32Width;
    enc.u32PicHeight = stPicSize.u32Height;

    switch (enType) {
        case PT_H264:
        case PT_H265:
        case PT_MJPEG:
            // Every failure up to here returns before the channel exists, so there is nothing to
            // undo.
            if (SAMPLE_VENC_FillRcAttr(__FUNCTION__, enType, enSize, enRcMode, G, T, f, &stVencChnAttr.stRcAttr) !=
                HI_SUCCESS)
                return HI_FAILURE;
            break;
        case PT_JPEG:
            enc.stAttrJpege.bSupportDCF = HI_FALSE;
            break;
        case PT_PRORES:
            memcpy(enc.stAttrProres.cIdentifier, "hisi", sizeof enc.stAttrProres.cIdentifier);
            // The decltype casts take the enum type from the field itself, so it need not be
            // named.
            enc.stAttrProres.enFrameRateCode = static_cast<decltype(enc.stAttrProres.enFrameRateCode)>(
                SAMPLE_VENC_ProresFrameRateCode(f));
            enc.stAttrProres.enAspectRatio = static_cast<decltype(enc.stAttrProres.enAspectRatio)>(3);
            break;
        default:
            SAMPLE_PRT("cann't support this enType (%d) in this version!", enType);
            return HI_ERR_VENC_NOT_SUPPORT;
    }
    // Comes after the switch because it checks the rate-control mode chosen there, and before
    // creation because it may still change the profile.
    if (enType == PT_H264 || enType == PT_H265) adjust_gop(enType, *pstGopAttr, &stVencChnAttr);

    s32Ret = HI_MPI_VENC_CreateChn(VencChn, &stVencChnAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VENC_CreateChn [%d] faild with %#x! ===", VencChn, s32Ret);
        // Passes the platform's code on, unlike the checks above that return HI_FAILURE;
        // SAMPLE_COMM_VENC_Start reduces both to HI_FAILURE.
        return s32Ret;
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VENC_Start(VENC_CHN VencChn, PAYLOAD_TYPE_E enType, PIC_SIZE_E enSize, SAMPLE_RC_E enRcMode,
                              HI_U32 u32Profile, const VENC_GOP_ATTR_S* pstGopAttr) {
    HI_S32 s32Ret = SAMPLE_COMM_VENC_Creat(VencChn, enType, enSize, enRcMode, u32Profile, pstGopAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VENC_Creat faild with%#x! ", s32Ret);
        return HI_FAILURE;
    }
    // A count of -1 means no limit, so the channel goes on receiving until it is stopped.
    const VENC_RECV_PIC_PARAM_S stRecvParam = {-1};
    s32Ret = HI_MPI_VENC_StartRecvFrame(VencChn, &stRecvParam);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VENC_StartRecvPic faild with%#x! ", s32Ret);
        return HI_FAILURE;  // the channel stays created: the caller's SAMPLE_COMM_VENC_Stop removes it
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VENC_Stop(VENC_CHN VencChn) { return stop_and_destroy(__FUNCTION__, VencChn); }

// Only creates the channel and does not start it receiving. Unlike the JPEG case of
// SAMPLE_COMM_VENC_Creat, it takes the size directly, lets the caller choose DCF and needs no
// sensor frame rate.
HI_S32 SAMPLE_COMM_VENC_SnapStart(VENC_CHN VencChn, const SIZE_S* pstSize, HI_BOOL bSupportDcf) {
    VENC_CHN_ATTR_S stVencChnAttr = {};
    VENC_ATTR_S& enc = stVencChnAttr.stVencAttr;
    enc.enType = PT_JPEG;
    enc.u32MaxPicWidth = pstSize->u32Width;
    enc.u32MaxPicHeight = pstSize->u32Height;
    enc.u32PicWidth = pstSize->u32Width;
    enc.u32PicHeight = pstSize->u32Height;
    // The same two bytes per pixel as for the other channels.
    enc.u32BufSize = pstSize->u32Width * pstSize->u32Height * 2;
    enc.u32Profile = 0;
    enc.bByFrame = HI_TRUE;
    enc.stAttrJpege.bSupportDCF = bSupportDcf;
    const HI_S32 s32Ret = HI_MPI_VENC_CreateChn(VencChn, &stVencChnAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VENC_CreateChn [%d] faild with %#x!", VencChn, s32Ret);
        return s32Ret;
    }
    return HI_SUCCESS;
}

// Uses the same stop-then-destroy order as stream channels, so a failed stop leaves the snapshot
// channel in place here too.
HI_S32 SAMPLE_COMM_VENC_SnapStop(VENC_CHN VencChn) { return stop_and_destroy(__FUNCTION__, VencChn); }
