// Title records and their overlay regions: a record is built into a region
// attached to its window at (0, 0), shown, refreshed and destroyed here.
#include "qv_osd_api.h"

#include <stdlib.h>
#include <string.h>

#include "hi_region.h"
#include "osd_print.h"

namespace {

// Turns a title record into an on-screen overlay region and keeps the two in step through the MPI
// region calls. HI_Create_Osd fills a record and hands it to HI_OSD_Build, which measures the
// text, creates the region, paints it and sets its visibility; the order matters because later
// steps use what earlier ones left in the record. The refresh functions then change one aspect of
// an existing title. They all work on the shared record, where regHdl names the region and pBitmap
// is a buffer the record owns, sized from nWidth and nHeight.
constexpr HI_U32 kRegionBgColor = 0x40;
constexpr HI_U32 kRegionCanvases = 2;
// Clears the low two bits and those above bit 11: 542 becomes 540, and 4100 wraps round to 4.
constexpr HI_U16 kOrgMask = 0xFFC;  // positions are multiples of 4 within 0..4092

// The output window a title's region is attached to.
MPP_CHN_S title_window(const OsdLogo* logo) {
    return MPP_CHN_S{HI_ID_VO, 0, static_cast<HI_S32>(logo->vochn)};
}

// Nulling the pointer makes repeated calls harmless, as when HI_OSD_Destroy is followed by
// HI_Create_Osd_Reg, and lets HI_OSD_Create_Bitmap detect that there is no buffer.
void release_bitmap(OsdLogo* logo) {
    free(logo->pBitmap);
    logo->pBitmap = nullptr;
}

// Reads the region's display attributes on its window, lets `change` edit
// them and writes them back; the messages name the calling operation.
template <class Change>
int update_display(OsdLogo* logo, const char* caller, Change change) {
    const MPP_CHN_S chn = title_window(logo);
    RGN_CHN_ATTR_S attr;
    HI_S32 ret = HI_MPI_RGN_GetDisplayAttr(logo->regHdl, &chn, &attr);
    if (ret != HI_SUCCESS) {
        printf("[%s, %s, %d] %s: HI_MPI_RGN_GetDisplayAttr (%d)) failed with %#x!\n", HI_OSD_SRC, caller, __LINE__,
               caller, logo->regHdl, ret);
        return -1;
    }
    // Editing the attributes just read keeps the ones the caller does not touch, so moving a title
    // leaves its visibility and alphas alone.
    change(attr);
    ret = HI_MPI_RGN_SetDisplayAttr(logo->regHdl, &chn, &attr);
    if (ret != HI_SUCCESS) {
        printf("[%s, %s, %d] %s: HI_MPI_RGN_SetDisplayAttr (%d)) failed with %#x!\n", HI_OSD_SRC, caller, __LINE__,
               caller, logo->regHdl, ret);
        return -1;
    }
    return 0;
}

}  // namespace

OsdLogo* HI_Create_Osd(int handle, OsdLogo** slot, int vochn, OsdPoint origin, OsdColor colours, const char* title,
                       HI_S16 font, HI_U8 show) {
    if (!slot) return nullptr;
    // Allocated before the old record is freed, so running out of memory leaves *slot as it was.
    // The zero fill also terminates szTitle after the bounded copy below.
    OsdLogo* logo = static_cast<OsdLogo*>(calloc(1, sizeof *logo));
    if (!logo) {
        OSD_PRT(HI_OSD_SRC, "HI_Create_Osd_Reg malloc osd error");
        return nullptr;
    }
    if (*slot) {  // the title drawn earlier for this window
        release_bitmap(*slot);
        free(*slot);
    }
    *slot = logo;

    logo->vochn = static_cast<HI_U32>(vochn);
    logo->nShow = show;
    logo->regHdl = handle;
    logo->pBitmap = nullptr;
    // Only a starting value: HI_OSD_Get_BmpSize replaces the spacing when the window width is 384,
    // 960, 1536 or 1920.
    logo->nSpacing = font;
    // Line indexes start at 0, so -1 matches none and no line gets the selection colour.
    logo->nSelLine = -1;
    if (title) strncpy(logo->szTitle, title, sizeof logo->szTitle - 1);
    logo->nOrgX = origin.x;
    logo->nOrgY = origin.y;
    logo->stColor = colours;
    // Null here means the build failed; the new record still sits in *slot and is freed by the
    // next call for that slot.
    return HI_OSD_Build(logo) >= 0 ? logo : nullptr;
}

