// The host model's encoder unit and the user memory blocks of the SYS unit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hi_sys.h"
#include "hi_venc.h"
#include "mpi_test_venc.h"
#include "support/decoded_pictures.h"
#include "support/thread_count.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- attribute builders ------------------------------------------------

VENC_CHN_ATTR_S base_attr(PAYLOAD_TYPE_E type, HI_U32 w, HI_U32 h) {
    VENC_CHN_ATTR_S a{};
    a.stVencAttr.enType = type;
    a.stVencAttr.u32MaxPicWidth = a.stVencAttr.u32PicWidth = w;
    a.stVencAttr.u32MaxPicHeight = a.stVencAttr.u32PicHeight = h;
    a.stVencAttr.u32BufSize = w * h * 2;
    a.stVencAttr.bByFrame = HI_TRUE;
    return a;
}

VENC_CHN_ATTR_S h26x_cbr(PAYLOAD_TYPE_E type, HI_U32 w, HI_U32 h, HI_U32 gop = 30) {
    VENC_CHN_ATTR_S a = base_attr(type, w, h);
    a.stRcAttr.enRcMode = type == PT_H264 ? VENC_RC_MODE_H264CBR : VENC_RC_MODE_H265CBR;
    a.stRcAttr.stH264Cbr = {gop, 1, 30, 30, 2048};
    a.stGopAttr.enGopMode = VENC_GOPMODE_NORMALP;
    return a;
}

VENC_CHN_ATTR_S mjpeg_cbr(HI_U32 w, HI_U32 h, HI_U32 src, HI_U32 dst) {
    VENC_CHN_ATTR_S a = base_attr(PT_MJPEG, w, h);
    a.stRcAttr.enRcMode = VENC_RC_MODE_MJPEGCBR;
    a.stRcAttr.stMjpegCbr = {1, src, dst, 4096};
    return a;
}

VENC_CHN_ATTR_S jpeg(HI_U32 w, HI_U32 h, bool dcf = false) {
    VENC_CHN_ATTR_S a = base_attr(PT_JPEG, w, h);
    a.stVencAttr.stAttrJpege.bSupportDCF = dcf ? HI_TRUE : HI_FALSE;
    return a;
}

VENC_CHN_ATTR_S prores(HI_U32 w, HI_U32 h) {
    VENC_CHN_ATTR_S a = base_attr(PT_PRORES, w, h);
    std::memcpy(a.stVencAttr.stAttrProres.cIdentifier, "hisi", 4);
    a.stVencAttr.stAttrProres.enFrameRateCode = PRORES_FR_30;
    a.stVencAttr.stAttrProres.enAspectRatio = PRORES_ASPECT_RATIO_16_9;
    return a;
}

AVCodecID decoder_of(PAYLOAD_TYPE_E t) {
    switch (t) {
        case PT_H264: return AV_CODEC_ID_H264;
        case PT_H265: return AV_CODEC_ID_HEVC;
        case PT_PRORES: return AV_CODEC_ID_PRORES;
        default: return AV_CODEC_ID_MJPEG;
    }
}

// ---- pictures in platform memory ---------------------------------------

// A YVU semi-planar 4:2:0 frame in a user memory block, for SendFrameEx.
class UserFrame {
public:
    UserFrame(HI_U32 w, HI_U32 h) : w_(w), h_(h) {
        EXPECT_EQ(HI_MPI_SYS_MmzAlloc(&phys_, &vir_, nullptr, nullptr, w * h * 3 / 2), HI_SUCCESS);
    }
    ~UserFrame() { HI_MPI_SYS_MmzFree(phys_, vir_); }

    // Fills every pixel: luma from `luma(x, y)`, one chroma pair for all.
    void fill(const std::function<uint8_t(HI_U32, HI_U32)>& luma, uint8_t u, uint8_t v) {
        auto* bytes = static_cast<uint8_t*>(vir_);
        for (HI_U32 y = 0; y < h_; ++y)
            for (HI_U32 x = 0; x < w_; ++x) bytes[y * w_ + x] = luma(x, y);
        for (HI_U32 i = 0; i < w_ * h_ / 4; ++i) {
            bytes[w_ * h_ + 2 * i] = v;
            bytes[w_ * h_ + 2 * i + 1] = u;
        }
    }
    void solid(mpi_test::Yuv c) { fill([&](HI_U32, HI_U32) { return c.y; }, c.u, c.v); }
    // A picture that moves with `n`.
    void moving(int n) {
        fill([&](HI_U32 x, HI_U32 y) { return uint8_t((x * 3 + y * 2 + n * 7) ^ (n * 13)); }, 128 + n % 20, 120);
    }

    USER_FRAME_INFO_S info(FRAME_TYPE_E type = FRAME_TYPE_N) const {
        USER_FRAME_INFO_S f{};
        VIDEO_FRAME_S& v = f.stUserFrame.stVFrame;
        v.u32Width = w_;
        v.u32Height = h_;
        v.enField = VIDEO_FIELD_FRAME;
        v.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
        v.u32Stride[0] = v.u32Stride[1] = w_;
        v.u64PhyAddr[0] = phys_;
        v.u64PhyAddr[1] = phys_ + w_ * h_;
        f.stUserRcInfo.enFrameType = type;
        return f;
    }

private:
    HI_U32 w_, h_;
    HI_U64 phys_ = 0;
    HI_VOID* vir_ = nullptr;
};

