// What each input kind is: its device, pipe and channel attributes, picture
// size, frame rate and combo devices, and the default input entries.
#include "sample_comm_vi.h"
#include "sample_comm_vi_entries.h"

namespace {

// A device table: the BT.1120 one, or a raw sensor's with its interface,
// first component mask, size and data rate.
constexpr VI_DEV_ATTR_S sensor_dev(VI_INTF_MODE_E intf, HI_U32 mask0, HI_U32 w, HI_U32 h, DATA_RATE_E rate) {
    // Braces fill VI_DEV_ATTR_S by position, so the order here must follow the struct's fields.
    // Only the interface, first mask, size, WDR line figure and data rate vary between sensors;
    // the 1280x720 timing block and the 1920x1080 inner size stay the same even for a 4000x3000
    // sensor. h is used twice: sensor_dev with 4000, 3000 gives the size {4000, 3000} and the WDR
    // pair {WDR_MODE_NONE, 3000}. The second mask is zero because raw data uses one component.
    return {intf,
            VI_WORK_MODE_1Multiplex,
            {mask0, 0x0},
            VI_SCAN_PROGRESSIVE,
            {-1, -1, -1, -1},
            VI_DATA_SEQ_YUYV,
            {VI_VSYNC_PULSE, VI_VSYNC_NEG_LOW, VI_HSYNC_VALID_SINGNAL, VI_HSYNC_NEG_HIGH, VI_VSYNC_VALID_SINGAL,
             VI_VSYNC_VALID_NEG_HIGH, {0, 1280, 0, 0, 720, 0, 0, 0, 0}},
            VI_DATA_TYPE_RGB,
            HI_FALSE,
            {w, h},
            {{{1920, 1080}}, {VI_REPHASE_MODE_NONE, VI_REPHASE_MODE_NONE}},
            {WDR_MODE_NONE, h},
            rate};
}

// Written out instead of going through sensor_dev because it carries YUV data on two components:
// one mask takes the top byte, the other the byte below it, 8 bits each. Its timing block is
// 1920x1080 and its sequence is UVUV.
constexpr VI_DEV_ATTR_S DEV_ATTR_BT1120_BASE = {
    VI_MODE_BT1120_STANDARD,
    VI_WORK_MODE_1Multiplex,
    {0xFF000000, 0x00FF0000},
    VI_SCAN_PROGRESSIVE,
    {-1, -1, -1, -1},
    VI_DATA_SEQ_UVUV,
    {VI_VSYNC_PULSE, VI_VSYNC_NEG_LOW, VI_HSYNC_VALID_SINGNAL, VI_HSYNC_NEG_HIGH, VI_VSYNC_VALID_SINGAL,
     VI_VSYNC_VALID_NEG_HIGH, {0, 1920, 0, 0, 1080, 0, 0, 0, 0}},
    VI_DATA_TYPE_YUV,
    HI_FALSE,
    {1920, 1080},
    {{{1920, 1080}}, {VI_REPHASE_MODE_NONE, VI_REPHASE_MODE_NONE}},
    {WDR_MODE_NONE, 1920},
    DATA_RATE_X1};

// Each mask keeps the high bits of a 32-bit word: 0xFFF00000 has the top 12 set, 0xFFC00000 the
// top 10. The second also serves the IMX290 3-to-1 WDR kind, through the patch in
// SAMPLE_COMM_VI_GetDevAttrBySns.
constexpr HI_U32 kMask12 = 0xFFF00000, kMaskImx334 = 0xFFC00000;
constexpr VI_DEV_ATTR_S DEV_ATTR_IMX477_12M_BASE = sensor_dev(VI_MODE_MIPI, kMask12, 4000, 3000, DATA_RATE_X1);
constexpr VI_DEV_ATTR_S DEV_ATTR_IMX477_9M_BASE = sensor_dev(VI_MODE_MIPI, kMask12, 3000, 3000, DATA_RATE_X1);
constexpr VI_DEV_ATTR_S DEV_ATTR_IMX477_8M_BASE = sensor_dev(VI_MODE_MIPI, kMask12, 3840, 2160, DATA_RATE_X1);
constexpr VI_DEV_ATTR_S DEV_ATTR_IMX290_2M_BASE = sensor_dev(VI_MODE_MIPI, kMask12, 1920, 1080, DATA_RATE_X1);
constexpr VI_DEV_ATTR_S DEV_ATTR_IMX334_8M_BASE = sensor_dev(VI_MODE_MIPI, kMaskImx334, 3840, 2160, DATA_RATE_X1);
// Holds the same values as the plain IMX334 table. One row of kKinds points here, so a setting for
// that row alone can change without touching the linear ones.
constexpr VI_DEV_ATTR_S DEV_ATTR_IMX334_8M_WDR2TO1_BASE =
    sensor_dev(VI_MODE_MIPI, kMaskImx334, 3840, 2160, DATA_RATE_X1);
// The SLVS tables differ from the MIPI ones in the interface and in the doubled data rate, X2 in
// place of X1.
constexpr VI_DEV_ATTR_S DEV_ATTR_IMX277_SLVS_8M_BASE = sensor_dev(VI_MODE_SLVS, kMask12, 3840, 2160, DATA_RATE_X2);
constexpr VI_DEV_ATTR_S DEV_ATTR_IMX277_SLVS_12M_BASE = sensor_dev(VI_MODE_SLVS, kMask12, 4000, 3000, DATA_RATE_X2);
constexpr VI_DEV_ATTR_S DEV_ATTR_IMX277_SLVS_2M_BASE = sensor_dev(VI_MODE_SLVS, kMask12, 1920, 1080, DATA_RATE_X2);

// A raw sensor's pipe table: 12-bit, or 10-bit for the RAW10 tables.
constexpr VI_PIPE_ATTR_S sensor_pipe(HI_U32 w, HI_U32 h, bool raw10) {
    // raw10 has to move two fields together, the Bayer pixel format and the bit width; setting one
    // without the other would describe a pixel layout that contradicts itself. The nested block,
    // the noise-reduction reference, stays 4:2:0 at 10 bits for either depth.
    return {VI_PIPE_BYPASS_NONE,
            HI_FALSE,
            HI_FALSE,
            w,
            h,
            raw10 ? PIXEL_FORMAT_RGB_BAYER_10BPP : PIXEL_FORMAT_RGB_BAYER_12BPP,
            COMPRESS_MODE_LINE,
            raw10 ? DATA_BITWIDTH_10 : DATA_BITWIDTH_12,
            HI_TRUE,
            {PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_10, VI_NR_REF_FROM_RFR, COMPRESS_MODE_NONE},
            HI_FALSE,
            {-1, -1},
            HI_FALSE};
}

// The input is already YUV, so the pipe takes 8-bit 4:2:2 without compression, and its third and
// ninth fields are the reverse of what sensor_pipe sets.
constexpr VI_PIPE_ATTR_S PIPE_ATTR_BT1120_1920_1080_420_3DNR_RFR = {
    VI_PIPE_BYPASS_NONE,
    HI_FALSE,
    HI_TRUE,
    1920,
    1080,
    PIXEL_FORMAT_YVU_SEMIPLANAR_422,
    COMPRESS_MODE_NONE,
    DATA_BITWIDTH_8,
    HI_FALSE,
    {PIXEL_FORMAT_YVU_SEMIPLANAR_422, DATA_BITWIDTH_8, VI_NR_REF_FROM_RFR, COMPRESS_MODE_NONE},
    HI_FALSE,
    {-1, -1},
    HI_FALSE};
constexpr VI_PIPE_ATTR_S PIPE_ATTR_4000x3000_RAW12_420_3DNR_RFR = sensor_pipe(4000, 3000, false);
constexpr VI_PIPE_ATTR_S PIPE_ATTR_3000x3000_RAW10_420_3DNR_RFR = sensor_pipe(3000, 3000, true);
constexpr VI_PIPE_ATTR_S PIPE_ATTR_3840x2160_RAW10_420_3DNR_RFR = sensor_pipe(3840, 2160, true);
constexpr VI_PIPE_ATTR_S PIPE_ATTR_3840x2160_RAW12_420_3DNR_RFR = sensor_pipe(3840, 2160, false);
constexpr VI_PIPE_ATTR_S PIPE_ATTR_1920x1080_RAW12_420_3DNR_RFR = sensor_pipe(1920, 1080, false);

constexpr VI_CHN_ATTR_S chn(HI_U32 w, HI_U32 h, HI_U32 depth) {
    // Every channel puts out uncompressed 4:2:0 SDR frames; only size and depth vary. Depth is 1
    // for the BT.1120 channel and 0 for the sensor channels.
    return {{w, h},   PIXEL_FORMAT_YVU_SEMIPLANAR_420, DYNAMIC_RANGE_SDR8, VIDEO_FORMAT_LINEAR, COMPRESS_MODE_NONE,
            HI_FALSE, HI_FALSE,                        depth,              {-1, -1}};
}

constexpr VI_CHN_ATTR_S CHN_ATTR_BT112_1920x1080LINEAR = chn(1920, 1080, 1);
constexpr VI_CHN_ATTR_S CHN_ATTR_4000x3000_420_SDR8_LINEAR = chn(4000, 3000, 0);
constexpr VI_CHN_ATTR_S CHN_ATTR_3000x3000_420_SDR8_LINEAR = chn(3000, 3000, 0);
constexpr VI_CHN_ATTR_S CHN_ATTR_3840x2160_420_SDR8_LINEAR = chn(3840, 2160, 0);
constexpr VI_CHN_ATTR_S CHN_ATTR_1920x1080_420_SDR8_LINEAR = chn(1920, 1080, 0);

// Sensor slot n maps to combo device 2n, so slot 3 gives 6.
constexpr combo_dev_t kCombo0246[4] = {0, 2, 4, 6};
// Only slots 0 and 1 have distinct devices here; slots 2 and 3 repeat device 0.
constexpr combo_dev_t kComboSlvs[4] = {0, 2, 0, 0};
// The answer is 2 whatever the slot.
constexpr combo_dev_t kComboBt1120[4] = {2, 2, 2, 2};
constexpr combo_dev_t kComboNone[4] = {0, 0, 0, 0};

// One row of kKinds. The pointers refer to the constant tables above, which several rows share, so
// editing a table changes each kind that points to it. The getters copy or read from a row and
// never hand out the pointers.
struct Kind {
    const VI_DEV_ATTR_S* dev;
    const VI_PIPE_ATTR_S* pipe;
    const VI_CHN_ATTR_S* chn;
    PIC_SIZE_E size;
    HI_U32 fps;
    const combo_dev_t* combo;  // per sensor slot 0-3
};

// Indexed by kind; the last row is kind 16, no input, which every unknown kind takes.
constexpr Kind kKinds[SAMPLE_SNS_TYPE_BUTT + 1] = {
    {&DEV_ATTR_IMX477_12M_BASE, &PIPE_ATTR_4000x3000_RAW12_420_3DNR_RFR, &CHN_ATTR_4000x3000_420_SDR8_LINEAR,
     PIC_4000x3000, 30, kCombo0246},
    {&DEV_ATTR_IMX477_9M_BASE, &PIPE_ATTR_3000x3000_RAW10_420_3DNR_RFR, &CHN_ATTR_3000x3000_420_SDR8_LINEAR,
     PIC_3000x3000, 50, kCombo0246},
    {&DEV_ATTR_IMX477_9M_BASE, &PIPE_ATTR_3000x3000_RAW10_420_3DNR_RFR, &CHN_ATTR_3000x3000_420_SDR8_LINEAR,
     PIC_3000x3000, 60, kCombo0246},
    {&DEV_ATTR_IMX477_8M_BASE, &PIPE_ATTR_3840x2160_RAW10_420_3DNR_RFR, &CHN_ATTR_3840x2160_420_SDR8_LINEAR,
     PIC_3840x2160, 60, kCombo0246},
    {&DEV_ATTR_IMX477_8M_BASE, &PIPE_ATTR_3840x2160_RAW12_420_3DNR_RFR, &CHN_ATTR_3840x2160_420_SDR8_LINEAR,
     PIC_3840x2160, 30, kCombo0246},
    {&DEV_ATTR_IMX290_2M_BASE, &PIPE_ATTR_1920x1080_RAW12_420_3DNR_RFR, &CHN_ATTR_1920x1080_420_SDR8_LINEAR,
     PIC_1080P, 30, kCombo0246},
    {&DEV_ATTR_IMX290_2M_BASE, &PIPE_ATTR_1920x1080_RAW12_420_3DNR_RFR, &CHN_ATTR_1920x1080_420_SDR8_LINEAR,
     PIC_1080P, 30, kCombo0246},
    {&DEV_ATTR_IMX334_8M_BASE, &PIPE_ATTR_3840x2160_RAW12_420_3DNR_RFR, &CHN_ATTR_3840x2160_420_SDR8_LINEAR,
     PIC_3840x2160, 30, kCombo0246},
    {&DEV_ATTR_IMX334_8M_BASE, &PIPE_ATTR_3840x2160_RAW12_420_3DNR_RFR, &CHN_ATTR_3840x2160_420_SDR8_LINEAR,
     PIC_3840x2160, 30, kCombo0246},
    {&DEV_ATTR_IMX334_8M_WDR2TO1_BASE, &PIPE_ATTR_3840x2160_RAW12_420_3DNR_RFR, &CHN_ATTR_3840x2160_420_SDR8_LINEAR,
     PIC_3840x2160, 30, kCombo0246},
    {&DEV_ATTR_IMX277_SLVS_8M_BASE, &PIPE_ATTR_3840x2160_RAW10_420_3DNR_RFR, &CHN_ATTR_3840x2160_420_SDR8_LINEAR,
     PIC_3840x2160, 120, kComboSlvs},
    {&DEV_ATTR_IMX277_SLVS_8M_BASE, &PIPE_ATTR_3840x2160_RAW12_420_3DNR_RFR, &CHN_ATTR_3840x2160_420_SDR8_LINEAR,
     PIC_3840x2160, 30, kComboSlvs},
    {&DEV_ATTR_IMX277_SLVS_8M_BASE, &PIPE_ATTR_3840x2160_RAW12_420_3DNR_RFR, &CHN_ATTR_3840x2160_420_SDR8_LINEAR,
     PIC_3840x2160, 60, kComboSlvs},
    {&DEV_ATTR_IMX277_SLVS_12M_BASE, &PIPE_ATTR_4000x3000_RAW12_420_3DNR_RFR, &CHN_ATTR_4000x3000_420_SDR8_LINEAR,
     PIC_4000x3000, 30, kComboSlvs},
    {&DEV_ATTR_IMX277_SLVS_2M_BASE, &PIPE_ATTR_1920x1080_RAW12_420_3DNR_RFR, &CHN_ATTR_1920x1080_420_SDR8_LINEAR,
     PIC_1080P, 240, kComboSlvs},
    {&DEV_ATTR_BT1120_BASE, &PIPE_ATTR_BT1120_1920_1080_420_3DNR_RFR, &CHN_ATTR_BT112_1920x1080LINEAR, PIC_1080P,
     30, kComboBt1120},
    {&DEV_ATTR_IMX477_8M_BASE, &PIPE_ATTR_3840x2160_RAW12_420_3DNR_RFR, &CHN_ATTR_3840x2160_420_SDR8_LINEAR,
     PIC_3840x2160, 30, kComboNone},
};

// Every table lookup goes through here, so no getter needs its own range check. The cast turns a
// negative kind into a huge unsigned number, which the single comparison then catches: -1 becomes
// 4294967295 and lands on the last row, as does any value from SAMPLE_SNS_TYPE_BUTT up.
const Kind& kind_of(SAMPLE_SNS_TYPE_E kind) {
    const unsigned k = static_cast<unsigned>(kind);
    return kKinds[k < unsigned(SAMPLE_SNS_TYPE_BUTT) ? k : unsigned(SAMPLE_SNS_TYPE_BUTT)];
}

// Position i is the default for sensor entry i: BT.1120 first, then three IMX334, then four
// IMX277. Eight kinds are listed, so a smaller VI_MAX_SENSOR_NUM fails to compile, and a larger
// one leaves the extra entries at kind 0.
constexpr SAMPLE_SNS_TYPE_E kDefaultKinds[VI_MAX_SENSOR_NUM] = {
    BT1120_2M_30FPS_8BIT,            SONY_IMX334_MIPI_8M_30FPS_12BIT, SONY_IMX334_MIPI_8M_30FPS_12BIT,
    SONY_IMX334_MIPI_8M_30FPS_12BIT, SONY_IMX277_SLVS_8M_30FPS_12BIT, SONY_IMX277_SLVS_8M_30FPS_12BIT,
    SONY_IMX277_SLVS_8M_30FPS_12BIT, SONY_IMX277_SLVS_8M_30FPS_12BIT,
};

}  // namespace

