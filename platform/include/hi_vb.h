/* VB unit: common and module buffer pools. */
#ifndef HI_VB_H
#define HI_VB_H

#include "hi_errors.h"
#include "hi_types.h"

#define VB_MAX_COMM_POOLS 16
#define MAX_MMZ_NAME_LEN 16
#define VB_MAX_USER 16

/* Users of module pools. */
typedef enum {
    VB_UID_VI = 0,
    VB_UID_VO = 1,
    VB_UID_VGS = 2,
    VB_UID_VENC = 3,
    VB_UID_VDEC = 4,
    VB_UID_H265E = 5,
    VB_UID_H264E = 6,
    VB_UID_JPEGE = 7,
    /* The end marker is 16, not 8: codes 8 to 15 have no name here, yet a check against
       VB_UID_BUTT lets them through. */
    VB_UID_BUTT = VB_MAX_USER
} VB_UID_E;

typedef enum { VB_REMAP_MODE_NONE = 0, VB_REMAP_MODE_NOCACHE = 1, VB_REMAP_MODE_CACHED = 2 } VB_REMAP_MODE_E;

typedef struct {
    HI_U64 u64BlkSize;
    HI_U32 u32BlkCnt;
    VB_REMAP_MODE_E enRemapMode;
    /* Held inside the entry, so copying the entry copies the name; with its terminating zero a
       name has at most 15 characters. */
    HI_CHAR acMmzName[MAX_MMZ_NAME_LEN];
} VB_POOL_CONFIG_S;

typedef struct {
    HI_U32 u32MaxPoolCnt;
    VB_POOL_CONFIG_S astCommPool[VB_MAX_COMM_POOLS];
} VB_CONFIG_S;

typedef struct {
    HI_U32 u32SupplementConfig;
} VB_SUPPLEMENT_CONFIG_S;

#ifdef __cplusplus
static_assert(sizeof(VB_POOL_CONFIG_S) == 32, "pool entry layout");
/* The count takes 4 bytes and 4 bytes of padding follow, because u64BlkSize needs 8-byte
   alignment; 16 entries of 32 bytes then give 8 + 512 = 520. */
static_assert(sizeof(VB_CONFIG_S) == 520, "VB_CONFIG_S is 520 bytes");
extern "C" {
#endif

HI_S32 HI_MPI_VB_SetConfig(const VB_CONFIG_S* pstVbConfig);
HI_S32 HI_MPI_VB_GetConfig(VB_CONFIG_S* pstVbConfig);
HI_S32 HI_MPI_VB_SetSupplementConfig(const VB_SUPPLEMENT_CONFIG_S* pstSupplementConfig);
HI_S32 HI_MPI_VB_Init(HI_VOID);
HI_S32 HI_MPI_VB_Exit(HI_VOID);

/* Takes the same record as the common pools, so one user can describe up to 16 pools. */
HI_S32 HI_MPI_VB_SetModPoolConfig(VB_UID_E enVbUid, const VB_CONFIG_S* pstVbConfig);
HI_S32 HI_MPI_VB_GetModPoolConfig(VB_UID_E enVbUid, VB_CONFIG_S* pstVbConfig);
HI_S32 HI_MPI_VB_InitModCommPool(VB_UID_E enVbUid);
HI_S32 HI_MPI_VB_ExitModCommPool(VB_UID_E enVbUid);

/* User pools: the id, or VB_INVALID_POOLID when the pool cannot be made. */
VB_POOL HI_MPI_VB_CreatePool(VB_POOL_CONFIG_S* pstVbPoolCfg);
HI_S32 HI_MPI_VB_DestroyPool(VB_POOL Pool);

#ifdef __cplusplus
}
#endif

#endif