// One stream got from a channel, its packs copied out.
struct Got {
    HI_S32 result = -1;
    VENC_STREAM_S stream{};
    std::vector<VENC_PACK_S> packs;
    std::vector<Bytes> pack_bytes;
    Bytes bytes() const {
        Bytes all;
        for (const Bytes& p : pack_bytes) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
};

Got get_stream(VENC_CHN chn, HI_S32 ms = 5000) {
    Got g;
    VENC_CHN_STATUS_S st{};
    if (HI_MPI_VENC_QueryStatus(chn, &st) != HI_SUCCESS) return g;
    g.packs.resize(std::max<HI_U32>(st.u32CurPacks, 16));
    g.stream.pstPack = g.packs.data();
    g.stream.u32PackCount = HI_U32(g.packs.size());
    g.result = HI_MPI_VENC_GetStream(chn, &g.stream, ms);
    if (g.result != HI_SUCCESS) return g;
    for (HI_U32 i = 0; i < g.stream.u32PackCount; ++i) {
        const VENC_PACK_S& p = g.packs[i];
        g.pack_bytes.emplace_back(p.pu8Addr + p.u32Offset, p.pu8Addr + p.u32Len);
    }
    return g;
}

// Gets and releases `n` streams; their packs' bytes, one entry per stream.
std::vector<Bytes> collect(VENC_CHN chn, int n) {
    std::vector<Bytes> out;
    for (int i = 0; i < n; ++i) {
        Got g = get_stream(chn);
        if (g.result != HI_SUCCESS) break;
        out.push_back(g.bytes());
        EXPECT_EQ(HI_MPI_VENC_ReleaseStream(chn, &g.stream), HI_SUCCESS);
    }
    return out;
}

bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

class Venc : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mpi_test::start_system()); }
    void TearDown() override { mpi_test::reset_platform(); }

    void open(VENC_CHN chn, const VENC_CHN_ATTR_S& a, HI_S32 count = -1) {
        ASSERT_EQ(HI_MPI_VENC_CreateChn(chn, &a), HI_SUCCESS);
        VENC_RECV_PIC_PARAM_S p{count};
        ASSERT_EQ(HI_MPI_VENC_StartRecvFrame(chn, &p), HI_SUCCESS);
    }
    static HI_U64 pts_of(int i) { return 1000000 + HI_U64(i) * 33333; }
    // Sends `n` moving pictures (time stamps pts_of(0...)), waiting for room
    // as long as it takes.
    void send_moving(VENC_CHN chn, HI_U32 w, HI_U32 h, int n) {
        UserFrame f(w, h);
        for (int i = 0; i < n; ++i) {
            f.moving(i);
            USER_FRAME_INFO_S info = f.info();
            info.stUserFrame.stVFrame.u64PTS = pts_of(i);
            ASSERT_EQ(HI_MPI_VENC_SendFrameEx(chn, &info, -1), HI_SUCCESS);
        }
    }
};

// ---- creation --------------------------------------------------------------

struct CreateCase {
    const char* name;
    std::function<VENC_CHN_ATTR_S()> attr;
    HI_S32 expected;
};

VENC_CHN_ATTR_S with(VENC_CHN_ATTR_S a, const std::function<void(VENC_CHN_ATTR_S&)>& change) {
    change(a);
    return a;
}

