// The output: window layouts and the timing table; the output device, its
// video layer and windows as one unit; the further layer; the catch-all exit.
#include "sample_comm_vo.h"

namespace {

// One row of the timing table: a sync code with its picture size and frame rate.
// SAMPLE_COMM_VO_GetWH searches by sync, and the rest becomes the full-picture rectangle and
// display rate in layer_attr.
struct Timing {
    VO_INTF_SYNC_E sync;
    HI_U32 width, height, fps;
};

// The search goes by value, so the order of rows is free, but a repeated sync code would never get
// past its first row. The interlaced rows carry 50 and 60 as their rate, and VO_OUTPUT_USER has
// the same figures as PAL.
constexpr Timing kTimings[] = {
    {VO_OUTPUT_PAL, 720, 576, 25},           {VO_OUTPUT_NTSC, 720, 480, 30},
    {VO_OUTPUT_1080P24, 1920, 1080, 24},     {VO_OUTPUT_1080P25, 1920, 1080, 25},
    {VO_OUTPUT_1080P30, 1920, 1080, 30},     {VO_OUTPUT_720P50, 1280, 720, 50},
    {VO_OUTPUT_720P60, 1280, 720, 60},       {VO_OUTPUT_1080I50, 1920, 1080, 50},
    {VO_OUTPUT_1080I60, 1920, 1080, 60},     {VO_OUTPUT_1080P50, 1920, 1080, 50},
    {VO_OUTPUT_1080P60, 1920, 1080, 60},     {VO_OUTPUT_576P50, 720, 576, 50},
    {VO_OUTPUT_480P60, 720, 480, 60},        {VO_OUTPUT_800x600_60, 800, 600, 60},
    {VO_OUTPUT_1024x768_60, 1024, 768, 60},  {VO_OUTPUT_1280x1024_60, 1280, 1024, 60},
    {VO_OUTPUT_1366x768_60, 1366, 768, 60},  {VO_OUTPUT_1440x900_60, 1440, 900, 60},
    {VO_OUTPUT_1280x800_60, 1280, 800, 60},  {VO_OUTPUT_1600x1200_60, 1600, 1200, 60},
    {VO_OUTPUT_1680x1050_60, 1680, 1050, 60}, {VO_OUTPUT_1920x1200_60, 1920, 1200, 60},
    {VO_OUTPUT_640x480_60, 640, 480, 60},    {VO_OUTPUT_960H_PAL, 960, 576, 50},
    {VO_OUTPUT_960H_NTSC, 960, 480, 60},     {VO_OUTPUT_1920x2160_30, 1920, 2160, 30},
    {VO_OUTPUT_2560x1440_30, 2560, 1440, 30}, {VO_OUTPUT_2560x1600_60, 2560, 1600, 60},
    {VO_OUTPUT_3840x2160_30, 3840, 2160, 30}, {VO_OUTPUT_3840x2160_60, 3840, 2160, 60},
    {VO_OUTPUT_320x240_60, 320, 240, 60},    {VO_OUTPUT_320x240_50, 320, 240, 50},
    {VO_OUTPUT_240x320_50, 240, 320, 50},    {VO_OUTPUT_240x320_60, 240, 320, 60},
    {VO_OUTPUT_800x600_50, 800, 600, 50},    {VO_OUTPUT_720x1280_60, 720, 1280, 60},
    {VO_OUTPUT_1080x1920_60, 1080, 1920, 60}, {VO_OUTPUT_7680x4320_30, 7680, 4320, 30},
    {VO_OUTPUT_USER, 720, 576, 25},
};

// Selects the formula in window_rect. Grid and TwoByFour scale with the layer's image; the other
// two use fixed pixel positions that fill 1920x1080.
enum class Geometry { Grid, TwoByFour, NinePlusOne, TwoByTwo };

struct Layout {
    HI_U32 windows;
    HI_U32 square;  // grid size n; printed for every layout
    Geometry geometry;
};

// Indexed by SAMPLE_VO_MODE_E.
constexpr Layout kLayouts[VO_MODE_BUTT] = {
    {1, 1, Geometry::Grid},       {2, 2, Geometry::Grid},      {4, 2, Geometry::Grid},
    {8, 3, Geometry::Grid},       {9, 3, Geometry::Grid},      {16, 4, Geometry::Grid},
    {25, 5, Geometry::Grid},      {36, 6, Geometry::Grid},     {49, 7, Geometry::Grid},
    {64, 8, Geometry::Grid},      {8, 3, Geometry::TwoByFour}, {10, 0, Geometry::NinePlusOne},
    {4, 0, Geometry::TwoByTwo},
};

// Windows disabled by each stop code.
constexpr HI_U32 kStopCounts[] = {1, 2, 4, 8, 10};

// These tile a 1920x1080 picture exactly: 1536 + 384 = 1920 across and 864 + 216 = 1080 down. Five
// small windows fill the bottom row (5 x 384 = 1920) and four fill the right column (4 x 216 =
// 864).
constexpr HI_U32 kSmall = 384, kSmallH = 216, kBigW = 1536, kBigH = 864;
constexpr HI_U32 kQuarterW = 960, kQuarterH = 540;

// The one range check on a layout code; both starting and stopping windows rely on it before the
// table is indexed. Null means an unknown mode.
const Layout* find_layout(SAMPLE_VO_MODE_E mode) {
    if (mode < 0 || mode >= VO_MODE_BUTT) return nullptr;
    return &kLayouts[mode];
}

// Clears the lowest bit, rounding down: 135 becomes 134. Even positions and sizes keep windows
// aligned with 4:2:0 chroma, where one sample covers two pixels each way.
HI_U32 even(HI_U32 v) { return v & ~1u; }

// Windows 0 to 4 run left to right along the bottom, 5 to 8 climb the right side, and 9 is the big
// one. Window 5 sits at (1536, 648), just above window 4 at (1536, 864).
RECT_S nine_plus_one(HI_U32 i) {
    if (i == 9) return {0, 0, kBigW, kBigH};
    if (i <= 4) return {HI_S32(i * kSmall), HI_S32(kBigH), kSmall, kSmallH};
    return {HI_S32(kBigW), HI_S32((8 - i) * kSmallH), kSmall, kSmallH};  // window 8 at the top
}

// Computes the place of window i. The caller keeps i below the layout's window count; nothing here
// checks it.
RECT_S window_rect(const Layout& layout, HI_U32 i, HI_U32 W, HI_U32 H) {
    switch (layout.geometry) {
        case Geometry::Grid: {
            // n divides below, so a Grid row of kLayouts must never have square 0; the two fixed
            // layouts may, since they don't reach this case.
            const HI_U32 n = layout.square;
            return {HI_S32(even((W / n) * (i % n))), HI_S32(even((H / n) * (i / n))), even(W / n), even(H / n)};
        }
        case Geometry::TwoByFour:
            // Two columns by four rows, filled row by row. At 1920x1080 window 5 is in column 1,
            // row 2: position (960, 540), size 960x270.
            return {HI_S32(even((W / 2) * (i % 2))), HI_S32(even((H / 4) * (i / 2))), even(W / 2), even(H / 4)};
        case Geometry::NinePlusOne:
            return nine_plus_one(i);
        case Geometry::TwoByTwo:
            // Dividing for the column and taking the remainder for the row fills downwards first:
            // window 1 is at (0, 540) and window 2 at (960, 0). W and H play no part.
            return {HI_S32((i / 2) * kQuarterW), HI_S32((i % 2) * kQuarterH), kQuarterW, kQuarterH};
    }
    // Reached only by a geometry value without a case; gives an empty rectangle.
    return {};
}

// Disables windows 0 .. count-1; the first refusal ends the step.
void disable_windows(VO_LAYER VoLayer, HI_U32 count) {
    for (HI_U32 i = 0; i < count; ++i) {
        HI_S32 s32Ret = HI_MPI_VO_DisableChn(VoLayer, HI_S32(i));
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("failed with %#x!\n", (unsigned)s32Ret);
            return;
        }
    }
}