// Resets the identity of every sensor entry and clears its snapshot block; the other fields of
// each entry keep what the caller put there. The pointer must refer to a whole configuration,
// since all VI_MAX_SENSOR_NUM entries are written.
HI_VOID SAMPLE_COMM_VI_GetSensorInfo(SAMPLE_VI_CONFIG_S* pstViConfig) {
    for (HI_S32 i = 0; i < VI_MAX_SENSOR_NUM; ++i) {
        SAMPLE_VI_INFO_S& e = pstViConfig->astViInfo[i];
        e.stSnsInfo.s32SnsId = i;
        e.stSnsInfo.s32BusId = i;
        // This is the plain index, not the combo table's answer: entry 1 gets 1 here, while
        // SAMPLE_COMM_VI_GetComboDevBySensor gives 2 for an IMX334 in slot 1.
        e.stSnsInfo.MipiDev = i;
        // The second argument is the room at the destination and the fourth the number of bytes to
        // set; both must follow the type if it changes.
        hi_memset(&e.stSnapInfo, sizeof(SAMPLE_SNAP_INFO_S), 0, sizeof(SAMPLE_SNAP_INFO_S));
        e.stSnsInfo.enSnsType = kDefaultKinds[i];
    }
}

// Picks the kind's row, then the device for the slot. An IMX334 in slot 3 gives 6; in slot 5 it
// falls back to slot 0 and gives 0.
combo_dev_t SAMPLE_COMM_VI_GetComboDevBySensor(SAMPLE_SNS_TYPE_E enMode, HI_S32 s32SnsIdx) {
    // A slot outside 0-3 has no combo device of its own: the first slot's.
    const HI_S32 slot = s32SnsIdx >= 0 && s32SnsIdx < 4 ? s32SnsIdx : 0;
    return kind_of(enMode).combo[slot];
}