TEST_F(Venc, CreationChecksTheAttributesLikeTheEncoder) {
    const VENC_CHN_ATTR_S h264 = h26x_cbr(PT_H264, 1920, 1080);
    const VENC_CHN_ATTR_S h265 = h26x_cbr(PT_H265, 1920, 1080);
    auto bipredb = [](HI_U32 profile) {
        return [profile](VENC_CHN_ATTR_S& a) {
            a.stVencAttr.u32Profile = profile;
            a.stGopAttr.enGopMode = VENC_GOPMODE_BIPREDB;
            a.stGopAttr.stBipredB = {2, -2, 3};
        };
    };
    auto advsmartp = [](VENC_CHN_ATTR_S& a) {
        a.stGopAttr.enGopMode = VENC_GOPMODE_ADVSMARTP;
        a.stGopAttr.stAdvSmartP = {1200, 7, 2};
    };
    const std::vector<CreateCase> cases = {
        {"h264 cbr 1080p", [&] { return h264; }, HI_SUCCESS},
        {"h265 cbr", [&] { return h265; }, HI_SUCCESS},
        {"jpeg", [] { return jpeg(640, 360, true); }, HI_SUCCESS},
        {"prores", [] { return prores(640, 360); }, HI_SUCCESS},
        {"mjpeg fixed qp",
         [] {
             VENC_CHN_ATTR_S a = base_attr(PT_MJPEG, 640, 360);
             a.stRcAttr.enRcMode = VENC_RC_MODE_MJPEGFIXQP;
             a.stRcAttr.stMjpegFixQp = {30, 30, 95};
             return a;
         },
         HI_SUCCESS},
        {"unknown payload", [&] { return with(h264, [](auto& a) { a.stVencAttr.enType = PAYLOAD_TYPE_E(27); }); },
         HI_ERR_VENC_NOT_SUPPORT},
        {"odd width", [&] { return with(h264, [](auto& a) { a.stVencAttr.u32PicWidth = 1919; }); },
         HI_ERR_VENC_ILLEGAL_PARAM},
        {"picture above the maximum",
         [&] { return with(h264, [](auto& a) { a.stVencAttr.u32PicHeight = 1088; }); }, HI_ERR_VENC_ILLEGAL_PARAM},
        {"stream buffer smaller than a picture",
         [&] { return with(h264, [](auto& a) { a.stVencAttr.u32BufSize = 1920 * 1080 - 1; }); },
         HI_ERR_VENC_ILLEGAL_PARAM},
        {"h264 with an mjpeg mode",
         [&] { return with(h264, [](auto& a) { a.stRcAttr.enRcMode = VENC_RC_MODE_MJPEGCBR; }); },
         HI_ERR_VENC_NOT_SUPPORT},
        {"h265 with an h264 mode",
         [&] { return with(h265, [](auto& a) { a.stRcAttr.enRcMode = VENC_RC_MODE_H264CBR; }); },
         HI_ERR_VENC_NOT_SUPPORT},
        {"jpeg with rate control",
         [] { return with(jpeg(64, 64), [](auto& a) { a.stRcAttr.enRcMode = VENC_RC_MODE_MJPEGCBR; }); },
         HI_ERR_VENC_NOT_SUPPORT},
        {"destination above source rate",
         [&] { return with(h264, [](auto& a) { a.stRcAttr.stH264Cbr.fr32DstFrameRate = 31; }); },
         HI_ERR_VENC_ILLEGAL_PARAM},
        {"bit rate 0", [&] { return with(h264, [](auto& a) { a.stRcAttr.stH264Cbr.u32BitRate = 0; }); },
         HI_ERR_VENC_ILLEGAL_PARAM},
        {"statistics time 0", [&] { return with(h264, [](auto& a) { a.stRcAttr.stH264Cbr.u32StatTime = 0; }); },
         HI_ERR_VENC_ILLEGAL_PARAM},
        {"fixed qp 52",
         [&] {
             return with(h264, [](auto& a) {
                 a.stRcAttr.enRcMode = VENC_RC_MODE_H264FIXQP;
                 a.stRcAttr.stH264FixQp = {30, 30, 30, 25, 52, 32};
             });
         },
         HI_ERR_VENC_ILLEGAL_PARAM},
        {"h264 baseline with B pictures", [&] { return with(h264, bipredb(VENC_H264_PROFILE_BASELINE)); },
         HI_ERR_VENC_NOT_SUPPORT},
        {"h264 main with B pictures", [&] { return with(h264, bipredb(VENC_H264_PROFILE_MAIN)); }, HI_SUCCESS},
        {"h265 main with B pictures", [&] { return with(h265, bipredb(VENC_H265_PROFILE_MAIN)); }, HI_SUCCESS},
        {"h264 advanced smart P", [&] { return with(h264, advsmartp); }, HI_ERR_VENC_NOT_SUPPORT},
        {"h265 advanced smart P", [&] { return with(h265, advsmartp); }, HI_SUCCESS},
        {"h265 advanced smart P with a QP map",
         [&] {
             return with(h265, [&](auto& a) {
                 advsmartp(a);
                 a.stRcAttr.enRcMode = VENC_RC_MODE_H265QPMAP;
                 a.stRcAttr.stH265QpMap = {30, 40, 30, 30, VENC_RC_QPMAP_MODE_MEANQP};
             });
         },
         HI_ERR_VENC_NOT_SUPPORT},
        {"smart P background not a multiple of the GOP",
         [&] {
             return with(h264, [](auto& a) {
                 a.stGopAttr.enGopMode = VENC_GOPMODE_SMARTP;
                 a.stGopAttr.stSmartP = {1201, 7, 2};
             });
         },
         HI_ERR_VENC_ILLEGAL_PARAM},
        {"h265 high profile", [&] { return with(h265, [](auto& a) { a.stVencAttr.u32Profile = 2; }); },
         HI_ERR_VENC_ILLEGAL_PARAM},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VENC_CHN_ATTR_S attr = c.attr();
        ASSERT_EQ(HI_MPI_VENC_CreateChn(3, &attr), c.expected);
        const mpi_test::VencChannelInfo view = mpi_test::venc_channel(3);
        EXPECT_EQ(view.exists, c.expected == HI_SUCCESS);
        if (c.expected != HI_SUCCESS) continue;
        VENC_CHN_ATTR_S back{};
        ASSERT_EQ(HI_MPI_VENC_GetChnAttr(3, &back), HI_SUCCESS);
        EXPECT_EQ(std::memcmp(&back, &attr, sizeof attr), 0);
        EXPECT_EQ(std::memcmp(&view.attr, &attr, sizeof attr), 0);
        EXPECT_EQ(HI_MPI_VENC_DestroyChn(3), HI_SUCCESS);
    }
}