int HI_OSD_Build(OsdLogo* logo) {
    HI_OSD_Parse_OsdTitle(logo);
    // Needs the line count and longest line from the parse. In a 1920-wide window the cell is 32
    // with spacing -8, so a single line of 5 characters gives (32 - 8) * 5 + 8 = 128 by 32 pixels.
    HI_OSD_Get_BmpSize(logo);
    if (HI_Create_Osd_Reg(logo) != 0) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Build Creat e Reg Err");
        return -1;
    }
    if (HI_OSD_Create_Bitmap(logo) != 0) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Build Create Reg Err");
        return -1;
    }
    // HI_Create_Osd_Reg attaches the region visible, so a title meant to be hidden must be
    // switched off here.
    if (HI_OSD_Set_Show(logo, logo->nShow) != 0) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Build Create Reg Err");
        return -1;
    }
    return 0;
}

int HI_Create_Osd_Reg(OsdLogo* logo) {
    if (!logo) {
        OSD_PRT(HI_OSD_SRC, "HI_Create_Osd_Bitmap Param Err");
        return -1;
    }
    // Dropped before the size check, so a refused size or failed malloc leaves no buffer of the
    // old dimensions for HI_OSD_Create_Bitmap to overrun.
    release_bitmap(logo);
    const int width = logo->nWidth, height = logo->nHeight;
    OSD_PRT(HI_OSD_SRC, "HI_Create_Osd_Reg width %d height %d", width, height);

    // A bitmap the region cannot take is refused here, whatever its size in bytes.
    const size_t size = size_t(width) * size_t(height) * sizeof(HI_U16);
    // At two bytes a pixel the byte limit allows 524288 pixels: 1024 x 512 just fits it, 1024 x
    // 514 does not. The side limits catch long thin bitmaps that would pass on bytes alone.
    if (width == 0 || height == 0 || size > OSD_BITMAP_MAX_BYTES || width > RGN_OVERLAYEX_MAX_SIZE ||
        height > RGN_OVERLAYEX_MAX_SIZE) {
        OSD_PRT(HI_OSD_SRC, "HI_Create_Osd_Reg width %d height %d Err  [pOsdLogo->nWidth = %d]", width, height, width);
        return -1;
    }
    logo->pBitmap = static_cast<HI_U16*>(malloc(size));
    if (!logo->pBitmap) {
        OSD_PRT(HI_OSD_SRC, "HI_Create_Osd_Bitmap malloc error");
        return -1;
    }
    memset(logo->pBitmap, 0x55, size);  // every pixel OSD_BACKGROUND_PIXEL

    RGN_ATTR_S region = {};
    region.enType = OVERLAYEX_RGN;
    region.unAttr.stOverlayEx.enPixelFmt = PIXEL_FORMAT_ARGB_1555;
    region.unAttr.stOverlayEx.u32BgColor = kRegionBgColor;
    region.unAttr.stOverlayEx.stSize.u32Width = static_cast<HI_U32>(width);
    region.unAttr.stOverlayEx.stSize.u32Height = static_cast<HI_U32>(height);
    region.unAttr.stOverlayEx.u32CanvasNum = kRegionCanvases;
    printf("pOsdLogo->nWidth = %d ,  pOsdLogo->nWidth = %d\n", width, height);
    OSD_PRT(HI_OSD_SRC, "HI_Create_Osd_Reg handle  = %d (%d, %d) with = %d height = %d (group : %d)(unknow : %d)",
            logo->regHdl, logo->nOrgX, logo->nOrgY, width, height, logo->vochn, 0);

    HI_S32 ret = HI_MPI_RGN_Create(logo->regHdl, &region);
    if (ret != HI_SUCCESS) {
        HI_MPI_RGN_Destroy(logo->regHdl);
        printf("failedssss with %#x!\n", ret);
        return -1;
    }

    const MPP_CHN_S chn = title_window(logo);
    RGN_CHN_ATTR_S attr = {};
    attr.bShow = HI_TRUE;
    attr.enType = OVERLAYEX_RGN;
    attr.unChnAttr.stOverlayExChn.stPoint.s32X = 0;
    attr.unChnAttr.stOverlayExChn.stPoint.s32Y = 0;
    // The alphas reach the region only at attach time; repainting the bitmap does not carry a
    // changed alpha over.
    attr.unChnAttr.stOverlayExChn.u32FgAlpha = logo->stColor.nFgAlpha;
    attr.unChnAttr.stOverlayExChn.u32BgAlpha = logo->stColor.nBgAlpha;
    attr.unChnAttr.stOverlayExChn.u32Layer = 0;
    printf("pOsdLogo->regHdl = %d sstChn.enModId=%d stChn.s32DevId=%d stChn.s32ChnId=%d "
           "stChnAttr.unChnAttr.stOverlayExChn.stPoint.s32X=%d stChnAttr.unChnAttr.stOverlayExChn.stPoint.s32Y=%d "
           "pOsdLogo->vochn=%d\n",
           logo->regHdl, chn.enModId, chn.s32DevId, chn.s32ChnId, attr.unChnAttr.stOverlayExChn.stPoint.s32X,
           attr.unChnAttr.stOverlayExChn.stPoint.s32Y, logo->vochn);
    ret = HI_MPI_RGN_AttachToChn(logo->regHdl, &chn, &attr);
    if (ret != HI_SUCCESS) {
        OSD_PRT(HI_OSD_SRC, "%s: HI_MPI_RGN_AttachToChn (%d) failed with %#x!", __FUNCTION__, logo->regHdl, ret);
        return -1;
    }
    return 0;
}