// An unknown mode counts as 0 windows, so the stop functions skip the window step and still go on
// to the layer.
HI_U32 window_count(SAMPLE_VO_MODE_E mode) {
    const Layout* layout = find_layout(mode);
    return layout ? layout->windows : 0;
}

// A rectangle with exactly these four values means "not set". At a 3840x2160 timing it therefore
// turns into the full picture, and a real 1920x1080 window at the origin cannot be asked for.
bool is_default_rect(const RECT_S& r) { return r.s32X == 0 && r.s32Y == 0 && r.u32Width == 1920 && r.u32Height == 1080; }
bool is_default_size(const SIZE_S& s) { return s.u32Width == 1920 && s.u32Height == 1080; }

// The layer attributes of a configuration: the default rectangle stands for
// the timing's full picture, the default image size for the rectangle's size.
VO_VIDEO_LAYER_ATTR_S layer_attr(HI_U32 W, HI_U32 H, HI_U32 fps, const RECT_S& rect, const SIZE_S& size,
                                 PIXEL_FORMAT_E format, DYNAMIC_RANGE_E range) {
    VO_VIDEO_LAYER_ATTR_S attr = {};
    attr.stDispRect = {0, 0, W, H};
    if (!is_default_rect(rect)) attr.stDispRect = rect;
    // Must come after the rectangle is settled, because the image size follows it. With a
    // rectangle of 1280x720 and the default image size, the image becomes 1280x720 whatever the
    // timing.
    attr.stImageSize = {attr.stDispRect.u32Width, attr.stDispRect.u32Height};
    if (!is_default_size(size)) attr.stImageSize = size;
    attr.u32DispFrmRt = fps;
    attr.enPixFormat = format;
    attr.bDoubleFrame = HI_FALSE;
    attr.bClusterMode = HI_FALSE;
    attr.enDstDynamicRange = range;
    return attr;
}