// An unknown kind is not an error: it succeeds with the last row's PIC_3840x2160. Only a null
// result pointer fails.
HI_S32 SAMPLE_COMM_VI_GetSizeBySensor(SAMPLE_SNS_TYPE_E enMode, PIC_SIZE_E* penSize) {
    if (!penSize) return HI_FAILURE;
    *penSize = kind_of(enMode).size;
    return HI_SUCCESS;
}

// Follows the same rule as the size getter, so an unknown kind reports 30.
HI_S32 SAMPLE_COMM_VI_GetFrameRateBySensor(SAMPLE_SNS_TYPE_E enMode, HI_U32* pu32FrameRate) {
    if (!pu32FrameRate) return HI_FAILURE;
    *pu32FrameRate = kind_of(enMode).fps;
    return HI_SUCCESS;
}

// The answer comes from the kind alone, not from kKinds. Every kind but the IMX290 3-to-1 one gets
// 2-to-1, linear and unknown kinds included, so the result does not tell whether a kind uses WDR.
HI_S32 SAMPLE_COMM_VI_GetWDRModeBySensor(SAMPLE_SNS_TYPE_E enMode, WDR_MODE_E* penWDRMode) {
    if (!penWDRMode) return HI_FAILURE;
    *penWDRMode = enMode == SONY_IMX290_MIPI_2M_30FPS_12BIT_WDR3TO1 ? WDR_MODE_3To1_LINE : WDR_MODE_2To1_LINE;
    return HI_SUCCESS;
}