TEST_F(Venc, ChannelCallsCheckNumberStateAndSystem) {
    const VENC_CHN_ATTR_S a = jpeg(64, 64);
    EXPECT_EQ(HI_MPI_VENC_CreateChn(-1, &a), HI_ERR_VENC_INVALID_CHNID);
    EXPECT_EQ(HI_MPI_VENC_CreateChn(VENC_MAX_CHN_NUM, &a), HI_ERR_VENC_INVALID_CHNID);
    EXPECT_EQ(HI_MPI_VENC_CreateChn(0, nullptr), HI_ERR_VENC_NULL_PTR);
    EXPECT_EQ(HI_MPI_VENC_DestroyChn(0), HI_ERR_VENC_UNEXIST);
    EXPECT_EQ(HI_MPI_VENC_CreateChn(127, &a), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VENC_CreateChn(127, &a), HI_ERR_VENC_EXIST);
    VENC_RECV_PIC_PARAM_S zero{0};
    EXPECT_EQ(HI_MPI_VENC_StartRecvFrame(127, &zero), HI_ERR_VENC_ILLEGAL_PARAM);
    mpi_test::reset_platform();
    EXPECT_EQ(HI_MPI_VENC_CreateChn(0, &a), HI_ERR_VENC_NOT_READY);
}

// ---- receiving ---------------------------------------------------------------

