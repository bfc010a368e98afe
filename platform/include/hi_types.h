/* Basic scalar types and constants of the media platform interface. */
#ifndef HI_TYPES_H
#define HI_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t HI_U8;
typedef uint16_t HI_U16;
typedef uint32_t HI_U32;
typedef uint64_t HI_U64;
typedef int8_t HI_S8;
typedef int16_t HI_S16;
typedef int32_t HI_S32;
typedef int64_t HI_S64;
typedef char HI_CHAR;
typedef float HI_FLOAT;
typedef double HI_DOUBLE;
typedef void HI_VOID;
/* Follows the pointer width of the process, 4 bytes on 32-bit and 8 on 64-bit, so a structure
   holding it changes layout between the two. */
typedef uintptr_t HI_UL;

/* An enum, so it takes a full word in structures where a C++ bool takes one byte. */
typedef enum { HI_FALSE = 0, HI_TRUE = 1 } HI_BOOL;

/* An integer zero, which C++ converts to a pointer without the cast that a void pointer would
   need. */
#define HI_NULL 0L
#define HI_SUCCESS 0
#define HI_FAILURE (-1)

/* Unit and channel numbers. */
typedef HI_S32 VB_POOL;
typedef HI_U32 VB_BLK;
typedef HI_S32 VDEC_CHN;
typedef HI_S32 VPSS_GRP;
typedef HI_S32 VPSS_CHN;
typedef HI_S32 VO_DEV;
typedef HI_S32 VO_LAYER;
typedef HI_S32 VO_CHN;
typedef HI_S32 VO_WBC;
typedef HI_S32 VI_DEV;
typedef HI_S32 VI_PIPE;
typedef HI_S32 VI_CHN;
typedef HI_S32 VENC_CHN;
typedef HI_S32 RGN_HANDLE;
typedef HI_S32 ISP_DEV;
typedef HI_S32 SENSOR_ID;

#define VB_INVALID_POOLID (-1)

#endif