// Pipes are numbered from 0 and -1 marks an unused place. The 3-to-1 kind gets 0, 1, 2, -1; every
// other kind gets 0, 1, -1, -1.
HI_S32 SAMPLE_COMM_VI_GetPipeBySensor(SAMPLE_SNS_TYPE_E enMode, SAMPLE_PIPE_INFO_S* pstPipeInfo) {
    if (!pstPipeInfo) return HI_FAILURE;
    pstPipeInfo->aPipe[0] = 0;
    pstPipeInfo->aPipe[1] = 1;
    pstPipeInfo->aPipe[2] = enMode == SONY_IMX290_MIPI_2M_30FPS_12BIT_WDR3TO1 ? 2 : -1;
    pstPipeInfo->aPipe[3] = -1;
    pstPipeInfo->enMastPipeMode = VI_ONLINE_VPSS_OFFLINE;
    return HI_SUCCESS;
}

// Hands the caller a private copy, which may be changed without affecting the shared table. The
// destination must be valid, as the copy starts at once.
HI_S32 SAMPLE_COMM_VI_GetDevAttrBySns(SAMPLE_SNS_TYPE_E enSnsType, VI_DEV_ATTR_S* pstViDevAttr) {
    hi_memcpy(pstViDevAttr, sizeof(VI_DEV_ATTR_S), kind_of(enSnsType).dev, sizeof(VI_DEV_ATTR_S));
    // Patched after the copy because this kind's row shares the IMX290 table with the linear kind;
    // the 10-bit mask goes with the 10-bit pipe set in SAMPLE_COMM_VI_GetPipeAttrBySns.
    if (enSnsType == SONY_IMX290_MIPI_2M_30FPS_12BIT_WDR3TO1) pstViDevAttr->au32ComponentMask[0] = kMaskImx334;
    return HI_SUCCESS;
}