// The layer goes before the device it is shown on. Results are not passed on, so the device stop
// is tried whatever the layer stop returned.
void stop_layer_and_dev(VO_LAYER VoLayer, VO_DEV VoDev) {
    SAMPLE_COMM_VO_StopLayer(VoLayer);
    SAMPLE_COMM_VO_StopDev(VoDev);
}

// The MIPI panel's colour-space step: the layer's matrix becomes 4.
HI_S32 set_panel_csc(VO_LAYER VoLayer) {
    // Reads the current settings first so that writing them back changes the matrix alone; a blank
    // structure would overwrite the others with zeros.
    VO_CSC_S stCsc = {};
    HI_S32 s32Ret = HI_MPI_VO_GetVideoLayerCSC(VoLayer, &stCsc);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("HI_MPI_VO_GetVideoLayerCSC failed!");
        return s32Ret;
    }
    stCsc.enCscMatrix = VO_CSC_MATRIX_BT709_TO_RGB_PC;
    s32Ret = HI_MPI_VO_SetVideoLayerCSC(VoLayer, &stCsc);
    if (s32Ret != HI_SUCCESS) SAMPLE_PRT("HI_MPI_VO_SetVideoLayerCSC failed!");
    return s32Ret;
}

}  // namespace

// Fills the three results from the first row with this sync code. On failure they are left
// untouched, so a caller must check the result before using them.
HI_S32 SAMPLE_COMM_VO_GetWH(VO_INTF_SYNC_E enIntfSync, HI_U32* pu32W, HI_U32* pu32H, HI_U32* pu32Frm) {
    for (const Timing& t : kTimings) {
        if (t.sync != enIntfSync) continue;
        *pu32W = t.width;
        *pu32H = t.height;
        *pu32Frm = t.fps;
        return HI_SUCCESS;
    }
    SAMPLE_PRT("vo enIntfSync %d not support!\n", enIntfSync);
    return HI_FAILURE;
}

