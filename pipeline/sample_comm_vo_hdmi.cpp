// The HDMI transmitter of the output: timing to HDMI format, start and stop.
#include "sample_comm_vo.h"

namespace {

// Maps an output timing to an HDMI video format and runs HDMI transmitter 0 with it. A start looks
// the timing up in a table, initialises and opens the transmitter, reads its attributes,
// overwrites the chosen ones, writes them back and only then starts the signal. Stopping walks the
// same stages backwards. No state is kept here, so the platform alone knows how far a start got,
// and a caller whose start failed uses the stop to release what was opened.
struct SyncFormat {
    VO_INTF_SYNC_E sync;
    HI_HDMI_VIDEO_FMT_E format;
};

// Each timing has one row, so the order of the rows does not affect the result. A timing without a
// row is not an error: it ends up as 1080P_60.
constexpr SyncFormat kFormats[] = {
    {VO_OUTPUT_PAL, HI_HDMI_VIDEO_FMT_PAL},
    {VO_OUTPUT_NTSC, HI_HDMI_VIDEO_FMT_NTSC},
    {VO_OUTPUT_1080P24, HI_HDMI_VIDEO_FMT_1080P_24},
    {VO_OUTPUT_1080P25, HI_HDMI_VIDEO_FMT_1080P_25},
    {VO_OUTPUT_1080P30, HI_HDMI_VIDEO_FMT_1080P_30},
    {VO_OUTPUT_720P50, HI_HDMI_VIDEO_FMT_720P_50},
    {VO_OUTPUT_720P60, HI_HDMI_VIDEO_FMT_720P_60},
    {VO_OUTPUT_1080I50, HI_HDMI_VIDEO_FMT_1080i_50},
    {VO_OUTPUT_1080I60, HI_HDMI_VIDEO_FMT_1080i_60},
    {VO_OUTPUT_1080P50, HI_HDMI_VIDEO_FMT_1080P_50},
    {VO_OUTPUT_1080P60, HI_HDMI_VIDEO_FMT_1080P_60},
    {VO_OUTPUT_576P50, HI_HDMI_VIDEO_FMT_576P_50},
    {VO_OUTPUT_480P60, HI_HDMI_VIDEO_FMT_480P_60},
    {VO_OUTPUT_800x600_60, HI_HDMI_VIDEO_FMT_VESA_800X600_60},
    {VO_OUTPUT_1024x768_60, HI_HDMI_VIDEO_FMT_VESA_1024X768_60},
    {VO_OUTPUT_1280x1024_60, HI_HDMI_VIDEO_FMT_VESA_1280X1024_60},
    {VO_OUTPUT_1366x768_60, HI_HDMI_VIDEO_FMT_VESA_1366X768_60},
    {VO_OUTPUT_1440x900_60, HI_HDMI_VIDEO_FMT_VESA_1440X900_60},
    {VO_OUTPUT_1280x800_60, HI_HDMI_VIDEO_FMT_VESA_1280X800_60},
    {VO_OUTPUT_1600x1200_60, HI_HDMI_VIDEO_FMT_VESA_1600X1200_60},
    {VO_OUTPUT_1920x1200_60, HI_HDMI_VIDEO_FMT_VESA_1920X1200_60},
    {VO_OUTPUT_1920x2160_30, HI_HDMI_VIDEO_FMT_1920x2160_30},
    {VO_OUTPUT_2560x1440_30, HI_HDMI_VIDEO_FMT_2560x1440_30},
    {VO_OUTPUT_2560x1600_60, HI_HDMI_VIDEO_FMT_2560x1600_60},
    {VO_OUTPUT_3840x2160_30, HI_HDMI_VIDEO_FMT_3840X2160P_30},
    {VO_OUTPUT_3840x2160_60, HI_HDMI_VIDEO_FMT_3840X2160P_60},
};

}  // namespace

HI_VOID SAMPLE_COMM_VO_HdmiConvertSync(VO_INTF_SYNC_E enIntfSync, HI_HDMI_VIDEO_FMT_E* penVideoFmt) {
    // With no place for the result the call does nothing, and the caller is not told.
    if (penVideoFmt == NULL) return;
    *penVideoFmt = HI_HDMI_VIDEO_FMT_1080P_60;
    // The default is already stored, so the loop only replaces it on a match. VO_OUTPUT_720P50
    // gives 720P_50, while VO_OUTPUT_720x1280_60, a panel timing with no row, leaves 1080P_60.
    for (const SyncFormat& f : kFormats) {
        if (f.sync == enIntfSync) *penVideoFmt = f.format;
    }
}