// Copies the row's pipe table, then narrows the 3-to-1 kind from the shared 12-bit table to 10
// bits. Format and width change together, as in sensor_pipe.
HI_S32 SAMPLE_COMM_VI_GetPipeAttrBySns(SAMPLE_SNS_TYPE_E enSnsType, VI_PIPE_ATTR_S* pstPipeAttr) {
    hi_memcpy(pstPipeAttr, sizeof(VI_PIPE_ATTR_S), kind_of(enSnsType).pipe, sizeof(VI_PIPE_ATTR_S));
    if (enSnsType == SONY_IMX290_MIPI_2M_30FPS_12BIT_WDR3TO1) {
        pstPipeAttr->enPixFmt = PIXEL_FORMAT_RGB_BAYER_10BPP;
        pstPipeAttr->enBitWidth = DATA_BITWIDTH_10;
    }
    return HI_SUCCESS;
}

// A plain copy with no exception per kind; the channel comes after the raw stage, so the 3-to-1
// kind needs no patch here.
HI_S32 SAMPLE_COMM_VI_GetChnAttrBySns(SAMPLE_SNS_TYPE_E enSnsType, VI_CHN_ATTR_S* pstChnAttr) {
    hi_memcpy(pstChnAttr, sizeof(VI_CHN_ATTR_S), kind_of(enSnsType).chn, sizeof(VI_CHN_ATTR_S));
    return HI_SUCCESS;
}
