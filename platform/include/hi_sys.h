/* SYS unit: system start and stop, bindings between units, memory access. */
#ifndef HI_SYS_H
#define HI_SYS_H

#include "hi_errors.h"
#include "hi_types.h"

/* Address of one channel of one unit. */
typedef struct {
    MOD_ID_E enModId;
    HI_S32 s32DevId;
    HI_S32 s32ChnId;
} MPP_CHN_S;

/* VI-VPSS working mode of one input pipe. */
typedef enum {
    VI_OFFLINE_VPSS_OFFLINE = 0,
    VI_OFFLINE_VPSS_ONLINE = 1,
    VI_ONLINE_VPSS_OFFLINE = 2,
    VI_ONLINE_VPSS_ONLINE = 3,
    VI_PARALLEL_VPSS_OFFLINE = 4,
    VI_PARALLEL_VPSS_PARALLEL = 5,
    VI_VPSS_MODE_BUTT
} VI_VPSS_MODE_E;

#define VI_MAX_PIPE_NUM 10

typedef struct {
    VI_VPSS_MODE_E aenMode[VI_MAX_PIPE_NUM];
} VI_VPSS_MODE_S;

#ifdef __cplusplus
static_assert(sizeof(MPP_CHN_S) == 12, "MPP_CHN_S is three 32-bit fields");
static_assert(sizeof(VI_VPSS_MODE_S) == 40, "the VI-VPSS mode table is ten 32-bit codes");
extern "C" {
#endif

HI_S32 HI_MPI_SYS_Init(HI_VOID);
HI_S32 HI_MPI_SYS_Exit(HI_VOID);

HI_S32 HI_MPI_SYS_Bind(const MPP_CHN_S* pstSrcChn, const MPP_CHN_S* pstDestChn);
HI_S32 HI_MPI_SYS_UnBind(const MPP_CHN_S* pstSrcChn, const MPP_CHN_S* pstDestChn);
HI_S32 HI_MPI_SYS_GetBindbyDest(const MPP_CHN_S* pstDestChn, MPP_CHN_S* pstSrcChn);

/* Assigns the memory zone a unit's channel takes its buffers from; a null or empty
 * name is the default zone. */
HI_S32 HI_MPI_SYS_SetMemConfig(const MPP_CHN_S* pstMppChn, const HI_CHAR* pcMmzName);

HI_S32 HI_MPI_SYS_GetVIVPSSMode(VI_VPSS_MODE_S* pstVIVPSSMode);
HI_S32 HI_MPI_SYS_SetVIVPSSMode(const VI_VPSS_MODE_S* pstVIVPSSMode);

/* Maps a range of platform memory into the process. */
HI_VOID* HI_MPI_SYS_Mmap(HI_U64 u64PhyAddr, HI_U32 u32Size);
HI_S32 HI_MPI_SYS_Munmap(HI_VOID* pVirAddr, HI_U32 u32Size);

/* Allocates u32Len bytes of platform memory, mapped into the process: the
 * physical address and the process address of its first byte come back. The
 * block name is free text (may be null); the zone is a memory-zone name, null
 * or empty for the default zone. The block lives until HI_MPI_SYS_MmzFree or
 * the end of the process; SYS exit does not free it. */
HI_S32 HI_MPI_SYS_MmzAlloc(HI_U64* pu64PhyAddr, HI_VOID** ppVirAddr, const HI_CHAR* strMmb, const HI_CHAR* strZone,
                           HI_U32 u32Len);
/* Frees a block of HI_MPI_SYS_MmzAlloc, named by both of its addresses. */
HI_S32 HI_MPI_SYS_MmzFree(HI_U64 u64PhyAddr, HI_VOID* pVirAddr);

#ifdef __cplusplus
}
#endif

#endif
