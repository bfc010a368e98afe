// The pack writers: what each pack adds to the file, by user address and by
// physical address out of a circular stream buffer, and failed writes.
#include <gtest/gtest.h>

#include <numeric>

#include "mpi_test.h"
#include "sample_comm_venc.h"
#include "sample_comm_venc_support.h"

namespace {

using venc_test::Bytes;
using venc_test::read_file;

// The members of a gtest fixture are built before SetUp and destroyed after TearDown, so dir_
// outlives the platform of each test.
class PackWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mpi_test::start_system()); }
    void TearDown() override { mpi_test::reset_platform(); }
    venc_test::WorkDir dir_;
};

// The stream borrows the vector's storage: the vector must outlive it and must not grow while it
// is in use. Taking a non-const reference keeps callers from passing a temporary.
VENC_STREAM_S stream_of(std::vector<VENC_PACK_S>& packs) {
    VENC_STREAM_S s = {};
    s.pstPack = packs.data();
    s.u32PackCount = static_cast<HI_U32>(packs.size());
    return s;
}

Bytes saved(const VENC_STREAM_S& s, HI_S32* result) {
    FILE* f = fopen("out.bin", "wb");
    *result = SAMPLE_COMM_VENC_SaveStream(f, &s);
    // Closing flushes what stdio still buffers, so the bytes are in the file before it is read
    // back.
    fclose(f);
    return read_file("out.bin");
}

TEST_F(PackWriter, WritesEachPayloadAfterItsOffset) {
    // The first pack holds 0 to 99 and skips 4, leaving 96 bytes; the second keeps its zero offset
    // and adds 3, so 99 bytes are expected.
    Bytes a(100), b = {7, 8, 9};
    std::iota(a.begin(), a.end(), 0);
    std::vector<VENC_PACK_S> packs(2);
    packs[0].pu8Addr = a.data();
    packs[0].u32Len = 100;
    packs[0].u32Offset = 4;
    packs[1].pu8Addr = b.data();
    packs[1].u32Len = 3;
    HI_S32 r;
    Bytes expected(a.begin() + 4, a.end());
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(saved(stream_of(packs), &r), expected);
    EXPECT_EQ(r, HI_SUCCESS);
}

TEST_F(PackWriter, PackWithOffsetBeyondItsLengthIsSkipped) {
    Bytes a = {1, 2, 3, 4}, b = {5, 6};
    std::vector<VENC_PACK_S> packs(2);
    packs[0].pu8Addr = a.data();
    packs[0].u32Len = 2;
    packs[0].u32Offset = 3;  // would be a copy of 2^32 - 1 bytes
    packs[1].pu8Addr = b.data();
    packs[1].u32Len = 2;
    HI_S32 r;
    // The second pack must still arrive: skipping one pack does not end the stream.
    EXPECT_EQ(saved(stream_of(packs), &r), b);
}

TEST_F(PackWriter, ShortWriteIsAFailure) {
    Bytes a(64, 0xAB);
    std::vector<VENC_PACK_S> packs(1);
    packs[0].pu8Addr = a.data();
    packs[0].u32Len = 64;
    VENC_STREAM_S s = stream_of(packs);
    // /dev/full opens normally but refuses the data with ENOSPC. Since 64 bytes fit in a usual
    // stdio buffer, the failure shows only if the data is flushed before the writer returns.
    FILE* full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(SAMPLE_COMM_VENC_SaveStream(full, &s), HI_FAILURE);
    fclose(full);
}

// A stream buffer of 64 bytes holding 0..63 as its three buffers' first, with
// no user address: the writer must map it to read it.
class PhysicalWriter : public PackWriter {
protected:
    void SetUp() override {
        PackWriter::SetUp();
        ASSERT_EQ(HI_MPI_SYS_MmzAlloc(&phys_, &virt_, nullptr, nullptr, kSize), HI_SUCCESS);
        // Each byte equals its offset in the buffer, so the expected bytes name the positions they
        // were read from.
        std::iota(static_cast<HI_U8*>(virt_), static_cast<HI_U8*>(virt_) + kSize, 0);
        info_.u64PhyAddr[0] = phys_;
        info_.u64BufSize[0] = kSize;
    }
    void TearDown() override {
        // The block goes back before the base class resets the platform it came from.
        HI_MPI_SYS_MmzFree(phys_, virt_);
        PackWriter::TearDown();
    }
    // Here `at` counts from the start of the buffer, and `len` includes the `offset` bytes that
    // are skipped.
    Bytes save(HI_U64 at, HI_U32 len, HI_U32 offset, HI_S32* result) {
        std::vector<VENC_PACK_S> packs(1);
        packs[0].u64PhyAddr = phys_ + at;
        packs[0].u32Len = len;
        packs[0].u32Offset = offset;
        VENC_STREAM_S s = stream_of(packs);
        FILE* f = fopen("out.bin", "wb");
        *result = SAMPLE_COMM_VENC_SaveStream_PhyAddr(f, &info_, &s);
        fclose(f);
        return read_file("out.bin");
    }
    static constexpr HI_U32 kSize = 64;
    HI_U64 phys_ = 0;
    HI_VOID* virt_ = nullptr;
    VENC_STREAM_BUF_INFO_S info_ = {};
};

Bytes range(int from, int to) {
    Bytes b;
    for (int i = from; i < to; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
}

TEST_F(PhysicalWriter, PlacesPacksInsideAcrossAndPastTheEnd) {
    struct Case {
        const char* what;
        HI_U64 at;
        HI_U32 len, offset;
        Bytes expected;
    };
    // For the wrapping case, 60 + 1 puts the payload at 61 with 10 - 1 = 9 bytes: 61 to 63, then 0
    // to 5 from the buffer's start.
    Bytes wrapped = range(61, 64), tail = range(0, 6);
    wrapped.insert(wrapped.end(), tail.begin(), tail.end());
    // When the offset itself crosses the end, the start wraps: 62 + 4 = 66 becomes 2, and 8 - 4 =
    // 4 bytes give 2 to 5. An address exactly at the end, 64, still belongs to the buffer and
    // counts as its start.
    const Case cases[] = {
        {"inside", 8, 10, 2, range(10, 18)},
        {"wrapping", 60, 10, 1, wrapped},
        {"payload past the end", 62, 8, 4, range(2, 6)},
        {"at the buffer's start", 0, 4, 0, range(0, 4)},
        {"at the buffer's end", 64, 5, 1, range(1, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HI_S32 r;
        EXPECT_EQ(save(c.at, c.len, c.offset, &r), c.expected);
        EXPECT_EQ(r, HI_SUCCESS);
        EXPECT_EQ(mpi_test::sys_mappings(), 0u);  // every mapping undone
    }
}

TEST_F(PhysicalWriter, PackInNoBufferFailsAndOffsetBeyondLengthIsSkipped) {
    HI_S32 r;
    // Offset 164 lies outside the 64 bytes, and the other entries of info_ are zero, so no buffer
    // matches. This is a failure, while the skipped pack below counts as success.
    EXPECT_TRUE(save(kSize + 100, 4, 0, &r).empty());
    EXPECT_EQ(r, HI_FAILURE);
    EXPECT_TRUE(save(8, 2, 3, &r).empty());
    EXPECT_EQ(r, HI_SUCCESS);
}

}  // namespace
