/* Error codes of the media platform.
 *
 * Layout of a code: 0xA0 in the top byte, the module id (MOD_ID_E) in the next
 * byte, a 3-bit level (4 for errors) and a 13-bit error number. */
#ifndef HI_ERRORS_H
#define HI_ERRORS_H

#include "hi_types.h"

typedef enum {
    HI_ID_CMPI = 0,
    HI_ID_VB = 1,
    HI_ID_SYS = 2,
    HI_ID_RGN = 3,
    HI_ID_VDEC = 5,
    HI_ID_AVS = 6,
    HI_ID_VPSS = 7,
    HI_ID_VENC = 8,
    HI_ID_VO = 15,
    HI_ID_VI = 16,
    HI_ID_ISP = 17,
    HI_ID_AI = 21,
    HI_ID_AO = 22,
    HI_ID_AENC = 23,
    HI_ID_ADEC = 24,
    HI_ID_HDMI = 41,
    HI_ID_MIPI = 42,
    HI_ID_MCF = 58,
} MOD_ID_E;

#define HI_ERR_APPID 0xA0000000u
#define HI_ERR_LEVEL_ERROR 4u

#define HI_DEF_ERR(mod, err) \
    ((HI_S32)(HI_ERR_APPID | ((HI_U32)(mod) << 16) | (HI_ERR_LEVEL_ERROR << 13) | (HI_U32)(err)))

/* Error numbers; the same number means the same thing in every module. */
typedef enum {
    HI_ERRNO_INVALID_DEVID = 1,  /* device or group number out of range */
    HI_ERRNO_INVALID_CHNID = 2,  /* channel number out of range */
    HI_ERRNO_ILLEGAL_PARAM = 3,  /* an argument or a record field is out of range */
    HI_ERRNO_EXIST = 4,          /* the object exists already */
    HI_ERRNO_UNEXIST = 5,        /* the object does not exist */
    HI_ERRNO_NULL_PTR = 6,       /* a required pointer is null */
    HI_ERRNO_NOT_CONFIG = 7,     /* attributes were not set before the call */
    HI_ERRNO_NOT_SUPPORT = 8,    /* not supported */
    HI_ERRNO_NOT_PERM = 9,       /* not allowed in the current state */
    HI_ERRNO_NOMEM = 12,         /* no memory, or not enough buffer blocks */
    HI_ERRNO_NOBUF = 13,         /* no buffer available now */
    HI_ERRNO_BUF_EMPTY = 14,     /* nothing to take */
    HI_ERRNO_BUF_FULL = 15,      /* queue full: try again later */
    HI_ERRNO_NOT_READY = 16,     /* the system or the unit is not started */
    HI_ERRNO_BADADDR = 17,       /* bad address */
    HI_ERRNO_BUSY = 18,          /* the unit is in use */
    HI_ERRNO_SIZE_NOT_ENOUGH = 19, /* the item can never fit in the space given */
    HI_ERRNO_TIMEOUT = 20,       /* waited and nothing arrived */
} HI_ERRNO_E;

#define HI_ERR_SYS_NULL_PTR HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_NULL_PTR)
#define HI_ERR_SYS_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_SYS_NOT_READY HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_NOT_READY)
#define HI_ERR_SYS_NOT_PERM HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_NOT_PERM)
#define HI_ERR_SYS_BUSY HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_BUSY)
#define HI_ERR_SYS_EXIST HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_EXIST)
#define HI_ERR_SYS_UNEXIST HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_UNEXIST)
#define HI_ERR_SYS_NOT_SUPPORT HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_NOT_SUPPORT)
#define HI_ERR_SYS_BADADDR HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_BADADDR)
#define HI_ERR_SYS_NOMEM HI_DEF_ERR(HI_ID_SYS, HI_ERRNO_NOMEM)

#define HI_ERR_VB_NULL_PTR HI_DEF_ERR(HI_ID_VB, HI_ERRNO_NULL_PTR)
#define HI_ERR_VB_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_VB, HI_ERRNO_ILLEGAL_PARAM)
#define HI_ERR_VB_NOT_CONFIG HI_DEF_ERR(HI_ID_VB, HI_ERRNO_NOT_CONFIG)
#define HI_ERR_VB_NOT_READY HI_DEF_ERR(HI_ID_VB, HI_ERRNO_NOT_READY)
#define HI_ERR_VB_NOT_PERM HI_DEF_ERR(HI_ID_VB, HI_ERRNO_NOT_PERM)
#define HI_ERR_VB_BUSY HI_DEF_ERR(HI_ID_VB, HI_ERRNO_BUSY)
#define HI_ERR_VB_NOMEM HI_DEF_ERR(HI_ID_VB, HI_ERRNO_NOMEM)
#define HI_ERR_VB_UNEXIST HI_DEF_ERR(HI_ID_VB, HI_ERRNO_UNEXIST)

#endif