// Needs the layer's attributes to be set already, because the windows are cut from the layer's
// image size and not from the timing. Windows are set and enabled one at a time from 0 up. Nothing
// is rolled back on failure; the callers in this file then take the layer down.
HI_S32 SAMPLE_COMM_VO_StartChn(VO_LAYER VoLayer, SAMPLE_VO_MODE_E enMode) {
    const Layout* layout = find_layout(enMode);
    if (!layout) {
        SAMPLE_PRT("failed with %#x!\n", 0u);
        return HI_FAILURE;
    }
    VO_VIDEO_LAYER_ATTR_S stLayerAttr = {};
    SAMPLE_CHECK_STEP(HI_MPI_VO_GetVideoLayerAttr(VoLayer, &stLayerAttr));
    const HI_U32 W = stLayerAttr.stImageSize.u32Width, H = stLayerAttr.stImageSize.u32Height;
    SAMPLE_PRT("u32Width:%d, u32Height:%d, u32Square:%d\n", W, H, layout->square);
    for (HI_U32 i = 0; i < layout->windows; ++i) {
        VO_CHN_ATTR_S stChnAttr = {};
        stChnAttr.u32Priority = 0;
        // The rectangle is relative to the layer's image: a 4-window grid on a 1280x720 image puts
        // window 3 at (640, 360), size 640x360.
        stChnAttr.stRect = window_rect(*layout, i, W, H);
        stChnAttr.bDeflicker = HI_FALSE;
        const HI_S32 s32Ret = HI_MPI_VO_SetChnAttr(VoLayer, HI_S32(i), &stChnAttr);
        if (s32Ret != HI_SUCCESS) {
            printf("%s(%d):failed with %#x!\n", __FUNCTION__, __LINE__, (unsigned)s32Ret);
            return HI_FAILURE;
        }
        SAMPLE_CHECK_STEP(HI_MPI_VO_EnableChn(VoLayer, HI_S32(i)));
    }
    return HI_SUCCESS;
}

