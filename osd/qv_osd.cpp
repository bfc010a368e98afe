// The title interface: the title settings with the source-name and colour
// tables, the window size classes, the slots of the title records, and the
// readers of the settings that a title build uses.
#include "qv_osd.h"

#include <stdlib.h>
#include <string.h>

#include "osd_print.h"
#include "qv_osd_api.h"

// Gathers what a window's title is made of and has the title's record created in that window's
// slot. QV_OSD_Init allocates the settings on first use, refills them for the window, reads them
// back through the getters and passes the results to HI_Create_Osd. There is one settings block
// for all windows, so the getters answer for the window initialised last, while pGOsdLog keeps a
// record pointer per window. Readers of the settings refuse to work before the first QV_OSD_Init
// and after QV_OSD_unInit, which frees the settings but not the records.
OsdLogo* pGOsdLog[OSD_MAX_SLOTS];
video_osd_status* pvideo_osd_status;
int ipc_conf[2];

namespace {

// Indexed by the reduced title code, so the order matters. Names are copied with strcpy and must
// stay shorter than OSD_NAME_LEN.
const char* const kSourceNames[10] = {"HDMI",   "ZH-1-1", "ZH-1-2", "ZH-2-1", "ZH-2-2",
                                      "ZC-1-1", "ZC-1-2", "ZC-2-1", "ZC-2-2", "CAMER"};

// In the order of tm_wday, where 0 is Sunday.
const char* const S_WEEK[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

constexpr HI_U16 kFgAlpha = 127;
constexpr HI_U16 kBgAlpha = 0;

// localtime_r fills the caller's struct rather than a shared static one.
int system_local_time(struct tm* now) {
    const time_t t = time(nullptr);
    return localtime_r(&t, now) ? 0 : -1;
}

// Not null at any time, as QV_OSD_SetTimeSource swaps null for the system clock;
// QV_OSD_GetTimeTitle calls it untested.
QV_OSD_TimeSource g_time_source = system_local_time;

}  // namespace

int QV_OSD_Init(int vochn, int winclass, int titlecode, int selected) {
    OSD_PRT(QV_OSD_SRC, "QV_OSD_Init Start... %d", 9);
    if (!OSD_SLOT_VALID(vochn)) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_Init vochn %d Err", vochn);
        return -1;
    }
    // Later calls reuse the block, whichever window they are for.
    if (!pvideo_osd_status) {
        pvideo_osd_status = static_cast<video_osd_status*>(calloc(1, sizeof *pvideo_osd_status));
        if (!pvideo_osd_status) {
            OSD_PRT(QV_OSD_SRC, "QV_OSD_Init malloc settings error");
            return -1;
        }
    }
    // Translates the class into the type numbers of QV_OSD_GetOrg: full becomes 0, while 4, 9 and
    // 10 stay as they are.
    int window_class;
    switch (winclass) {
        case OSD_WINCLASS_FULL: window_class = 0; break;
        case OSD_WINCLASS_QUAD:
        case OSD_WINCLASS_SMALL:
        case OSD_WINCLASS_BIG: window_class = winclass; break;
        default: OSD_PRT(QV_OSD_SRC, "QV_OSD_Init winclass %d Err", winclass); return -1;
    }
    // Has to run before the getters below, which read the name, colour and show flags it sets.
    QV_OSD_SetOsdPosDefault(titlecode, winclass, selected);

    OsdPoint origin = {0, 0};
    // The selected window alone gets an offset: in the four-window layout it starts at (400, 150),
    // the others at (0, 0).
    QV_OSD_GetOrg(0, 0, selected == 1 ? window_class : 0, &origin);
    OsdColor colours;
    QV_OSD_GetColor(0, &colours);
    // Zeroed because QV_OSD_GetTitle writes nothing while names are switched off.
    char title[OSD_TITLE_LEN] = {0};
    QV_OSD_GetTitle(0, vochn, 0, title);
    const int font = QV_OSD_GetFontInt(0, vochn, 0);
    const int show = QV_OSD_GetShow(0, vochn, 0);

    // A failed creation is printed, but the function still returns 0; -1 is kept for bad arguments
    // and a failed allocation of the settings.
    if (!HI_Create_Osd(vochn, &pGOsdLog[vochn], vochn, origin, colours, title, static_cast<HI_S16>(font),
                       static_cast<HI_U8>(show)))
        OSD_PRT(QV_OSD_SRC, "HI_Create_Osd %d %d %d failed !", 0, vochn, 0);

    OSD_PRT(QV_OSD_SRC, "QV_OSD_Init End...");
    char stars[OSD_STAR_LINE + 1];
    memset(stars, '*', OSD_STAR_LINE);
    stars[OSD_STAR_LINE] = '\0';
    puts(stars);
    return 0;
}

int QV_OSD_Destory1(int vochn, int, int) {
    if (!OSD_SLOT_VALID(vochn)) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_Destory1 vochn %d Err", vochn);
        return -1;
    }
    OsdLogo* logo = QV_OSD_GetLogoHandle1(vochn, 0, 0);
    // -2 tells an empty slot from a window number out of range, which gives -1.
    if (!logo) return -2;
    memset(logo->szTitle, 0, sizeof logo->szTitle);
    return HI_OSD_Destroy(logo);
}

