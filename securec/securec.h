/* Bounded memory copy and fill. */
#ifndef SECUREC_H
#define SECUREC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int errno_t;

#define EOK 0
#ifndef EINVAL
#define EINVAL 22
#endif
#ifndef ERANGE
#define ERANGE 34
#endif
#ifndef EOVERLAP
#define EOVERLAP 54
#endif
/* The destination was cleared because the call could not complete. */
#define EINVAL_AND_RESET (EINVAL | 128)
#define ERANGE_AND_RESET (ERANGE | 128)
#define EOVERLAP_AND_RESET (EOVERLAP | 128)

/* Largest destination the functions accept. */
#define SECUREC_MEM_MAX_LEN ((size_t)0x7fffffffUL)

/* Copies count bytes of src to dest, whose size is destMax.
 * dest null, destMax 0 or above the limit: EINVAL / ERANGE, nothing written.
 * src null: dest cleared, EINVAL_AND_RESET.
 * count above destMax: dest cleared, ERANGE_AND_RESET.
 * overlapping ranges: dest cleared, EOVERLAP_AND_RESET. */
errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count);

/* Fills count bytes of dest with c. count above destMax fills destMax bytes
 * and returns ERANGE_AND_RESET. */
errno_t memset_s(void* dest, size_t destMax, int c, size_t count);

#ifdef __cplusplus
}
#endif

#endif