// Takes a stop code, not a layout mode, and the two number spaces differ: code 4 stops 10 windows,
// while mode 4 is the 9-window layout. The upper bound comes from the table's length, so adding a
// row there makes a new code valid.
HI_S32 SAMPLE_COMM_VO_StopChn(VO_LAYER VoLayer, HI_S32 s32StopCode) {
    if (s32StopCode < 0 || s32StopCode >= HI_S32(sizeof kStopCounts / sizeof kStopCounts[0])) {
        SAMPLE_PRT("failed with %#x!\n", 0u);
        return HI_FAILURE;
    }
    for (HI_U32 i = 0; i < kStopCounts[s32StopCode]; ++i) SAMPLE_CHECK_STEP(HI_MPI_VO_DisableChn(VoLayer, HI_S32(i)));
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VO_StartDev(VO_DEV VoDev, const VO_PUB_ATTR_S* pstPubAttr) {
    // The interface type, timing and background must be in place before the device is enabled.
    SAMPLE_CHECK_STEP(HI_MPI_VO_SetPubAttr(VoDev, pstPubAttr));
    SAMPLE_CHECK_STEP(HI_MPI_VO_Enable(VoDev));
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VO_StopDev(VO_DEV VoDev) {
    SAMPLE_CHECK_STEP(HI_MPI_VO_Disable(VoDev));
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VO_StartLayer(VO_LAYER VoLayer, const VO_VIDEO_LAYER_ATTR_S* pstLayerAttr) {
    // The attributes go in first, since they give the layer the size and format it starts with.
    SAMPLE_CHECK_STEP(HI_MPI_VO_SetVideoLayerAttr(VoLayer, pstLayerAttr));
    SAMPLE_CHECK_STEP(HI_MPI_VO_EnableVideoLayer(VoLayer));
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VO_StopLayer(VO_LAYER VoLayer) {
    SAMPLE_CHECK_STEP(HI_MPI_VO_DisableVideoLayer(VoLayer));
    return HI_SUCCESS;
}

// Fills in a full-picture 1080p30 HDMI output on device 0 with a single window. Callers can then
// change single fields before SAMPLE_COMM_VO_StartVO.
HI_S32 SAMPLE_COMM_VO_GetDefConfig(SAMPLE_VO_CONFIG_S* pstVoConfig) {
    if (pstVoConfig == NULL) {
        SAMPLE_PRT("Error:argument can not be NULL");
        return HI_FAILURE;
    }
    pstVoConfig->VoDev = 0;
    pstVoConfig->enVoIntfType = VO_INTF_HDMI;
    pstVoConfig->enIntfSync = VO_OUTPUT_1080P30;
    pstVoConfig->u32BgColor = 0xFF;
    pstVoConfig->enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    // This and the image size below are the "not set" values that layer_attr recognises, so
    // changing only enIntfSync still gives a full picture at the new timing.
    pstVoConfig->stDispRect = {0, 0, 1920, 1080};
    pstVoConfig->stImageSize = {1920, 1080};
    pstVoConfig->enVoPartMode = VO_PART_MODE_SINGLE;
    pstVoConfig->u32DisBufLen = 3;
    pstVoConfig->enDstDynamicRange = DYNAMIC_RANGE_SDR8;
    pstVoConfig->enVoMode = VO_MODE_1MUX;
    return HI_SUCCESS;
}

// Like the output's defaults, but for a layer of its own: number 2, with no device, interface or
// background.
HI_S32 SAMPLE_COMM_VO_GetDefLayerConfig(SAMPLE_VO_LAYER_CONFIG_S* pstVoLayerConfig) {
    if (pstVoLayerConfig == NULL) {
        SAMPLE_PRT("Error:argument can not be NULL");
        return HI_FAILURE;
    }
    pstVoLayerConfig->VoLayer = 2;
    pstVoLayerConfig->enIntfSync = VO_OUTPUT_1080P30;
    pstVoLayerConfig->stDispRect = {0, 0, 1920, 1080};
    pstVoLayerConfig->stImageSize = {1920, 1080};
    pstVoLayerConfig->enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    pstVoLayerConfig->u32DisBufLen = 3;
    pstVoLayerConfig->enVoMode = VO_MODE_1MUX;
    return HI_SUCCESS;
}

// Brings the output up from the device inwards: device, layer settings, layer, windows, and the
// HDMI or MIPI interface last, once there is a picture to send. Each failing step before the
// interface undoes what was started: only the device until the layer runs, then layer and device.
HI_S32 SAMPLE_COMM_VO_StartVO(SAMPLE_VO_CONFIG_S* pstVoConfig) {
    if (pstVoConfig == NULL) {
        SAMPLE_PRT("Error:argument can not be NULL");
        return HI_FAILURE;
    }
    const VO_DEV VoDev = pstVoConfig->VoDev;
    // The device's video layer has the same number; SAMPLE_COMM_VO_StopVO relies on this too.
    const VO_LAYER VoLayer = VoDev;

    VO_PUB_ATTR_S stPubAttr = {};
    stPubAttr.u32BgColor = pstVoConfig->u32BgColor;
    stPubAttr.enIntfType = pstVoConfig->enVoIntfType;
    stPubAttr.enIntfSync = pstVoConfig->enIntfSync;
    HI_S32 s32Ret = SAMPLE_COMM_VO_StartDev(VoDev, &stPubAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VO_StartDev failed!");
        return s32Ret;
    }

    HI_U32 W = 0, H = 0, fps = 0;
    // The device is already on at this point, so an unknown timing has to stop it again before
    // returning.
    s32Ret = SAMPLE_COMM_VO_GetWH(pstVoConfig->enIntfSync, &W, &H, &fps);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VO_GetWH failed!");
        SAMPLE_COMM_VO_StopDev(VoDev);
        return s32Ret;
    }
    VO_VIDEO_LAYER_ATTR_S stLayerAttr = layer_attr(W, H, fps, pstVoConfig->stDispRect, pstVoConfig->stImageSize,
                                                   pstVoConfig->enPixelFormat, pstVoConfig->enDstDynamicRange);

    // Partition mode and buffer length are set before SAMPLE_COMM_VO_StartLayer enables the layer.
    // Any mode other than MULTI makes no call at all and leaves the layer's current setting.
    if (pstVoConfig->enVoPartMode == VO_PART_MODE_MULTI) {
        s32Ret = HI_MPI_VO_SetVideoLayerPartitionMode(VoLayer, VO_PART_MODE_MULTI);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_VO_SetVideoLayerPartitionMode failed!");
            SAMPLE_COMM_VO_StopDev(VoDev);
            return s32Ret;
        }
    }
    // Zero skips the call, so the layer keeps the buffer length it has.
    if (pstVoConfig->u32DisBufLen != 0) {
        s32Ret = HI_MPI_VO_SetDisplayBufLen(VoLayer, pstVoConfig->u32DisBufLen);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_VO_SetDisplayBufLen failed with %#x!\n", (unsigned)s32Ret);
            SAMPLE_COMM_VO_StopDev(VoDev);
            return s32Ret;
        }
    }
    s32Ret = SAMPLE_COMM_VO_StartLayer(VoLayer, &stLayerAttr);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VO_Start video layer failed!");
        SAMPLE_COMM_VO_StopDev(VoDev);
        return s32Ret;
    }
    // Done after the layer starts and before the first window shows, for the MIPI panel only; HDMI
    // keeps the layer's own matrix.
    if (pstVoConfig->enVoIntfType == VO_INTF_MIPI) {
        s32Ret = set_panel_csc(VoLayer);
        if (s32Ret != HI_SUCCESS) {
            stop_layer_and_dev(VoLayer, VoDev);
            return s32Ret;
        }
    }
    s32Ret = SAMPLE_COMM_VO_StartChn(VoLayer, pstVoConfig->enVoMode);
    if (s32Ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VO_StartChn failed!");
        stop_layer_and_dev(VoLayer, VoDev);
        return s32Ret;
    }
    // A failing interface start reports itself; the output runs all the same.
    if (pstVoConfig->enVoIntfType == VO_INTF_HDMI) {
        SAMPLE_COMM_VO_HdmiStartByDyRg(pstVoConfig->enIntfSync, pstVoConfig->enDstDynamicRange);
    } else if (pstVoConfig->enVoIntfType == VO_INTF_MIPI) {
        SAMPLE_COMM_VO_StartMipiTx(pstVoConfig->enIntfSync);
    }
    return HI_SUCCESS;
}