TEST_F(Venc, ACountedStartTakesThatManyPicturesThenStops) {
    open(0, jpeg(64, 64), 3);
    UserFrame f(64, 64);
    f.solid({100, 128, 128});
    const USER_FRAME_INFO_S info = f.info();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(HI_MPI_VENC_SendFrameEx(0, &info, -1), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VENC_SendFrameEx(0, &info, -1), HI_ERR_VENC_NOT_PERM);
    EXPECT_FALSE(mpi_test::venc_channel(0).receiving);
    EXPECT_EQ(collect(0, 3).size(), 3u);
    VENC_CHN_STATUS_S st{};
    ASSERT_EQ(HI_MPI_VENC_QueryStatus(0, &st), HI_SUCCESS);
    EXPECT_EQ(st.u32LeftStreamFrames, 0u);
    EXPECT_EQ(st.bJpegSnapEnd, HI_TRUE);
    EXPECT_EQ(mpi_test::venc_channel(0).pictures_received, 3u);

    // Without a count the channel keeps taking pictures until stopped.
    VENC_RECV_PIC_PARAM_S unlimited{-1};
    ASSERT_EQ(HI_MPI_VENC_StartRecvFrame(0, &unlimited), HI_SUCCESS);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(HI_MPI_VENC_SendFrameEx(0, &info, -1), HI_SUCCESS);
    EXPECT_TRUE(mpi_test::venc_channel(0).receiving);
    ASSERT_EQ(HI_MPI_VENC_StopRecvFrame(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VENC_SendFrameEx(0, &info, 0), HI_ERR_VENC_NOT_PERM);
    EXPECT_EQ(collect(0, 6).size(), 6u);
}

TEST_F(Venc, DescriptorIsReadableExactlyWhileAStreamWaits) {
    open(1, jpeg(64, 64));
    const int fd = HI_MPI_VENC_GetFd(1);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(readable(fd, 0));
    send_moving(1, 64, 64, 2);
    ASSERT_TRUE(readable(fd, 5000));
    while (mpi_test::venc_channel(1).streams_waiting < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Got first = get_stream(1);
    ASSERT_EQ(first.result, HI_SUCCESS);
    EXPECT_TRUE(readable(fd, 0));  // the second still waits
    Got second = get_stream(1);
    ASSERT_EQ(second.result, HI_SUCCESS);
    EXPECT_FALSE(readable(fd, 0));
    EXPECT_EQ(get_stream(1, 0).result, HI_ERR_VENC_BUF_EMPTY);
}

// The picture is copied during the call: changing it afterwards changes nothing.
TEST_F(Venc, SendFrameCopiesThePictureAtOnce) {
    open(2, jpeg(64, 64));
    UserFrame f(64, 64);
    f.solid({200, 128, 128});
    const USER_FRAME_INFO_S info = f.info();
    ASSERT_EQ(HI_MPI_VENC_SendFrameEx(2, &info, -1), HI_SUCCESS);
    f.solid({30, 128, 128});
    const auto pictures = decode_pictures(AV_CODEC_ID_MJPEG, collect(2, 1));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_NEAR(pictures[0].y, (200 - 16) * 255 / 219, 3);
}

TEST_F(Venc, SendFrameRefusesWhileNotReceivingAndWaitsOnlyAsLongAsAsked) {
    const VENC_CHN_ATTR_S idle = jpeg(64, 64);
    ASSERT_EQ(HI_MPI_VENC_CreateChn(4, &idle), HI_SUCCESS);
    UserFrame small(64, 64);
    small.solid({90, 128, 128});
    USER_FRAME_INFO_S info = small.info();
    EXPECT_EQ(HI_MPI_VENC_SendFrameEx(4, &info, -1), HI_ERR_VENC_NOT_PERM);
    EXPECT_EQ(mpi_test::venc_channel(4).pictures_received, 0u);

    // A slow coder: pictures pile up faster than it codes them.
    open(5, h26x_cbr(PT_H265, 1920, 1080));
    UserFrame big(1920, 1080);
    big.moving(1);
    info = big.info();
    int full = 0;
    for (int i = 0; i < 12; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const HI_S32 r = HI_MPI_VENC_SendFrameEx(5, &info, 20);
        const auto waited = std::chrono::steady_clock::now() - start;
        if (r == HI_ERR_VENC_BUF_FULL) {
            ++full;
            EXPECT_GE(waited, std::chrono::milliseconds(20));
        } else {
            EXPECT_EQ(r, HI_SUCCESS);
        }
    }
    EXPECT_GT(full, 0);
}

// ---- streams -------------------------------------------------------------------

TEST_F(Venc, H264StreamsComeOnePackPerNalUnitInTheStreamBuffer) {
    open(6, h26x_cbr(PT_H264, 320, 240, 4));
    send_moving(6, 320, 240, 6);
    VENC_STREAM_BUF_INFO_S buf{};
    ASSERT_EQ(HI_MPI_VENC_GetStreamBufInfo(6, &buf), HI_SUCCESS);
    std::vector<Bytes> stream;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        Got g = get_stream(6);
        ASSERT_EQ(g.result, HI_SUCCESS);
        const bool intra = i % 4 == 0;
        EXPECT_EQ(g.stream.stH264Info.enRefType, intra ? BASE_IDRSLICE : BASE_PSLICE_REFBYBASE);
        if (intra) {
            EXPECT_GE(g.stream.u32PackCount, 3u);  // parameter sets and the slice
        }
        for (HI_U32 k = 0; k < g.stream.u32PackCount; ++k) {
            const VENC_PACK_S& p = g.packs[k];
            EXPECT_GE(p.u64PhyAddr, buf.u64PhyAddr[0]);
            EXPECT_LE(p.u64PhyAddr + p.u32Len, buf.u64PhyAddr[0] + buf.u64BufSize[0]);
            EXPECT_EQ(p.pu8Addr, static_cast<HI_U8*>(buf.pUserAddr[0]) + (p.u64PhyAddr - buf.u64PhyAddr[0]));
            // Each pack is one NAL unit: a start code, then a header naming the pack's type.
            const Bytes& b = g.pack_bytes[k];
            ASSERT_GE(b.size(), 5u);
            ASSERT_EQ(b[0] | b[1], 0);
            const size_t header = b[2] == 1 ? 3 : 4;
            const int nal = b[header] & 0x1f;
            if (nal == 5 || nal == 7 || nal == 8 || nal == 6) {
                EXPECT_EQ(int(p.DataType.enH264EType), nal);
            }
            for (size_t j = header; j + 2 < b.size(); ++j) ASSERT_FALSE(b[j] == 0 && b[j + 1] == 0 && b[j + 2] == 1);
            EXPECT_EQ(p.bFrameEnd, k + 1 == g.stream.u32PackCount ? HI_TRUE : HI_FALSE);
            EXPECT_EQ(p.u64PTS, pts_of(i));
        }
        stream.push_back(g.bytes());
        ASSERT_EQ(HI_MPI_VENC_ReleaseStream(6, &g.stream), HI_SUCCESS);
    }
    const auto pictures = decode_pictures(AV_CODEC_ID_H264, stream);
    ASSERT_EQ(pictures.size(), 6u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].width, 320);
        EXPECT_EQ(pictures[i].height, 240);
        EXPECT_EQ(pictures[i].key, i % 4 == 0) << i;
    }
}

// B pictures: nothing references them, and stopping brings out the pictures
// the coder still held back.
TEST_F(Venc, BPicturesAreMarkedUnreferencedAndComeOutAtTheStop) {
    VENC_CHN_ATTR_S a = h26x_cbr(PT_H264, 320, 240);
    a.stVencAttr.u32Profile = VENC_H264_PROFILE_MAIN;
    a.stGopAttr.enGopMode = VENC_GOPMODE_BIPREDB;
    a.stGopAttr.stBipredB = {2, -2, 3};
    open(14, a);
    send_moving(14, 320, 240, 7);
    ASSERT_EQ(HI_MPI_VENC_StopRecvFrame(14), HI_SUCCESS);
    std::vector<Bytes> stream;
    int unreferenced = 0;
    std::set<HI_U64> pts;  // coding order differs from display order; each picture keeps its own
    for (int i = 0; i < 7; ++i) {
        Got g = get_stream(14);
        ASSERT_EQ(g.result, HI_SUCCESS) << i;
        const H264E_REF_TYPE_E ref = g.stream.stH264Info.enRefType;
        EXPECT_EQ(ref == BASE_IDRSLICE, i == 0) << i;
        unreferenced += ref == ENHANCE_PSLICE_NOTFORREF;
        pts.insert(g.packs[0].u64PTS);
        stream.push_back(g.bytes());
        ASSERT_EQ(HI_MPI_VENC_ReleaseStream(14, &g.stream), HI_SUCCESS);
    }
    EXPECT_GE(unreferenced, 2);
    EXPECT_EQ(pts.size(), 7u);
    EXPECT_EQ(*pts.begin(), pts_of(0));
    EXPECT_EQ(*pts.rbegin(), pts_of(6));
    int b_pictures = 0;
    for (const DecodedPicture& p : decode_pictures(AV_CODEC_ID_H264, stream)) b_pictures += p.pict_type == AV_PICTURE_TYPE_B;
    EXPECT_EQ(b_pictures, unreferenced);
}