HI_S32 SAMPLE_COMM_VO_HdmiStartByDyRg(VO_INTF_SYNC_E enIntfSync, DYNAMIC_RANGE_E enDyRg) {
    HI_HDMI_ATTR_S stAttr = {};
    HI_HDMI_VIDEO_FMT_E enVideoFmt = HI_HDMI_VIDEO_FMT_1080P_60;
    SAMPLE_COMM_VO_HdmiConvertSync(enIntfSync, &enVideoFmt);

    // Each step needs the one before it, and the first failure returns the platform's code with
    // the earlier steps still in effect.
    SAMPLE_CHECK_RET(HI_MPI_HDMI_Init(), "HI_MPI_HDMI_Init");
    SAMPLE_CHECK_RET(HI_MPI_HDMI_Open(HI_HDMI_ID_0), "HI_MPI_HDMI_Open");
    // The attributes are read first because the whole structure is written back later: a field not
    // assigned below keeps the transmitter's own value instead of the zero from the initialiser.
    SAMPLE_CHECK_RET(HI_MPI_HDMI_GetAttr(HI_HDMI_ID_0, &stAttr), "HI_MPI_HDMI_GetAttr");

    stAttr.bEnableHdmi = HI_TRUE;
    stAttr.bEnableVideo = HI_TRUE;
    stAttr.enVideoFmt = enVideoFmt;
    stAttr.enVidInMode = HI_HDMI_VIDEO_MODE_YCBCR444;
    // Only HDR10 goes out as 4:2:2. Every other range takes the else branch, 4:4:4 at 24 bits a
    // pixel, which is 8 bits for each of the three components.
    if (enDyRg == DYNAMIC_RANGE_HDR10) {
        stAttr.enVidOutMode = HI_HDMI_VIDEO_MODE_YCBCR422;  // deep colour as the transmitter has it
    } else {
        stAttr.enVidOutMode = HI_HDMI_VIDEO_MODE_YCBCR444;
        stAttr.enDeepColorMode = HI_HDMI_DEEP_COLOR_24BIT;
    }
    stAttr.enOutCscQuantization = HI_HDMI_QUANTIZATION_LIMITED_RANGE;
    stAttr.bxvYCCMode = HI_FALSE;
    stAttr.bEnableAudio = HI_FALSE;
    stAttr.enSoundIntf = HI_HDMI_SND_INTERFACE_I2S;
    stAttr.bIsMultiChannel = HI_FALSE;
    stAttr.enBitDepth = HI_HDMI_BIT_DEPTH_16;
    stAttr.bEnableAviInfoFrame = HI_TRUE;
    stAttr.bEnableAudInfoFrame = HI_TRUE;
    stAttr.bEnableSpdInfoFrame = HI_FALSE;
    stAttr.bEnableMpegInfoFrame = HI_FALSE;
    stAttr.bDebugFlag = HI_FALSE;
    stAttr.bHDCPEnable = HI_FALSE;
    stAttr.b3DEnable = HI_FALSE;
    stAttr.enDefaultMode = HI_HDMI_FORCE_HDMI;

    // The attributes go in before the start, so that the signal begins in the chosen format.
    SAMPLE_CHECK_RET(HI_MPI_HDMI_SetAttr(HI_HDMI_ID_0, &stAttr), "HI_MPI_HDMI_SetAttr");
    SAMPLE_CHECK_RET(HI_MPI_HDMI_Start(HI_HDMI_ID_0), "HI_MPI_HDMI_Start");
    return HI_SUCCESS;
}

// SDR8 selects the 4:4:4, 24-bit branch of the function above.
HI_S32 SAMPLE_COMM_VO_HdmiStart(VO_INTF_SYNC_E enIntfSync) {
    return SAMPLE_COMM_VO_HdmiStartByDyRg(enIntfSync, DYNAMIC_RANGE_SDR8);
}

// Notes a failing step and keeps the first code.
#define SAMPLE_HDMI_STOP_STEP(expr, label, first)        \
    do {                                                 \
        HI_S32 step_ret_ = (expr);                       \
        if (step_ret_ != HI_SUCCESS) {                   \
            SAMPLE_PRT_CALL_FAILED(label, step_ret_);    \
            if ((first) == HI_SUCCESS) (first) = step_ret_; \
        }                                                \
    } while (0)

// Every step runs even when one before it fails, so that a transmitter whose
// start failed half-way is still closed and released.
HI_S32 SAMPLE_COMM_VO_HdmiStop(HI_VOID) {
    // If the stop fails with one code and the close with another, both are printed and the code of
    // the stop is returned. Success means that all three steps succeeded.
    HI_S32 s32First = HI_SUCCESS;
    // The order is the reverse of the start: the signal ends before the device is closed, and the
    // unit is released last.
    SAMPLE_HDMI_STOP_STEP(HI_MPI_HDMI_Stop(HI_HDMI_ID_0), "HI_MPI_HDMI_Stop", s32First);
    SAMPLE_HDMI_STOP_STEP(HI_MPI_HDMI_Close(HI_HDMI_ID_0), "HI_MPI_HDMI_Close", s32First);
    SAMPLE_HDMI_STOP_STEP(HI_MPI_HDMI_DeInit(), "HI_MPI_HDMI_DeInit", s32First);
    return s32First;
}