// Undoes SAMPLE_COMM_VO_StartVO in reverse: interface, windows, layer, device. Pass the same
// device, interface type and layout as at the start, because they decide what gets stopped. A
// refused step does not hold back the later ones, and the result is success for any non-null
// configuration.
HI_S32 SAMPLE_COMM_VO_StopVO(SAMPLE_VO_CONFIG_S* pstVoConfig) {
    if (pstVoConfig == NULL) {
        SAMPLE_PRT("Error:argument can not be NULL");
        return HI_FAILURE;
    }
    const VO_DEV VoDev = pstVoConfig->VoDev;
    if (pstVoConfig->enVoIntfType == VO_INTF_HDMI) SAMPLE_COMM_VO_HdmiStop();
    if (pstVoConfig->enVoIntfType == VO_INTF_MIPI) SAMPLE_COMM_VO_StopMipiTx();
    // The count comes from the layout: VO_MODE_9_1 disables windows 0 to 9. The device number
    // serves as the layer number here.
    disable_windows(VoDev, window_count(pstVoConfig->enVoMode));
    stop_layer_and_dev(VoDev, VoDev);
    return HI_SUCCESS;
}

// Starts a layer with its windows and nothing else: device and interface are not touched, so the
// output that shows the layer has to be started separately. Rectangle and image size follow the
// same "not set" rule as the main output.
HI_S32 SAMPLE_COMM_VO_StartLayerChn(SAMPLE_VO_LAYER_CONFIG_S* pstVoLayerConfig) {
    if (pstVoLayerConfig == NULL) {
        SAMPLE_PRT("Error:argument can not be NULL");
        return HI_FAILURE;
    }
    const VO_LAYER VoLayer = pstVoLayerConfig->VoLayer;
    HI_U32 W = 0, H = 0, fps = 0;
    // Looked up before anything is switched on, so this failure needs no cleanup. The timing
    // should match the running device's, since it sets the layer's full size and rate.
    if (SAMPLE_COMM_VO_GetWH(pstVoLayerConfig->enIntfSync, &W, &H, &fps) != HI_SUCCESS) {
        printf("Can not get synchronization information!");
        return HI_FAILURE;
    }
    VO_VIDEO_LAYER_ATTR_S stLayerAttr =
        layer_attr(W, H, fps, pstVoLayerConfig->stDispRect, pstVoLayerConfig->stImageSize,
                   pstVoLayerConfig->enPixelFormat, pstVoLayerConfig->enDstDynamicRange);
    HI_S32 s32Ret;
    if (pstVoLayerConfig->u32DisBufLen != 0) {
        s32Ret = HI_MPI_VO_SetDisplayBufLen(VoLayer, pstVoLayerConfig->u32DisBufLen);
        if (s32Ret != HI_SUCCESS) {
            SAMPLE_PRT("HI_MPI_VO_SetDisplayBufLen failed with %#x!\n", (unsigned)s32Ret);
            return s32Ret;
        }
    }
    if (SAMPLE_COMM_VO_StartLayer(VoLayer, &stLayerAttr) != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VO_Start video layer failed!");
        return HI_FAILURE;
    }
    if (SAMPLE_COMM_VO_StartChn(VoLayer, pstVoLayerConfig->enVoMode) != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VO_StartChn failed!");
        // Only the layer was started here, so only the layer is stopped; the device belongs to
        // whoever started it.
        SAMPLE_COMM_VO_StopLayer(VoLayer);
        return HI_FAILURE;
    }
    return HI_SUCCESS;
}

