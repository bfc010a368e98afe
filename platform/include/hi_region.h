/* RGN unit: overlay regions drawn over the pictures of output windows.
 *
 * A region is created under a handle of the program's choosing, receives a
 * bitmap, and is attached to one or more output windows (module HI_ID_VO,
 * device = video layer, channel = window). The output blends every shown
 * region into its window when it composes a picture.
 *
 * Limits of this platform:
 * - handles 0 .. RGN_HANDLE_MAX - 1; a handle in use is refused on create;
 * - only extended overlay regions (OVERLAYEX_RGN) of ARGB1555 pixels;
 * - region and bitmap width and height from RGN_OVERLAYEX_MIN_SIZE to
 *   RGN_OVERLAYEX_MAX_SIZE pixels, both even; 1 .. RGN_MAX_CANVAS_NUM canvases;
 * - a region's position on a window is not negative; what lies outside the
 *   window is not drawn;
 * - alphas 0 (transparent) .. RGN_ALPHA_MAX (opaque): pixels with bit 15 set
 *   blend at the foreground alpha, the others at the background alpha;
 * - display layers 0 .. RGN_OVERLAYEX_MAX_LAYER, drawn in ascending order. */
#ifndef HI_REGION_H
#define HI_REGION_H

#include "hi_errors.h"
#include "hi_sys.h"
#include "hi_types.h"
#include "hi_video.h"

#define RGN_HANDLE_MAX 1024
#define RGN_OVERLAYEX_MIN_SIZE 2
#define RGN_OVERLAYEX_MAX_SIZE 4096
#define RGN_ALPHA_MAX 255
#define RGN_OVERLAYEX_MAX_LAYER 15
#define RGN_MAX_CANVAS_NUM 6

typedef enum {
    OVERLAY_RGN = 0,
    COVER_RGN = 1,
    COVEREX_RGN = 2,
    OVERLAYEX_RGN = 3,
    MOSAIC_RGN = 4,
    RGN_BUTT
} RGN_TYPE_E;

/* Attributes of an extended overlay region. */
typedef struct {
    PIXEL_FORMAT_E enPixelFmt;
    HI_U32 u32BgColor; /* pixel value of the canvas before any bitmap */
    SIZE_S stSize;
    HI_U32 u32CanvasNum;
} OVERLAYEX_ATTR_S;

typedef union {
    OVERLAYEX_ATTR_S stOverlayEx;
} RGN_ATTR_U;

typedef struct {
    RGN_TYPE_E enType;
    RGN_ATTR_U unAttr;
} RGN_ATTR_S;

/* How an extended overlay region shows on one window. */
typedef struct {
    POINT_S stPoint; /* top-left corner, relative to the window */
    HI_U32 u32FgAlpha;
    HI_U32 u32BgAlpha;
    HI_U32 u32Layer;
} OVERLAYEX_CHN_ATTR_S;

typedef union {
    OVERLAYEX_CHN_ATTR_S stOverlayExChn;
} RGN_CHN_ATTR_U;

typedef struct {
    HI_BOOL bShow;
    RGN_TYPE_E enType;
    RGN_CHN_ATTR_U unChnAttr;
} RGN_CHN_ATTR_S;

/* Pixels handed to a region; the platform copies them during the call. */
typedef struct {
    PIXEL_FORMAT_E enPixelFormat;
    HI_U32 u32Width;
    HI_U32 u32Height;
    HI_VOID* pData; /* u32Width x u32Height pixels, rows without padding */
} BITMAP_S;

#define HI_ERR_RGN_INVALID_CHNID HI_DEF_ERR(HI_ID_RGN, HI_ERRNO_INVALID_CHNID)
#define HI_ERR_RGN_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_RGN, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_RGN_EXIST HI_DEF_ERR(HI_ID_RGN, HI_ERRNO_EXIST)
#define HI_ERR_RGN_UNEXIST HI_DEF_ERR(HI_ID_RGN, HI_ERRNO_UNEXIST)
#define HI_ERR_RGN_NULL_PTR HI_DEF_ERR(HI_ID_RGN, HI_ERRNO_NULL_PTR)
#define HI_ERR_RGN_NOT_SUPPORT HI_DEF_ERR(HI_ID_RGN, HI_ERRNO_NOT_SUPPORT)
#define HI_ERR_RGN_NOMEM HI_DEF_ERR(HI_ID_RGN, HI_ERRNO_NOMEM)
#define HI_ERR_RGN_NOT_READY HI_DEF_ERR(HI_ID_RGN, HI_ERRNO_NOT_READY)

#ifdef __cplusplus
extern "C" {
#endif

HI_S32 HI_MPI_RGN_Create(RGN_HANDLE Handle, const RGN_ATTR_S* pstRegion);
/* Destroying a region detaches it from every window first. */
HI_S32 HI_MPI_RGN_Destroy(RGN_HANDLE Handle);
HI_S32 HI_MPI_RGN_GetAttr(RGN_HANDLE Handle, RGN_ATTR_S* pstRegion);

HI_S32 HI_MPI_RGN_SetBitMap(RGN_HANDLE Handle, const BITMAP_S* pstBitmap);

HI_S32 HI_MPI_RGN_AttachToChn(RGN_HANDLE Handle, const MPP_CHN_S* pstChn, const RGN_CHN_ATTR_S* pstChnAttr);
HI_S32 HI_MPI_RGN_DetachFromChn(RGN_HANDLE Handle, const MPP_CHN_S* pstChn);
HI_S32 HI_MPI_RGN_SetDisplayAttr(RGN_HANDLE Handle, const MPP_CHN_S* pstChn, const RGN_CHN_ATTR_S* pstChnAttr);
HI_S32 HI_MPI_RGN_GetDisplayAttr(RGN_HANDLE Handle, const MPP_CHN_S* pstChn, RGN_CHN_ATTR_S* pstChnAttr);

#ifdef __cplusplus
}
#endif

#endif