// Changes the region only and leaves nShow to the caller. A regHdl of -1 marks a record without a
// region.
int HI_OSD_Set_Show(OsdLogo* logo, int show) {
    OSD_PRT(HI_OSD_SRC, "Enter HI_OSD_Set_Show.");
    if (!logo || logo->regHdl == -1) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Set_Show Param Err");
        return -1;
    }
    return update_display(logo, __FUNCTION__, [show](RGN_CHN_ATTR_S& attr) { attr.bShow = show ? HI_TRUE : HI_FALSE; });
}

// Removes the region and pixels but keeps the record and its regHdl, so HI_Create_Osd_Reg can
// later build under the same handle. A failed region destroy is only logged and the result is
// still 0.
int HI_OSD_Destroy(OsdLogo* logo) {
    if (!logo) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Destroy Param Err");
        return 0;
    }
    OSD_PRT(HI_OSD_SRC, "Enten HI_OSD_Destroy pOsdLogo->regHdl[%d].", logo->regHdl);
    // Replaces the last applied flag, so QV_OSD_Show_Refresh finds a mismatch with the wanted flag
    // and applies it to a recreated region.
    logo->nShow = OSD_SHOW_DESTROYED;
    if (logo->regHdl != -1) {
        const HI_S32 ret = HI_MPI_RGN_Destroy(logo->regHdl);
        if (ret != HI_SUCCESS) OSD_PRT(HI_OSD_SRC, "HI_OSD_Destroy failed %x.", ret);
    }
    release_bitmap(logo);
    return 0;
}

int HI_OSD_Refresh_Title(OsdLogo* logo) {
    if (!logo) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Refresh_Title Param Err");
        return -1;
    }
    const int lines_changed = HI_OSD_Parse_OsdTitle(logo);
    // Called unconditionally, since the sizes must follow the new text even when the line count
    // already forces a new region.
    const int size_changed = HI_OSD_Get_BmpSize(logo);
    // Going from "CAM1" to "CAM2" keeps one line of four cells, so with an unchanged window the
    // region stays and only its pixels are redrawn.
    if (lines_changed || size_changed) {
        OSD_PRT(HI_OSD_SRC, "ERR_POINT");
        // The old region goes first: the new one takes over its handle.
        if (logo->regHdl != -1) HI_MPI_RGN_Destroy(logo->regHdl);
        const int ret = HI_Create_Osd_Reg(logo);
        if (ret != 0) return ret;
    }
    return HI_OSD_Create_Bitmap(logo);
}

int HI_OSD_Refresh_Color(OsdLogo* logo) {
    if (!logo || logo->regHdl == 0) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Refresh_Color Param Err");
        return -1;
    }
    // The text, selection and edge colours are baked into the pixels, so a colour change means
    // redrawing the whole bitmap.
    return HI_OSD_Create_Bitmap(logo);
}

int HI_OSD_Refresh_Org(OsdLogo* logo) {
    if (!logo || logo->regHdl == -1) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Refresh_Org Param Err");
        return -1;
    }
    return update_display(logo, __FUNCTION__, [logo](RGN_CHN_ATTR_S& attr) {
        attr.unChnAttr.stOverlayExChn.stPoint.s32X = logo->nOrgX & kOrgMask;
        attr.unChnAttr.stOverlayExChn.stPoint.s32Y = logo->nOrgY & kOrgMask;
    });
}

// Reports a window size change once, because the new size is stored before returning 1. A fresh
// record holds 0 x 0, so its first check against a real size counts as a change.
int HI_OSD_Check_ImaSizeChange(OsdLogo* logo) {
    if (!logo) return 0;
    int width = 0, height = 0;
    if (HI_OSD_Get_ImaSize(static_cast<int>(logo->vochn), &width, &height) != 0) return 0;
    if (width == logo->nImaWidth && height == logo->nImaHeight) return 0;
    logo->nImaWidth = static_cast<HI_U16>(width);
    logo->nImaHeight = static_cast<HI_U16>(height);
    return 1;
}

int HI_OSD_Refresh_SelLine(OsdLogo* logo, int line) {
    if (!logo || logo->regHdl == 0) {
        OSD_PRT(HI_OSD_SRC, "HI_OSD_Refresh_SelLine Param Err");
        return -1;
    }
    // Only recorded here; the highlight appears at the next HI_OSD_Create_Bitmap. Passing -1
    // clears the selection and also returns -1, the same value as a parameter error.
    logo->nSelLine = line;
    return line;
}
