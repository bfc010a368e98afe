/* Window titles: the title interface, the title settings and records, and the
 * refresh operations on them.
 *
 * Every output window can carry a title, an overlay region under the handle of
 * the window number, naming the source the window shows: white, or red on the
 * window under the cursor. The module has no lock; one thread at a time uses
 * it (the main thread during the pipeline build, then the command thread while
 * it holds `mutex`). */
#ifndef QV_OSD_H
#define QV_OSD_H

#include <time.h>

#include "hi_types.h"

#define OSD_MAX_SLOTS 48      /* title records, indexed by window */
#define OSD_SLOTS_PER_CHN 3   /* the refreshes address slot channel * 3 + index */
#define OSD_MAX_LINES 11
#define OSD_TITLE_LEN 256     /* title text buffers, NUL included */
#define OSD_NAME_LEN 64
#define OSD_STAR_LINE 94

/* Window size classes of QV_OSD_Init. */
#define OSD_WINCLASS_FULL 1   /* 1920 x 1080, the one-window layout */
#define OSD_WINCLASS_QUAD 4   /* 960 x 540, a window of the four-window layout */
#define OSD_WINCLASS_SMALL 9  /* 384 x 216, a small window of the 9+1 layout */
#define OSD_WINCLASS_BIG 10   /* 1536 x 864, the big window of the 9+1 layout */

#define OSD_COLOR_NORMAL 5    /* white text, black edge */
#define OSD_COLOR_SELECTED 3  /* red text, black edge */

/* The colour block of a title: ARGB1555 words and alphas. */
typedef struct {
    HI_U16 nBaseColor;
    HI_U16 nTextColor;
    HI_U16 nBgAlpha;
    HI_U16 nFgAlpha;
    HI_U16 nEdgeColor;
    HI_U16 nSelColor;
} OsdColor;
#ifdef __cplusplus
static_assert(sizeof(OsdColor) == 12, "the colour block is six 16-bit words");
#endif

/* The title settings, refilled by every QV_OSD_Init. */
typedef struct {
    HI_S32 nDateShow;
    HI_S32 nClockShow;
    HI_S32 nTimeShow;
    HI_S32 nNameShow;
    HI_S32 nOtherShow;
    char szName[OSD_NAME_LEN];
    HI_U8 nDateFormat;
    HI_U8 nColorIndex;
} video_osd_status;

/* A position on a window. */
typedef struct {
    HI_U16 x;
    HI_U16 y;
} OsdPoint;

/* The title record of one window. */
typedef struct {
    HI_U32 vochn;
    HI_U8 nShow; /* 1 shown, 0 hidden, 255 destroyed */
    HI_U8 nLines;
    HI_U8 nCellHeight;
    HI_U8 nCellWidth;
    HI_U16 nWidth;  /* bitmap size in pixels */
    HI_U16 nHeight;
    HI_U16 nImaWidth; /* window size as last noted by HI_OSD_Check_ImaSizeChange */
    HI_U16 nImaHeight;
    HI_S16 nSpacing;
    HI_U16 nPixelMode;
    HI_U8 nOsdTitleMaxLen;
    HI_U8 nLineStart[OSD_MAX_LINES];
    HI_U8 nLineLen[OSD_MAX_LINES];
    char szTitle[OSD_TITLE_LEN];
    HI_U16 nOrgX;
    HI_U16 nOrgY;
    OsdColor stColor;
    HI_U16* pBitmap; /* nWidth x nHeight pixels, owned by the record */
    HI_S32 regHdl;   /* -1 for none */
    HI_S32 nSelLine; /* -1 for none */
} OsdLogo;

#define OSD_SHOW_DESTROYED 255

#ifdef __cplusplus
extern "C" {
#endif

extern OsdLogo* pGOsdLog[OSD_MAX_SLOTS];
extern video_osd_status* pvideo_osd_status;
extern int ipc_conf[2]; /* width and height of the window class last set */
extern int nOsdRebuild;

/* ---- the title interface ---- */
int QV_OSD_Init(int vochn, int winclass, int titlecode, int selected);
int QV_OSD_Destory1(int vochn, int unused1, int unused2);

/* ---- settings and their readers ---- */
int QV_OSD_SetOsdPosDefault(int titlecode, int winclass, int selected);
int QV_OSD_GetColor(int chn, OsdColor* out);
int QV_OSD_GetTitle(int chn, int vochn, int kind, char* dst);
int QV_OSD_GetChNameTitle(int chn, int vochn, char* dst);
/* dst holds OSD_TITLE_LEN bytes. */
int QV_OSD_GetTimeTitle(int chn, int vochn, char* dst);
int QV_OSD_GetFrameTitle(int chn, int vochn, char* dst);
int QV_OSD_GetPTZTitle(int chn, int vochn, char* dst);
int QV_OSD_GetFontInt(int chn, int vochn, int kind);
int QV_OSD_GetShow(int chn, int vochn, int kind);
int QV_OSD_GetOrg(int chn, int kind, int type, OsdPoint* out);
int QV_OSD_GetMenuColor(int flag, OsdColor* out);
float QV_OSD_GetOsdRateX(int chn, int standard);
float QV_OSD_GetOsdRateY(int chn, int standard);
int QV_OSD_SetOsdParams(int format, int on);
int QV_OSD_unInit(void);

/* The local time the time title shows; tests put their own in. A null source
 * restores the system clock. */
typedef int (*QV_OSD_TimeSource)(struct tm* now);
void QV_OSD_SetTimeSource(QV_OSD_TimeSource source);

/* ---- slots ---- */
OsdLogo* QV_OSD_GetLogoHandle1(int vochn, int unused1, int unused2);
OsdLogo* QV_OSD_GetLogoHandle(int chn, int index, int stream);

/* ---- refresh paths ---- */
int QV_OSD_ChName_Refresh(int chn, int index, int kind);
int QV_OSD_ChnAllName_Refresh(int chn);
int QV_OSD_AllName_Refresh(void);
int QV_OSD_ChnTime_Refresh(int chn);
int QV_OSD_AllTime_Refresh(void);
int QV_OSD_All_Refresh(void);
int QV_OSD_Show_Refresh(int chn, int index, int stream);
int QV_OSD_ChnShow_Refresh(int chn);
int QV_OSD_Org_Refresh(int chn, int index, int stream);
int QV_OSD_ChnOrg_Refresh(int chn);
int QV_OSD_Color_Refresh(int chn, int index, int stream);
int QV_OSD_ChnColor_Refresh(int chn);
int QV_OSD_Destory(int chn, int index, int stream);
int QV_OSD_Rebuild(int chn, int index, int stream);
int QV_OSD_ChnReBuild(int chn);

#ifdef __cplusplus
}
#endif

#endif
