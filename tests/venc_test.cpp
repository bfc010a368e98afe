// The host model's encoder unit and the user memory blocks of the SYS unit.
#include <gtest/gtest.h>

#include <cstring>

#include "hi_sys.h"
#include "hi_venc.h"
#include "mpi_test.h"

namespace {

class Mmz : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mpi_test::start_system()); }
    void TearDown() override { mpi_test::reset_platform(); }
};

// A block is mapped at both addresses, is listed while it lives, and can be
// freed once, only by its own pair of addresses.
TEST_F(Mmz, AllocMapsTheBlockAndFreeTakesItBack) {
    HI_U64 phys = 0;
    HI_VOID* vir = nullptr;
    ASSERT_EQ(HI_MPI_SYS_MmzAlloc(&phys, &vir, nullptr, nullptr, 8704 * 8), HI_SUCCESS);
    std::memset(vir, 0x5E, 8704 * 8);
    auto* mapped = static_cast<uint8_t*>(HI_MPI_SYS_Mmap(phys + 8704 * 7, 8704));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped[8703], 0x5E);
    EXPECT_EQ(HI_MPI_SYS_Munmap(mapped, 8704), HI_SUCCESS);

    auto live = mpi_test::mmz_blocks();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].phys, phys);
    EXPECT_EQ(live[0].size, 8704u * 8);

    EXPECT_EQ(HI_MPI_SYS_MmzFree(phys, static_cast<uint8_t*>(vir) + 1), HI_ERR_SYS_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_SYS_MmzFree(phys, vir), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_SYS_MmzFree(phys, vir), HI_ERR_SYS_ILLEGAL_PARAM);
    EXPECT_TRUE(mpi_test::mmz_blocks().empty());
}

TEST_F(Mmz, AllocRefusesBadArguments) {
    HI_U64 phys = 0;
    HI_VOID* vir = nullptr;
    EXPECT_EQ(HI_MPI_SYS_MmzAlloc(nullptr, &vir, nullptr, nullptr, 64), HI_ERR_SYS_NULL_PTR);
    EXPECT_EQ(HI_MPI_SYS_MmzAlloc(&phys, nullptr, nullptr, nullptr, 64), HI_ERR_SYS_NULL_PTR);
    EXPECT_EQ(HI_MPI_SYS_MmzAlloc(&phys, &vir, nullptr, nullptr, 0), HI_ERR_SYS_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_SYS_MmzAlloc(&phys, &vir, nullptr, "no-such-zone", 64), HI_ERR_SYS_ILLEGAL_PARAM);
    EXPECT_TRUE(mpi_test::mmz_blocks().empty());
}

}  // namespace
