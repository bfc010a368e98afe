// Title refreshes by slot: a slot is addressed as (channel, index, stream),
// slot = channel * 3 + index with stream 0. Every refresh takes its text, show
// flags and colours from the title settings and its window size from
// `ipc_conf`, as the last QV_OSD_Init left them.
#include <string.h>

#include "osd_print.h"
#include "qv_osd.h"
#include "qv_osd_api.h"

// Brings existing titles up to date with the settings, one slot at a time or in loops over a
// channel or several channels. A slot operation looks up its record, copies the current text,
// flag, colour or origin into it, and lets the HI_OSD functions apply the result to the region.
// QV_OSD_ChnReBuild instead tears down a channel's regions and builds them again. While it runs,
// nOsdRebuild is 1 and QV_OSD_All_Refresh returns without touching a title.
int nOsdRebuild;

namespace {

// Bounds both the index and the channel loops of the name and time refreshes. Indexes from
// OSD_SLOTS_PER_CHN up are turned away by QV_OSD_ChName_Refresh, and the loops carry on.
constexpr int kNameRefreshIndexes = 9;

// Finds the record of a slot operation: 0, or -1 for bad arguments and -2
// for an empty slot, each printed with the operation's line where it has one.
int slot_record(int chn, int index, int stream, const char* caller, const char* param_err, const char* handle_err,
                OsdLogo** out) {
    // The index must be bounded because slots are numbered channel * 3 + index: channel 0 with
    // index 3 would land on slot 3, which belongs to channel 1.
    if (chn < 0 || index < 0 || index >= OSD_SLOTS_PER_CHN || stream != 0) {
        if (param_err) printf("[%s, %s, %d] %s\n", QV_OSD_SRC, caller, __LINE__, param_err);
        return -1;
    }
    *out = QV_OSD_GetLogoHandle(chn, index, stream);
    if (!*out) {
        if (handle_err) printf("[%s, %s, %d] %s\n", QV_OSD_SRC, caller, __LINE__, handle_err);
        return -2;
    }
    return 0;
}

// Moves the record's origin to the slot's entry of the origin table.
void take_slot_origin(int chn, int index, int stream, OsdLogo* logo) {
    // Preloaded with the current position, so a lookup that writes nothing leaves the title where
    // it is.
    OsdPoint origin = {logo->nOrgX, logo->nOrgY};
    QV_OSD_GetOrg(chn, index, stream, &origin);
    logo->nOrgX = origin.x;
    logo->nOrgY = origin.y;
}

// Runs `refresh(chn, index, stream)` for indexes 0 .. count - 1, each with
// stream 1 and then 0.
void for_both_streams(int chn, int count, int (*refresh)(int, int, int)) {
    // Results are dropped, so a refused stream or an empty slot does not stop the remaining ones.
    for (int index = 0; index < count; ++index) {
        refresh(chn, index, 1);
        refresh(chn, index, 0);
    }
}

}  // namespace

int QV_OSD_ChName_Refresh(int chn, int index, int kind) {
    if (chn < 0 || index < 0 || index >= OSD_SLOTS_PER_CHN) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_ChName_Refresh param err");
        return -1;
    }
    OsdLogo* logo = QV_OSD_GetLogoHandle(chn, index, kind);
    if (!logo) return -2;
    OSD_NEED_SETTINGS(-1);

    // Zeroed because the comparison below covers the whole buffer, including the bytes behind the
    // terminator.
    char text[OSD_TITLE_LEN] = {0};
    QV_OSD_GetTitle(chn, index, kind, text);
    // The window is checked only when the text is unchanged; new text goes through the layout
    // anyway. With neither changed, the redraw is skipped.
    if (memcmp(text, logo->szTitle, OSD_TITLE_LEN) == 0 && !HI_OSD_Check_ImaSizeChange(logo)) return 0;

    memcpy(logo->szTitle, text, OSD_TITLE_LEN - 1);
    logo->szTitle[OSD_TITLE_LEN - 1] = '\0';
    const int lines_changed = HI_OSD_Parse_OsdTitle(logo);
    const int size_changed = HI_OSD_Get_BmpSize(logo);
    if (lines_changed || size_changed) {
        // The old region must go before a new one is created under the same handle. This also
        // resets nShow, which the show refresh at the end relies on.
        HI_OSD_Destroy(logo);
        const int ret = HI_Create_Osd_Reg(logo);
        if (ret != 0) {
            OSD_PRT(QV_OSD_SRC, "QV_ChName_Refresh Create Reg Err %x", ret);
            return ret;
        }
        // A new region is attached at (0, 0), so the record's origin has to be written to it
        // again.
        HI_OSD_Refresh_Org(logo);
    }
    const int ret = HI_OSD_Create_Bitmap(logo);
    if (ret != 0) {
        OSD_PRT(QV_OSD_SRC, "QV_ChName_Refresh Create Bitmap Err %x", ret);
        return ret;
    }
    // A recreated region starts visible; this hides it again if the settings say so.
    QV_OSD_Show_Refresh(chn, index, kind);
    return 0;
}

int QV_OSD_ChnAllName_Refresh(int chn) {
    if (chn < 0) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_ChnAllName_Refresh param err");
        return -1;
    }
    for (int i = 0; i < kNameRefreshIndexes; ++i) QV_OSD_ChName_Refresh(chn, i, 0);
    return 0;
}