TEST_F(Venc, ReleaseTakesBackOnlyWhatWasGot) {
    open(7, jpeg(64, 64));
    send_moving(7, 64, 64, 2);
    Got first = get_stream(7);
    ASSERT_EQ(first.result, HI_SUCCESS);

    // Too little room for the packs: refused, the stream still waits.
    while (mpi_test::venc_channel(7).streams_waiting < 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    VENC_STREAM_S none{};
    VENC_PACK_S pack{};
    none.pstPack = &pack;
    none.u32PackCount = 0;
    EXPECT_EQ(HI_MPI_VENC_GetStream(7, &none, 0), HI_ERR_VENC_ILLEGAL_PARAM);
    EXPECT_EQ(mpi_test::venc_channel(7).streams_waiting, 1u);

    Got second = get_stream(7);
    ASSERT_EQ(second.result, HI_SUCCESS);
    EXPECT_EQ(mpi_test::venc_channel(7).streams_held, 2u);
    EXPECT_EQ(HI_MPI_VENC_ReleaseStream(7, &second.stream), HI_ERR_VENC_ILLEGAL_PARAM);  // not the oldest
    VENC_STREAM_S forged = first.stream;
    VENC_PACK_S moved = first.packs[0];
    moved.u64PhyAddr += 1;
    forged.pstPack = &moved;
    EXPECT_EQ(HI_MPI_VENC_ReleaseStream(7, &forged), HI_ERR_VENC_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_VENC_ReleaseStream(7, &first.stream), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VENC_ReleaseStream(7, &first.stream), HI_ERR_VENC_ILLEGAL_PARAM);  // twice
    EXPECT_EQ(HI_MPI_VENC_ReleaseStream(7, &second.stream), HI_SUCCESS);
    EXPECT_EQ(mpi_test::venc_channel(7).streams_held, 0u);
}

// A bound VPSS or VI channel feeds the encoder at its own size; the channel
// scales and keeps 10 of every 30 pictures.
TEST_F(Venc, BoundSourceDeliversScaledPicturesUnderFrameRateControl) {
    const MPP_CHN_S venc{HI_ID_VENC, 0, 8};
    for (const MPP_CHN_S source : {MPP_CHN_S{HI_ID_VPSS, 0, 0}, MPP_CHN_S{HI_ID_VI, 0, 0}}) {
        SCOPED_TRACE(source.enModId);
        open(8, mjpeg_cbr(320, 240, 30, 10));
        ASSERT_EQ(HI_MPI_SYS_Bind(&source, &venc), HI_SUCCESS);
        std::vector<Bytes> streams;
        for (int i = 0; i < 30; ++i) {
            mpi_test::inject_from(source, mpi_test::solid(640, 360, 40, 200, 40));
            // Each picture is coded before the next comes, so none finds the queue full.
            VENC_CHN_STATUS_S st{};
            while (HI_MPI_VENC_QueryStatus(8, &st) == HI_SUCCESS && st.u32LeftPics > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (Got g = get_stream(8, 0); g.result == HI_SUCCESS; g = get_stream(8, 0)) {
                streams.push_back(g.bytes());
                EXPECT_EQ(HI_MPI_VENC_ReleaseStream(8, &g.stream), HI_SUCCESS);
            }
        }
        ASSERT_EQ(streams.size(), 10u);
        const mpi_test::VencChannelInfo view = mpi_test::venc_channel(8);
        EXPECT_EQ(view.pictures_received, 30u);
        EXPECT_EQ(view.pictures_dropped, 20u);
        const auto pictures = decode_pictures(AV_CODEC_ID_MJPEG, streams);
        ASSERT_EQ(pictures.size(), 10u);
        EXPECT_EQ(pictures[0].width, 320);
        EXPECT_EQ(pictures[0].height, 240);
        ASSERT_EQ(HI_MPI_SYS_UnBind(&source, &venc), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VENC_DestroyChn(8), HI_SUCCESS);
    }
}

// A source faster than the coder is never held up: what finds the queue full
// is dropped and counted.
TEST_F(Venc, BoundSourceNeverWaitsForASlowCoder) {
    open(15, h26x_cbr(PT_H265, 1920, 1080));
    const MPP_CHN_S vpss{HI_ID_VPSS, 1, 0}, venc{HI_ID_VENC, 0, 15};
    ASSERT_EQ(HI_MPI_SYS_Bind(&vpss, &venc), HI_SUCCESS);
    const auto picture = mpi_test::solid(1920, 1080, 90, 90, 200);
    for (int i = 0; i < 20; ++i) mpi_test::inject_from(vpss, picture);
    const mpi_test::VencChannelInfo view = mpi_test::venc_channel(15);
    EXPECT_EQ(view.pictures_received, 20u);
    EXPECT_GT(view.pictures_dropped, 0u);
}

// Every payload codes real pictures that a decoder reads back.
TEST_F(Venc, EveryPayloadDecodes) {
    struct Case {
        const char* name;
        VENC_CHN_ATTR_S attr;
    };
    const std::vector<Case> cases = {
        {"h265", h26x_cbr(PT_H265, 320, 240)},
        {"mjpeg", mjpeg_cbr(320, 240, 30, 30)},
        {"prores", prores(320, 240)},
        {"jpeg", jpeg(320, 240)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(9, c.attr);
        send_moving(9, 320, 240, 3);
        const auto streams = collect(9, 3);
        if (c.attr.stVencAttr.enType == PT_PRORES) {
            // The frame header names the encoder, the aspect ratio and the frame rate.
            ASSERT_GT(streams.at(0).size(), 22u);
            EXPECT_EQ(std::string(streams[0].begin() + 12, streams[0].begin() + 16), "hisi");
            EXPECT_EQ(streams[0][21], PRORES_ASPECT_RATIO_16_9 << 4 | PRORES_FR_30);
        }
        const auto pictures = decode_pictures(decoder_of(c.attr.stVencAttr.enType), streams);
        ASSERT_EQ(pictures.size(), 3u);
        EXPECT_EQ(pictures[2].width, 320);
        EXPECT_EQ(pictures[2].height, 240);
        ASSERT_EQ(HI_MPI_VENC_DestroyChn(9), HI_SUCCESS);
    }
}

// The range of a JPEG that a DCF reader takes for the thumbnail: from the
// last start of image before the first end of image that follows one.
Bytes thumbnail_of(const Bytes& jpeg) {
    size_t start = 0, end = 0;
    bool started = false;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xd8) {
            start = i;
            started = true;
        } else if (jpeg[i] == 0xff && jpeg[i + 1] == 0xd9) {
            end = i + 2;
            if (started) break;
        }
    }
    if (!started || end <= start || end - start >= jpeg.size()) return {};
    return Bytes(jpeg.begin() + long(start), jpeg.begin() + long(end));
}

TEST_F(Venc, DcfJpegCarriesAThumbnailOfThePicture) {
    open(10, jpeg(640, 360, true));
    UserFrame f(640, 360);
    const mpi_test::Yuv orange = mpi_test::rgb_to_yuv(240, 140, 20);
    f.solid(orange);
    const USER_FRAME_INFO_S info = f.info();
    ASSERT_EQ(HI_MPI_VENC_SendFrameEx(10, &info, -1), HI_SUCCESS);
    const auto streams = collect(10, 1);
    ASSERT_EQ(streams.size(), 1u);
    const Bytes thumb = thumbnail_of(streams[0]);
    ASSERT_FALSE(thumb.empty());
    const auto main = decode_pictures(AV_CODEC_ID_MJPEG, streams);
    const auto small = decode_pictures(AV_CODEC_ID_MJPEG, {thumb});
    ASSERT_EQ(main.size(), 1u);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(main[0].width, 640);
    EXPECT_EQ(small[0].width, 160);
    EXPECT_EQ(small[0].height, 120);
    EXPECT_NEAR(small[0].y, main[0].y, 3);
    EXPECT_NEAR(small[0].u, main[0].u, 3);
    EXPECT_NEAR(small[0].v, main[0].v, 3);

    // Without DCF the whole file is the only picture.
    open(11, jpeg(640, 360, false));
    ASSERT_EQ(HI_MPI_VENC_SendFrameEx(11, &info, -1), HI_SUCCESS);
    EXPECT_TRUE(thumbnail_of(collect(11, 1).at(0)).empty());
}

// Limited-range pictures become full-range JPEG: a decoder that reads JPEG as
// full range gets the colours back.
TEST_F(Venc, JpegColoursSurviveTheRangeChange) {
    struct Rgb {
        int r, g, b;
    };
    open(12, jpeg(64, 64));
    UserFrame f(64, 64);
    for (const Rgb c : {Rgb{200, 40, 40}, Rgb{20, 20, 20}, Rgb{235, 235, 235}, Rgb{40, 90, 220}}) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        f.solid(mpi_test::rgb_to_yuv(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)));
        const USER_FRAME_INFO_S info = f.info();
        ASSERT_EQ(HI_MPI_VENC_SendFrameEx(12, &info, -1), HI_SUCCESS);
        const auto pictures = decode_pictures(AV_CODEC_ID_MJPEG, collect(12, 1));
        ASSERT_EQ(pictures.size(), 1u);
        const DecodedPicture& p = pictures[0];
        EXPECT_EQ(p.format, AV_PIX_FMT_YUVJ420P);
        // Full-range BT.601 back to RGB.
        const double y = p.y, u = p.u - 128.0, v = p.v - 128.0;
        EXPECT_NEAR(y + 1.402 * v, c.r, 6);
        EXPECT_NEAR(y - 0.344 * u - 0.714 * v, c.g, 6);
        EXPECT_NEAR(y + 1.772 * u, c.b, 6);
    }
}

