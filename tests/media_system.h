// Starts the host model's media system for a test.
#pragma once

#include <gtest/gtest.h>

#include "hi_sys.h"
#include "hi_vb.h"

// Starts the media system with one small common pool.
inline void start_media_system() {
    VB_CONFIG_S cfg{};
    cfg.u32MaxPoolCnt = 1;
    cfg.astCommPool[0].u64BlkSize = 4096;
    cfg.astCommPool[0].u32BlkCnt = 1;
    ASSERT_EQ(HI_MPI_VB_SetConfig(&cfg), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
}