int QV_OSD_AllName_Refresh(void) {
    for (int chn = 0; chn < kNameRefreshIndexes; ++chn) QV_OSD_ChnAllName_Refresh(chn);
    return 0;
}

int QV_OSD_ChnTime_Refresh(int chn) {
    for (int i = 0; i < kNameRefreshIndexes; ++i) QV_OSD_ChName_Refresh(chn, i, 1);
    return 0;
}

int QV_OSD_AllTime_Refresh(void) {
    for (int chn = 0; chn < kNameRefreshIndexes; ++chn) QV_OSD_ChnTime_Refresh(chn);
    return 0;
}

int QV_OSD_All_Refresh(void) {
    // Keeps a full refresh from working on titles whose regions have been destroyed and not yet
    // rebuilt.
    if (nOsdRebuild) return 0;
    QV_OSD_AllTime_Refresh();
    QV_OSD_AllName_Refresh();
    return 0;
}

int QV_OSD_Show_Refresh(int chn, int index, int stream) {
    OsdLogo* logo;
    if (int r = slot_record(chn, index, stream, __FUNCTION__, "QV_Check_Show_Refresh param err",
                            "QV_Check_Show_Refresh Get Handle Err", &logo))
        return r;
    OSD_NEED_SETTINGS(-1);
    const int wanted = QV_OSD_GetShow(chn, index, stream);
    // The region is touched only when the flag differs from the last one recorded, so repeated
    // refreshes cost no MPI calls.
    if (wanted != logo->nShow) {
        HI_OSD_Set_Show(logo, wanted);
        logo->nShow = static_cast<HI_U8>(wanted);
    }
    return 0;
}

int QV_OSD_ChnShow_Refresh(int chn) {
    if (chn < 0) return -1;
    // Covers indexes 0 and 1 only, unlike the origin and colour loops, which run to
    // OSD_SLOTS_PER_CHN.
    for_both_streams(chn, 2, QV_OSD_Show_Refresh);
    return 0;
}

int QV_OSD_Org_Refresh(int chn, int index, int stream) {
    OsdLogo* logo;
    if (int r = slot_record(chn, index, stream, __FUNCTION__, "QV_OSD_Org_Refresh param err",
                            "QV_OSD_Org_Refresh Get Handle Err", &logo))
        return r;
    take_slot_origin(chn, index, stream, logo);
    return HI_OSD_Refresh_Org(logo);
}

int QV_OSD_ChnOrg_Refresh(int chn) {
    if (chn < 0) return -1;
    for_both_streams(chn, OSD_SLOTS_PER_CHN, QV_OSD_Org_Refresh);
    return 0;
}

int QV_OSD_Color_Refresh(int chn, int index, int stream) {
    OsdLogo* logo;
    if (int r = slot_record(chn, index, stream, __FUNCTION__, "QV_OSD_Color_Refresh param err", nullptr, &logo))
        return r;
    // Colours are looked up per channel, so its slots share one set. A failed lookup returns
    // before any repaint.
    if (QV_OSD_GetColor(chn, &logo->stColor) != 0) return -1;
    return HI_OSD_Refresh_Color(logo);
}

int QV_OSD_ChnColor_Refresh(int chn) {
    if (chn < 0) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_ChnColor_Refresh param err");
        return -1;
    }
    for_both_streams(chn, OSD_SLOTS_PER_CHN, QV_OSD_Color_Refresh);
    return 0;
}

int QV_OSD_Destory(int chn, int index, int stream) {
    OsdLogo* logo;
    if (int r = slot_record(chn, index, stream, __FUNCTION__, nullptr, nullptr, &logo)) return r;
    // With the stored text cleared, a later QV_OSD_ChName_Refresh sees any non-empty title as
    // changed. The record itself stays in its slot for QV_OSD_Rebuild.
    memset(logo->szTitle, 0, sizeof logo->szTitle);
    return HI_OSD_Destroy(logo);
}

// Expects QV_OSD_Destory to have run first, since HI_OSD_Build creates a region under the record's
// existing handle. The settings are loaded before the build because it measures the text and
// applies nShow.
int QV_OSD_Rebuild(int chn, int index, int stream) {
    OsdLogo* logo;
    if (int r = slot_record(chn, index, stream, __FUNCTION__, nullptr, nullptr, &logo)) return r;
    OSD_NEED_SETTINGS(-1);
    take_slot_origin(chn, index, stream, logo);
    QV_OSD_GetColor(chn, &logo->stColor);
    QV_OSD_GetTitle(chn, index, stream, logo->szTitle);
    logo->nShow = static_cast<HI_U8>(QV_OSD_GetShow(chn, index, stream));
    return HI_OSD_Build(logo);
}

int QV_OSD_ChnReBuild(int chn) {
    if (chn < 0) return -1;
    nOsdRebuild = 1;
    // A separate pass, so the channel's old regions are gone before the first new one is created.
    for_both_streams(chn, OSD_SLOTS_PER_CHN, QV_OSD_Destory);
    for_both_streams(chn, OSD_SLOTS_PER_CHN, QV_OSD_Rebuild);
    nOsdRebuild = 0;
    return 0;
}