// Rate-control information sent with a picture is seen by the channel, its
// maps read during the call; a map outside platform memory is refused.
TEST_F(Venc, SendFrameTakesTheQpMapsWithThePicture) {
    VENC_CHN_ATTR_S a = base_attr(PT_H264, 320, 240);
    a.stRcAttr.enRcMode = VENC_RC_MODE_H264QPMAP;
    a.stRcAttr.stH264QpMap = {30, 1, 30, 30};
    open(13, a);
    HI_U64 map_phys = 0;
    HI_VOID* map = nullptr;
    const HI_U32 map_size = ((320 + 511) / 512) * 32 * ((240 + 15) / 16);
    ASSERT_EQ(HI_MPI_SYS_MmzAlloc(&map_phys, &map, nullptr, nullptr, map_size), HI_SUCCESS);
    std::memset(map, 0x5E, map_size);
    UserFrame f(320, 240);
    f.moving(0);
    USER_FRAME_INFO_S info = f.info(FRAME_TYPE_I);
    info.stUserRcInfo.bQpMapValid = HI_TRUE;
    info.stUserRcInfo.u32BlkStartQp = 30;
    info.stUserRcInfo.u64QpMapPhyAddr = map_phys;
    ASSERT_EQ(HI_MPI_VENC_SendFrameEx(13, &info, -1), HI_SUCCESS);
    const mpi_test::VencChannelInfo view = mpi_test::venc_channel(13);
    EXPECT_TRUE(view.rc_info_seen);
    EXPECT_EQ(view.last_rc_info.u64QpMapPhyAddr, map_phys);
    EXPECT_EQ(view.last_rc_info.u32BlkStartQp, 30u);
    info.stUserRcInfo.u64QpMapPhyAddr = map_phys + 4096 - map_size / 2;  // runs past the block's page
    EXPECT_EQ(HI_MPI_VENC_SendFrameEx(13, &info, -1), HI_ERR_VENC_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_SYS_MmzFree(map_phys, map), HI_SUCCESS);
    const auto pictures = decode_pictures(AV_CODEC_ID_H264, collect(13, 1));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(pictures[0].key);
}