int QV_OSD_SetOsdPosDefault(int titlecode, int winclass, int selected) {
    OSD_NEED_SETTINGS(-1);
    video_osd_status* s = pvideo_osd_status;
    s->nDateShow = 1;
    s->nNameShow = 1;
    s->nColorIndex = selected == 1 ? OSD_COLOR_SELECTED : OSD_COLOR_NORMAL;
    s->nClockShow = 1;
    s->nTimeShow = 1;
    s->nDateFormat = 0;
    s->nOtherShow = 0;
    // Clearing the old name leaves the title empty, not that of the previous window, when the code
    // below is unknown.
    if (s->szName[0] != '\0') memset(s->szName, 0, sizeof s->szName);

    int code = titlecode;
    // Three code ranges share the ten names: 193 becomes 3, "ZH-2-1", and 104 becomes 4, "ZH-2-2".
    if (code >= 190 && code <= 199) code -= 190;
    if (code >= 100 && code <= 109) code -= 100;
    if (code >= 0 && code <= 9)
        strcpy(s->szName, kSourceNames[code]);
    else
        puts("title error");

    // The size is kept for QV_OSD_GetOrg, which places the time title by its height. An unknown
    // class leaves the previous size.
    switch (winclass) {
        case OSD_WINCLASS_FULL: ipc_conf[0] = 1920, ipc_conf[1] = 1080; break;
        case OSD_WINCLASS_QUAD: ipc_conf[0] = 960, ipc_conf[1] = 540; break;
        case OSD_WINCLASS_SMALL: ipc_conf[0] = 384, ipc_conf[1] = 216; break;
        case OSD_WINCLASS_BIG: ipc_conf[0] = 1536, ipc_conf[1] = 864; break;
        default: break;
    }
    return 0;
}

int QV_OSD_GetColor(int chn, OsdColor* out) {
    if (chn < 0 || !out) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_GetColor Param Err");
        return -1;
    }
    OSD_NEED_SETTINGS(-1);
    HI_U16 text, edge, selected;
    // Colours are ARGB1555: 0xFC00 is the alpha bit plus five red bits. OSD_COLOR_SELECTED (3) has
    // its own case, while OSD_COLOR_NORMAL (5) falls to the default, white with a black edge.
    switch (pvideo_osd_status->nColorIndex) {
        case 1: text = 0x8000, edge = 0xFFFF, selected = 0xFFFF; break;
        case 2: text = 0xFFE0, edge = 0x8000, selected = 0xFFFF; break;
        case 3: text = 0xFC00, edge = 0x8000, selected = 0xFFFF; break;
        case 4: text = 0x801F, edge = 0x8000, selected = 0xFFFF; break;
        default: text = 0xFFFF, edge = 0x8000, selected = 0x8000; break;
    }
    *out = OsdColor{text, text, kBgAlpha, kFgAlpha, edge, selected};
    return 0;
}

int QV_OSD_GetTitle(int chn, int vochn, int kind, char* dst) {
    if (!dst) return -1;
    switch (kind) {
        case 0: return QV_OSD_GetChNameTitle(chn, vochn, dst);
        case 1: return QV_OSD_GetTimeTitle(chn, vochn, dst);
        // Other kinds count as success and leave dst as it was.
        default: return 0;
    }
}

int QV_OSD_GetChNameTitle(int, int, char* dst) {
    OSD_NEED_SETTINGS(-1);
    // With names off dst is not even terminated, so the caller must hand in an initialised buffer.
    if (pvideo_osd_status->nNameShow) {
        // Copies a fixed 63 bytes and then the terminator, so dst needs at least OSD_NAME_LEN
        // bytes.
        memcpy(dst, pvideo_osd_status->szName, OSD_NAME_LEN - 1);
        dst[OSD_NAME_LEN - 1] = '\0';
    }
    return 0;
}

int QV_OSD_GetTimeTitle(int, int, char* dst) {
    OSD_NEED_SETTINGS(-1);
    const video_osd_status* s = pvideo_osd_status;
    struct tm now = {};
    // The clock is asked before the flags are looked at, so its failure gives -1 even when nothing
    // is to be shown.
    if (g_time_source(&now) != 0) return -1;
    if (!s->nDateShow && !s->nClockShow && !s->nTimeShow) return 0;
    if (s->nDateShow) {
        const int year = now.tm_year + 1900, month = now.tm_mon + 1, day = now.tm_mday;
        // 5 March 2024 reads 2024-03-05 in format 0, 03-05-2024 in format 1 and 05-03-2024 in any
        // other.
        switch (s->nDateFormat) {
            case 0: snprintf(dst, OSD_TITLE_LEN, "%04d-%02d-%02d", year, month, day); break;
            case 1: snprintf(dst, OSD_TITLE_LEN, "%02d-%02d-%04d", month, day, year); break;
            default: snprintf(dst, OSD_TITLE_LEN, "%02d-%02d-%04d", day, month, year); break;
        }
    }
    if (s->nClockShow) {
        // The clock goes after what dst holds, written into its own free space.
        const size_t used = strnlen(dst, OSD_TITLE_LEN - 1);
        // A time source put in by a caller may leave a weekday out of range; it then shows as SUN
        // instead of indexing past the table.
        const int weekday = now.tm_wday >= 0 && now.tm_wday < 7 ? now.tm_wday : 0;
        snprintf(dst + used, OSD_TITLE_LEN - used, " %02d:%02d:%02d %s", now.tm_hour, now.tm_min, now.tm_sec,
                 S_WEEK[weekday]);
    }
    return 0;
}