// Disables the layout's windows and then the layer, leaving the device running. The layout must be
// the one used at the start, or the window count will be off.
HI_S32 SAMPLE_COMM_VO_StopLayerChn(SAMPLE_VO_LAYER_CONFIG_S* pstVoLayerConfig) {
    if (pstVoLayerConfig == NULL) {
        SAMPLE_PRT("Error:argument can not be NULL");
        return HI_FAILURE;
    }
    disable_windows(pstVoLayerConfig->VoLayer, window_count(pstVoLayerConfig->enVoMode));
    SAMPLE_COMM_VO_StopLayer(pstVoLayerConfig->VoLayer);
    return HI_SUCCESS;
}

// Needs no configuration: it walks every possible window, then every layer, then every device,
// inner parts before the ones that hold them. Results are ignored because many of these numbers
// may never have been enabled.
HI_VOID SAMPLE_COMM_VO_Exit(void) {
    for (VO_LAYER layer = 0; layer < VO_MAX_LAYER_NUM; ++layer)
        for (VO_CHN chn = 0; chn < VO_MAX_CHN_NUM; ++chn) HI_MPI_VO_DisableChn(layer, chn);
    // A separate loop, so that all windows on all layers are off before the first layer goes.
    for (VO_LAYER layer = 0; layer < VO_MAX_LAYER_NUM; ++layer) HI_MPI_VO_DisableVideoLayer(layer);
    for (VO_DEV dev = 0; dev < VO_MAX_DEV_NUM; ++dev) HI_MPI_VO_Disable(dev);
}