TEST_F(Venc, SystemExitDestroysChannelsAndJoinsTheirWorkers) {
    const int before = thread_count_baseline();
    int fds[3];
    const VENC_CHN_ATTR_S attrs[3] = {h26x_cbr(PT_H264, 320, 240), h26x_cbr(PT_H265, 320, 240), jpeg(320, 240)};
    for (int chn = 0; chn < 3; ++chn) {
        open(chn, attrs[chn]);
        fds[chn] = HI_MPI_VENC_GetFd(chn);
        send_moving(chn, 320, 240, 2);
    }
    for (int chn = 0; chn < 3; ++chn) ASSERT_EQ(collect(chn, 1).size(), 1u);  // every coder is open
    EXPECT_GE(thread_count(), before + 3);  // a worker per channel, and the coders' own
    ASSERT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    EXPECT_EQ(thread_count(), before);
    for (int chn = 0; chn < 3; ++chn) {
        EXPECT_FALSE(mpi_test::venc_channel(chn).exists);
        EXPECT_EQ(fcntl(fds[chn], F_GETFD), -1);
    }
}

// ---- user memory blocks ------------------------------------------------------

// A block is mapped at both addresses, is listed while it lives, and can be
// freed once, only by its own pair of addresses.
TEST_F(Venc, MmzAllocMapsTheBlockAndFreeTakesItBack) {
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

TEST_F(Venc, MmzAllocRefusesBadArguments) {
    HI_U64 phys = 0;
    HI_VOID* vir = nullptr;
    EXPECT_EQ(HI_MPI_SYS_MmzAlloc(nullptr, &vir, nullptr, nullptr, 64), HI_ERR_SYS_NULL_PTR);
    EXPECT_EQ(HI_MPI_SYS_MmzAlloc(&phys, nullptr, nullptr, nullptr, 64), HI_ERR_SYS_NULL_PTR);
    EXPECT_EQ(HI_MPI_SYS_MmzAlloc(&phys, &vir, nullptr, nullptr, 0), HI_ERR_SYS_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_SYS_MmzAlloc(&phys, &vir, nullptr, "no-such-zone", 64), HI_ERR_SYS_ILLEGAL_PARAM);
    EXPECT_TRUE(mpi_test::mmz_blocks().empty());
}

}  // namespace