// Reports success and leaves the buffer untouched, as does the next function.
int QV_OSD_GetFrameTitle(int, int, char*) { return 0; }
int QV_OSD_GetPTZTitle(int, int, char*) { return 0; }

int QV_OSD_GetFontInt(int, int, int) { return 5; }

int QV_OSD_GetShow(int, int, int kind) {
    // Missing settings read as hidden (0), not as an error code.
    OSD_NEED_SETTINGS(0);
    const video_osd_status* s = pvideo_osd_status;
    switch (kind) {
        case 0: return s->nNameShow;
        case 1: return (s->nClockShow || s->nDateShow || s->nTimeShow || s->nOtherShow) ? 1 : 0;
        default: return 0;
    }
}

int QV_OSD_GetOrg(int, int kind, int type, OsdPoint* out) {
    if (!out) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_GetOrg Param Err");
        return -1;
    }
    if (kind == 0) {
        // A type without a case leaves *out unchanged and still returns 0, so callers should
        // initialise the point, as QV_OSD_Init does.
        switch (type) {
            case 0: *out = {0, 0}; break;
            case 4: *out = {400, 150}; break;
            case 9: *out = {130, 100}; break;
            case 10: *out = {700, 350}; break;
            default: break;
        }
    } else if (kind == 1) {
        // 32 rows above the bottom edge of the window class last set: a height of 540 gives y =
        // 508.
        if (type == 0) *out = {0, static_cast<HI_U16>(ipc_conf[1] - 32)};
        if (type == 1) *out = {0, 0};
    }
    return 0;
}

int QV_OSD_GetMenuColor(int flag, OsdColor* out) {
    if (flag != 0 || !out) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_GetMenuColor Param Err");
        return -1;
    }
    *out = OsdColor{0x8000, 0xFFFF, 127, 127, 0x8000, 0xFFE0};
    return 0;
}

// Gives 2.0 for standard 0 and 1.5 for standard 1; 0 stands for an unknown standard.
float QV_OSD_GetOsdRateX(int, int standard) {
    if (standard == 0) return 1280.0f / 640.0f;
    if (standard == 1) return 960.0f / 640.0f;
    return 0.0f;
}

float QV_OSD_GetOsdRateY(int, int standard) {
    if (standard == 0) return 3.0f;
    if (standard == 1) return 1.0f;
    return 0.0f;
}

// One switch drives date, clock and time together and leaves the name alone. The next QV_OSD_Init
// overwrites these values with its defaults.
int QV_OSD_SetOsdParams(int format, int on) {
    OSD_NEED_SETTINGS(-1);
    pvideo_osd_status->nDateShow = on;
    pvideo_osd_status->nClockShow = on;
    pvideo_osd_status->nTimeShow = on;
    pvideo_osd_status->nDateFormat = static_cast<HI_U8>(format);
    return 0;
}

int QV_OSD_unInit(void) {
    free(pvideo_osd_status);
    // The null pointer is what OSD_NEED_SETTINGS tests and what makes the next QV_OSD_Init
    // allocate again; it also makes a second call here harmless.
    pvideo_osd_status = nullptr;
    return 0;
}

void QV_OSD_SetTimeSource(QV_OSD_TimeSource source) { g_time_source = source ? source : system_local_time; }

OsdLogo* QV_OSD_GetLogoHandle1(int vochn, int, int) {
    if (!OSD_SLOT_VALID(vochn)) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_GetLogoHandle1 vochn %d Err", vochn);
        return nullptr;
    }
    // Null here means that the slot is empty.
    return pGOsdLog[vochn];
}

OsdLogo* QV_OSD_GetLogoHandle(int chn, int index, int stream) {
    if (chn < 0 || index < 0 || index >= OSD_SLOTS_PER_CHN || stream != 0) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_GetLogoHandle param err");
        return nullptr;
    }
    // Channel 2 with index 1 is slot 7. stream must be 0, so it adds nothing, and the 48 slots end
    // at channel 15.
    const long slot = long(chn) * OSD_SLOTS_PER_CHN + index + stream;
    if (slot >= OSD_MAX_SLOTS) {
        OSD_PRT(QV_OSD_SRC, "QV_OSD_GetLogoHandle index err %ld", slot);
        return nullptr;
    }
    return pGOsdLog[slot];
}
