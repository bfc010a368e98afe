// The pack writers: a stream's packs appended to a file, read through their
// user addresses or by physical address out of the channel's stream buffer.
#include "sample_comm_venc.h"

namespace {

constexpr int kStreamBuffers = 3;

bool write_all(FILE* pFd, const HI_U8* data, HI_U64 len) {
    return len == 0 || fwrite(data, 1, static_cast<size_t>(len), pFd) == len;
}

// False, after a message, for a pack whose offset lies beyond its end.
bool payload_fits(const char* caller, HI_U32 i, const VENC_PACK_S& pack) {
    if (pack.u32Offset <= pack.u32Len) return true;
    SAMPLE_PRT_IN(caller, "pack %u skipped: offset %u lies beyond its length %u", i, pack.u32Offset, pack.u32Len);
    return false;
}

// The channel's stream buffers, each mapped on first use.
class StreamBuffers {
public:
    explicit StreamBuffers(const VENC_STREAM_BUF_INFO_S* info) : info_(info) {}
    ~StreamBuffers() {
        for (int j = 0; j < kStreamBuffers; ++j)
            if (map_[j]) HI_MPI_SYS_Munmap(map_[j], static_cast<HI_U32>(info_->u64BufSize[j]));
    }
    // The buffer whose range holds `phys` (its start included), or -1.
    int find(HI_U64 phys) const {
        for (int j = 0; j < kStreamBuffers; ++j) {
            const HI_U64 start = info_->u64PhyAddr[j], size = info_->u64BufSize[j];
            if (size != 0 && start <= phys && phys <= start + size) return j;
        }
        return -1;
    }
    const HI_U8* mapped(int j) {
        if (!map_[j]) map_[j] = HI_MPI_SYS_Mmap(info_->u64PhyAddr[j], static_cast<HI_U32>(info_->u64BufSize[j]));
        return static_cast<const HI_U8*>(map_[j]);
    }
    HI_U64 start(int j) const { return info_->u64PhyAddr[j]; }
    HI_U64 size(int j) const { return info_->u64BufSize[j]; }

private:
    const VENC_STREAM_BUF_INFO_S* info_;
    HI_VOID* map_[kStreamBuffers] = {};
};

}  // namespace

HI_S32 SAMPLE_COMM_VENC_SaveStream(FILE* pFd, const VENC_STREAM_S* pstStream) {
    for (HI_U32 i = 0; i < pstStream->u32PackCount; ++i) {
        const VENC_PACK_S& pack = pstStream->pstPack[i];
        if (!payload_fits(__FUNCTION__, i, pack)) continue;
        if (!write_all(pFd, pack.pu8Addr + pack.u32Offset, pack.u32Len - pack.u32Offset) ||
            fflush(pFd) != 0) {
            SAMPLE_PRT("write stream to file failed");
            return HI_FAILURE;
        }
    }
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VENC_SaveStream_PhyAddr(FILE* pFd, const VENC_STREAM_BUF_INFO_S* pstStreamBuf,
                                           const VENC_STREAM_S* pstStream) {
    StreamBuffers buffers(pstStreamBuf);
    for (HI_U32 i = 0; i < pstStream->u32PackCount; ++i) {
        const VENC_PACK_S& pack = pstStream->pstPack[i];
        if (!payload_fits(__FUNCTION__, i, pack)) continue;
        const HI_U64 P = pack.u64PhyAddr, L = pack.u32Len, O = pack.u32Offset;
        const int j = buffers.find(P);
        if (j < 0 || L > buffers.size(j)) {
            SAMPLE_PRT("pack %u at %#llx (%llu bytes) lies in no stream buffer", i, (unsigned long long)P,
                       (unsigned long long)L);
            return HI_FAILURE;
        }
        const HI_U8* base = buffers.mapped(j);
        if (!base) {
            SAMPLE_PRT("HI_MPI_SYS_Mmap of stream buffer %d failed", j);
            return HI_FAILURE;
        }
        const HI_U64 S = buffers.start(j), E = S + buffers.size(j);
        bool ok;
        if (P + L < E) {
            ok = write_all(pFd, base + (P + O - S), L - O);
        } else if (P + O < E) {  // the payload wraps to the buffer's start
            ok = write_all(pFd, base + (P + O - S), (E - P) - O) && write_all(pFd, base, L - (E - P));
        } else {  // the payload starts past the end: it lies at the start
            ok = write_all(pFd, base + (P + O - E), L - O);
        }
        if (!ok || fflush(pFd) != 0) {
            SAMPLE_PRT("write stream to file failed");
            return HI_FAILURE;
        }
    }
    return HI_SUCCESS;
}
