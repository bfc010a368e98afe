// Encoder channels: the attributes each codec, size and rate-control choice
// creates (read back from the unit), the GOP and profile adjustments with
// their messages, refusals, start, stop, snapshot channels and the tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "mpi_test.h"
#include "mpi_test_venc.h"
#include "sample_comm_venc.h"
#include "sample_comm_venc_rc.h"
#include "sample_comm_venc_support.h"

namespace {

using ::testing::ElementsAre;
using venc_test::stdout_of;

// The number is also written out in expected messages, such as "CreateChn [3]" and "vechn[3]", so
// changing it means changing those strings too.
constexpr VENC_CHN kChn = 3;

// The tests share one channel number and the unit's state. The system is therefore started before
// each test and reset after it, and a test that makes several channels in a row has to destroy one
// before creating the next.
class VencChannels : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a system that
    // did not start.
    void SetUp() override { ASSERT_TRUE(mpi_test::start_system()); }
    // This runs also when an ASSERT has left the body early. CreationFailureIsPassedOn relies on
    // it, as it ends with its channel still created.
    void TearDown() override { mpi_test::reset_platform(); }
};

// Builds the GOP record for a mode through the same table function that GopSettingsByMode tests.
// The record starts zeroed because the function writes only the parameters its mode uses. EXPECT
// is used since gtest's ASSERT macros cannot return from a function with a result.
VENC_GOP_ATTR_S gop(VENC_GOP_MODE_E mode) {
    VENC_GOP_ATTR_S g = {};
    EXPECT_EQ(SAMPLE_COMM_VENC_GetGopAttr(mode, &g), HI_SUCCESS);
    return g;
}

// One creation: what is asked, what the unit holds afterwards, what is printed.
struct CreateCase {
    const char* what;
    PAYLOAD_TYPE_E type;
    PIC_SIZE_E size;
    SAMPLE_RC_E rc;
    // The profile asked for. The unit may end up with another one: H.264 with 0 and BIPREDB is
    // created with 1.
    HI_U32 profile;
    // The mode of the record handed in. The check function states the mode the unit really holds,
    // which differs where a message announces a change and for JPEG.
    VENC_GOP_MODE_E gop_mode;
    // An empty list is a claim of its own: the creation must print nothing at all.
    std::vector<std::string> messages;  // in order
    // Called with the attributes read back from the unit, after the checks common to all cases and
    // before the channel is destroyed.
    std::function<void(const VENC_CHN_ATTR_S&)> check;
};

// The five words of a CBR or VBR record: GOP, statistics time, source and
// destination frame rates, bit rate.
template <typename Rc>
std::vector<HI_U32> words(const Rc& r) {
    HI_U32 w[5];
    // Stops the build if a record gains or loses a field, since the copy below would then read
    // past it or miss a word.
    static_assert(sizeof r == sizeof w);
    // Copying the bytes avoids reading the record through a pointer of another type, which the
    // language does not allow.
    std::memcpy(w, &r, sizeof w);
    // Two pointers in braces select the iterator-range constructor, giving the five elements w[0]
    // to w[4] and not a two-element list.
    return {w, w + 5};
}

// The GOP of 30 and both frame rates of 30 are fixed because every table case is created with
// them; only statistics time and bit rate vary. H.265 CBR records are passed here too, so this
// compiles only while they fit the H.264 type.
void expect_cbr(const VENC_H264_CBR_S& r, HI_U32 T, HI_U32 bit_rate) {
    EXPECT_EQ(words(r), (std::vector<HI_U32>{30, T, 30, 30, bit_rate}));
}

// Same layout as the CBR check, with the last word being the maximum bit rate. The table also
// passes the H.265 AVBR record to it.
void expect_vbr(const VENC_H264_VBR_S& r, HI_U32 T, HI_U32 max_bit_rate) {
    EXPECT_EQ(words(r), (std::vector<HI_U32>{30, T, 30, 30, max_bit_rate}));
}

const std::vector<CreateCase>& create_cases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid while the test loops over it.
    static const std::vector<CreateCase> cases = {
        {"H.264 1080p CBR", PT_H264, PIC_1080P, SAMPLE_RC_CBR, 1, VENC_GOPMODE_NORMALP, {},
         [](const VENC_CHN_ATTR_S& a) {
             EXPECT_EQ(a.stVencAttr.u32MaxPicWidth, 1920u);
             EXPECT_EQ(a.stVencAttr.u32MaxPicHeight, 1080u);
             EXPECT_EQ(a.stVencAttr.u32PicWidth, 1920u);
             EXPECT_EQ(a.stVencAttr.u32PicHeight, 1080u);
             // Two bytes a pixel: 1920 * 1080 * 2 = 4147200. The snapshot channel test expects the
             // same rule for its own size.
             EXPECT_EQ(a.stVencAttr.u32BufSize, 4147200u);
             EXPECT_EQ(a.stVencAttr.u32Profile, 1u);
             EXPECT_EQ(a.stVencAttr.bByFrame, HI_TRUE);
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_H264CBR);
             expect_cbr(a.stRcAttr.stH264Cbr, 1, 4096);
             EXPECT_EQ(a.stGopAttr.enGopMode, VENC_GOPMODE_NORMALP);
             EXPECT_EQ(a.stGopAttr.stNormalP.s32IPQpDelta, 3);
         }},
        {"H.265 7680x4320 CBR", PT_H265, PIC_7680x4320, SAMPLE_RC_CBR, 0, VENC_GOPMODE_NORMALP, {},
         [](const VENC_CHN_ATTR_S& a) {
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_H265CBR);
             // At this size the two codecs part ways: H.265 CBR gets 25600, while the next case
             // expects 15360 for H.264.
             expect_cbr(a.stRcAttr.stH265Cbr, 1, 25600);
         }},
        {"H.264 7680x4320 CBR", PT_H264, PIC_7680x4320, SAMPLE_RC_CBR, 1, VENC_GOPMODE_NORMALP, {},
         [](const VENC_CHN_ATTR_S& a) { expect_cbr(a.stRcAttr.stH264Cbr, 1, 15360); }},
        {"H.264 360p VBR takes the other row", PT_H264, PIC_360P, SAMPLE_RC_VBR, 1, VENC_GOPMODE_NORMALP, {},
         [](const VENC_CHN_ATTR_S& a) {
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_H264VBR);
             // With CBR this size gets 2048, but VBR has no row for 360p and falls to the rate for
             // other sizes, 17408 at 30 pictures a second.
             expect_vbr(a.stRcAttr.stH264Vbr, 1, 17408);
         }},
        {"H.265 4000x3000 AVBR", PT_H265, PIC_4000x3000, SAMPLE_RC_AVBR, 0, VENC_GOPMODE_NORMALP, {},
         [](const VENC_CHN_ATTR_S& a) {
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_H265AVBR);
             expect_vbr(a.stRcAttr.stH265AVbr, 1, 15360);
         }},
        {"H.264 smart P: statistics time 40", PT_H264, PIC_1080P, SAMPLE_RC_CBR, 1, VENC_GOPMODE_SMARTP, {},
         [](const VENC_CHN_ATTR_S& a) {
             // The 40 is the background interval over the GOP: 1200 / 30. Changing either number
             // in the smart P settings changes the statistics time expected here and in the QP map
             // cases.
             expect_cbr(a.stRcAttr.stH264Cbr, 40, 4096);
             EXPECT_EQ(a.stGopAttr.enGopMode, VENC_GOPMODE_SMARTP);
             EXPECT_EQ(a.stGopAttr.stSmartP.u32BgInterval, 1200u);
             EXPECT_EQ(a.stGopAttr.stSmartP.s32BgQpDelta, 7);
             EXPECT_EQ(a.stGopAttr.stSmartP.s32ViQpDelta, 2);
         }},
        {"H.264 dual P: statistics time 1", PT_H264, PIC_1080P, SAMPLE_RC_CBR, 1, VENC_GOPMODE_DUALP, {},
         [](const VENC_CHN_ATTR_S& a) {
             // The smart P ratio would not do here: 3 / 30 is 0 in integer division, while a
             // statistics time of 1 is expected.
             expect_cbr(a.stRcAttr.stH264Cbr, 1, 4096);
             EXPECT_EQ(a.stGopAttr.enGopMode, VENC_GOPMODE_DUALP);
             EXPECT_EQ(a.stGopAttr.stDualP.u32SPInterval, 3u);
         }},
        {"H.264 advanced smart P with a QP map", PT_H264, PIC_1080P, SAMPLE_RC_QPMAP, 1, VENC_GOPMODE_ADVSMARTP,
         {"H.264 not support advsmartp, so change gopmode to smartp!",
          "advsmartp not support QPMAP, so change gopmode to smartp!"},
         [](const VENC_CHN_ATTR_S& a) {
             // Both messages are expected, in this order, although the first one already announces
             // smart P. The statistics time of 40 shows that it follows the mode finally used and
             // not the one asked for.
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_H264QPMAP);
             EXPECT_EQ(a.stRcAttr.stH264QpMap.u32StatTime, 40u);
             EXPECT_EQ(a.stGopAttr.enGopMode, VENC_GOPMODE_SMARTP);
         }},
        {"H.265 advanced smart P with a QP map", PT_H265, PIC_1080P, SAMPLE_RC_QPMAP, 0, VENC_GOPMODE_ADVSMARTP,
         {"advsmartp not support QPMAP, so change gopmode to smartp!"},
         [](const VENC_CHN_ATTR_S& a) {
             // H.265 itself accepts advanced smart P, as the next case shows, so only the QP map
             // message appears here. The rate-control mode stays as asked and the GOP mode gives
             // way.
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_H265QPMAP);
             EXPECT_EQ(a.stRcAttr.stH265QpMap.u32Gop, 30u);
             EXPECT_EQ(a.stRcAttr.stH265QpMap.u32StatTime, 40u);
             EXPECT_EQ(a.stRcAttr.stH265QpMap.enQpMapMode, VENC_RC_QPMAP_MODE_MEANQP);
             EXPECT_EQ(a.stGopAttr.enGopMode, VENC_GOPMODE_SMARTP);
         }},
        {"H.265 advanced smart P keeps it", PT_H265, PIC_1080P, SAMPLE_RC_CBR, 0, VENC_GOPMODE_ADVSMARTP, {},
         [](const VENC_CHN_ATTR_S& a) { EXPECT_EQ(a.stGopAttr.enGopMode, VENC_GOPMODE_ADVSMARTP); }},
        {"H.264 baseline with B pictures", PT_H264, PIC_1080P, SAMPLE_RC_CBR, 0, VENC_GOPMODE_BIPREDB,
         {"H.264 base profile not support BIPREDB, so change profile to main profile!"},
         [](const VENC_CHN_ATTR_S& a) {
             // Asked for 0, created with 1: the profile is raised and the B pictures are kept. The
             // two cases after this one bound the rule: H.264 with profile 2 and H.265 with
             // profile 0 pass unchanged and print nothing.
             EXPECT_EQ(a.stVencAttr.u32Profile, 1u);
             EXPECT_EQ(a.stGopAttr.enGopMode, VENC_GOPMODE_BIPREDB);
             EXPECT_EQ(a.stGopAttr.stBipredB.u32BFrmNum, 2u);
             EXPECT_EQ(a.stGopAttr.stBipredB.s32BQpDelta, -2);
         }},
        {"H.264 high with B pictures", PT_H264, PIC_1080P, SAMPLE_RC_CBR, 2, VENC_GOPMODE_BIPREDB, {},
         [](const VENC_CHN_ATTR_S& a) { EXPECT_EQ(a.stVencAttr.u32Profile, 2u); }},
        {"H.265 main with B pictures", PT_H265, PIC_1080P, SAMPLE_RC_CBR, 0, VENC_GOPMODE_BIPREDB, {},
         [](const VENC_CHN_ATTR_S& a) { EXPECT_EQ(a.stVencAttr.u32Profile, 0u); }},
        {"H.264 fixed QP", PT_H264, PIC_720P, SAMPLE_RC_FIXQP, 1, VENC_GOPMODE_SMARTP, {},
         [](const VENC_CHN_ATTR_S& a) {
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_H264FIXQP);
             // This record has no statistics time and no bit rate, so its fields are listed by
             // hand: GOP, source rate, destination rate, then the QP for I, P and B pictures.
             const VENC_H264_FIXQP_S& r = a.stRcAttr.stH264FixQp;
             EXPECT_EQ((std::vector<HI_U32>{r.u32Gop, r.u32SrcFrameRate, r.fr32DstFrameRate, r.u32IQp, r.u32PQp,
                                            r.u32BQp}),
                       (std::vector<HI_U32>{30, 30, 30, 25, 30, 32}));
         }},
        {"MJPEG 1080p CBR", PT_MJPEG, PIC_1080P, SAMPLE_RC_CBR, 0, VENC_GOPMODE_NORMALP, {},
         [](const VENC_CHN_ATTR_S& a) {
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_MJPEGCBR);
             // The MJPEG record has no GOP word, so the five-word helpers do not fit and the four
             // fields are compared one by one.
             const VENC_MJPEG_CBR_S& r = a.stRcAttr.stMjpegCbr;
             EXPECT_EQ((std::vector<HI_U32>{r.u32StatTime, r.u32SrcFrameRate, r.fr32DstFrameRate, r.u32BitRate}),
                       (std::vector<HI_U32>{1, 30, 30, 10240}));
             // The mode alone proves little, as the caller asked for this one. The zero delta
             // below is the evidence: the caller's record holds 3 there, so it was not copied.
             EXPECT_EQ(a.stGopAttr.enGopMode, VENC_GOPMODE_NORMALP);
             EXPECT_EQ(a.stGopAttr.stNormalP.s32IPQpDelta, 0) << "no GOP settings for MJPEG";
         }},
        {"MJPEG AVBR becomes VBR at 5 pictures a second", PT_MJPEG, PIC_720P, SAMPLE_RC_AVBR, 0,
         VENC_GOPMODE_NORMALP, {"Mjpege not support AVBR, so change rcmode to VBR!"},
         [](const VENC_CHN_ATTR_S& a) {
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_MJPEGVBR);
             const VENC_MJPEG_VBR_S& r = a.stRcAttr.stMjpegVbr;
             // The destination rate drops from 30 to 5 for VBR only; MJPEG with CBR or fixed QP
             // keeps 30.
             EXPECT_EQ((std::vector<HI_U32>{r.u32StatTime, r.u32SrcFrameRate, r.fr32DstFrameRate, r.u32MaxBitRate}),
                       (std::vector<HI_U32>{1, 30, 5, 6144}));
         }},
        {"MJPEG fixed QP", PT_MJPEG, PIC_720P, SAMPLE_RC_FIXQP, 0, VENC_GOPMODE_NORMALP, {},
         [](const VENC_CHN_ATTR_S& a) {
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_MJPEGFIXQP);
             EXPECT_EQ(a.stRcAttr.stMjpegFixQp.u32Qfactor, 95u);
             EXPECT_EQ(a.stRcAttr.stMjpegFixQp.fr32DstFrameRate, 30u);
         }},
        {"JPEG has no rate control whatever is asked", PT_JPEG, PIC_720P, SAMPLE_RC_AVBR, 0, VENC_GOPMODE_SMARTP, {},
         [](const VENC_CHN_ATTR_S& a) {
             // AVBR is asked for but no message is expected, unlike the MJPEG case, because the
             // choice is ignored for JPEG.
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_NONE);
             // Creation through this call leaves DCF off; SAMPLE_COMM_VENC_SnapStart takes it as
             // an argument.
             EXPECT_EQ(a.stVencAttr.stAttrJpege.bSupportDCF, HI_FALSE);
             // The caller's record was smart P with an interval of 1200. Normal P and an interval
             // of 0 show that none of it reached the unit.
             EXPECT_EQ(a.stGopAttr.enGopMode, VENC_GOPMODE_NORMALP);
             EXPECT_EQ(a.stGopAttr.stSmartP.u32BgInterval, 0u);
         }},
        {"ProRes at 30 pictures a second", PT_PRORES, PIC_1080P, SAMPLE_RC_CBR, 0, VENC_GOPMODE_NORMALP, {},
         [](const VENC_CHN_ATTR_S& a) {
             // Compares exactly four characters, so the check does not depend on a terminator
             // after them.
             EXPECT_EQ(std::memcmp(a.stVencAttr.stAttrProres.cIdentifier, "hisi", 4), 0);
             EXPECT_EQ(a.stVencAttr.stAttrProres.enFrameRateCode, PRORES_FR_30);
             EXPECT_EQ(a.stVencAttr.stAttrProres.enAspectRatio, PRORES_ASPECT_RATIO_16_9);
             EXPECT_EQ(a.stRcAttr.enRcMode, VENC_RC_MODE_NONE);
         }},
    };
    return cases;
}

// Runs the cases one after another on the same channel. Return value and output are checked first,
// then the channel is read back, passed to the case's own check and destroyed.
TEST_F(VencChannels, CreationTable) {
    for (const CreateCase& c : create_cases()) {
        SCOPED_TRACE(c.what);
        const VENC_GOP_ATTR_S g = gop(c.gop_mode);
        // Copied before the call because creation may switch the GOP mode, as for advanced smart
        // P. The switch must happen on a private copy, so that a caller can reuse one record for
        // several channels.
        const VENC_GOP_ATTR_S before = g;
        // Starts at a value other than HI_SUCCESS, so a result that was not assigned cannot pass.
        HI_S32 r = -2;
        const std::string out = stdout_of([&] { r = SAMPLE_COMM_VENC_Creat(kChn, c.type, c.size, c.rc, c.profile, &g); });
        ASSERT_EQ(r, HI_SUCCESS) << out;
        EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0) << "the caller's GOP record is left as it was";
        size_t at = 0;
        for (const std::string& m : c.messages) {
            // Each message is looked for from where the last one was found, which enforces the
            // order. The function name and the text are searched separately, so whatever is
            // printed between them does not matter. After a miss the position is npos and the next
            // search ends at the ASSERT.
            at = out.find("[SAMPLE_COMM_VENC_Creat]-", at);
            ASSERT_NE(at, std::string::npos) << out;
            at = out.find(": " + m, at);
            EXPECT_NE(at, std::string::npos) << m << " in " << out;
        }
        // Where messages are expected, additional output is tolerated; where none is, a single
        // character fails the case.
        if (c.messages.empty()) {
            EXPECT_EQ(out, "");
        }
        const mpi_test::VencChannelInfo info = mpi_test::venc_channel(kChn);
        ASSERT_TRUE(info.exists);
        // Creation alone must not begin receiving. That is the second step, made by
        // SAMPLE_COMM_VENC_Start.
        EXPECT_FALSE(info.receiving);
        EXPECT_EQ(info.attr.stVencAttr.enType, c.type);
        c.check(info.attr);
        // Needed before the next case, as creating an existing channel returns HI_ERR_VENC_EXIST.
        EXPECT_EQ(HI_MPI_VENC_DestroyChn(kChn), HI_SUCCESS);
    }
}

// Each request must be turned down before the unit is asked to create anything. Only the unknown
// payload has a code of its own, HI_ERR_VENC_NOT_SUPPORT; the others return the general
// HI_FAILURE.
TEST_F(VencChannels, RefusalsCreateNothing) {
    struct Case {
        const char* what;
        PAYLOAD_TYPE_E type;
        PIC_SIZE_E size;
        SAMPLE_RC_E rc;
        // False passes a null pointer in place of the GOP record.
        bool gop;
        HI_S32 result;
        std::string message;
    };
    const Case cases[] = {
        {"unknown payload", static_cast<PAYLOAD_TYPE_E>(27), PIC_1080P, SAMPLE_RC_CBR, true,
         HI_ERR_VENC_NOT_SUPPORT, "cann't support this enType (27) in this version!"},
        {"MJPEG with a QP map", PT_MJPEG, PIC_1080P, SAMPLE_RC_QPMAP, true, HI_FAILURE,
         "cann't support other mode(3) in this version!"},
        {"MJPEG with an unknown mode", PT_MJPEG, PIC_1080P, static_cast<SAMPLE_RC_E>(7), true, HI_FAILURE,
         "cann't support other mode(7) in this version!"},
        {"H.264 with an unknown mode", PT_H264, PIC_1080P, static_cast<SAMPLE_RC_E>(7), true, HI_FAILURE,
         ",enRcMode(7) not support"},
        {"unknown size", PT_H264, PIC_BUTT, SAMPLE_RC_CBR, true, HI_FAILURE, "Get picture size failed!"},
        {"H.264 without a GOP record", PT_H264, PIC_1080P, SAMPLE_RC_CBR, false, HI_FAILURE,
         "a GOP record is needed for enType (96)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VENC_GOP_ATTR_S g = gop(VENC_GOPMODE_NORMALP);
        mpi_test::trace_start();
        // Zero is HI_SUCCESS and every case expects something else, so an unassigned result fails.
        HI_S32 r = 0;
        const std::string out =
            stdout_of([&] { r = SAMPLE_COMM_VENC_Creat(kChn, c.type, c.size, c.rc, 0, c.gop ? &g : nullptr); });
        const auto names = mpi_test::call_names(mpi_test::trace_stop());
        EXPECT_EQ(r, c.result);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // The missing channel checked below is not enough, since a creation that was tried and
        // failed would leave none either. The trace shows that no attempt was made.
        EXPECT_EQ(std::count(names.begin(), names.end(), "HI_MPI_VENC_CreateChn"), 0);
        EXPECT_FALSE(mpi_test::venc_channel(kChn).exists);
    }
}

// The counterpart of the H.264 refusal above: these two types do not use the GOP settings, so a
// null record is accepted.
TEST_F(VencChannels, JpegAndProresNeedNoGopRecord) {
    for (PAYLOAD_TYPE_E type : {PT_JPEG, PT_PRORES}) {
        ASSERT_EQ(SAMPLE_COMM_VENC_Creat(kChn, type, PIC_720P, SAMPLE_RC_CBR, 0, nullptr), HI_SUCCESS);
        EXPECT_EQ(mpi_test::venc_channel(kChn).attr.stVencAttr.enType, type);
        EXPECT_EQ(HI_MPI_VENC_DestroyChn(kChn), HI_SUCCESS);
    }
}

TEST_F(VencChannels, CreationFailureIsPassedOn) {
    const VENC_GOP_ATTR_S g = gop(VENC_GOPMODE_NORMALP);
    ASSERT_EQ(SAMPLE_COMM_VENC_Creat(kChn, PT_H264, PIC_720P, SAMPLE_RC_CBR, 1, &g), HI_SUCCESS);
    HI_S32 r = 0;
    const std::string out =
        stdout_of([&] { r = SAMPLE_COMM_VENC_Creat(kChn, PT_H264, PIC_720P, SAMPLE_RC_CBR, 1, &g); });
    // The unit's own code comes back unchanged, so a caller can tell an occupied channel from
    // other failures. SAMPLE_COMM_VENC_Start differs when receiving fails: it returns HI_FAILURE
    // and the code is found only in the message.
    EXPECT_EQ(r, HI_ERR_VENC_EXIST);
    EXPECT_NE(out.find("HI_MPI_VENC_CreateChn [3] faild with 0xa0088004! ==="), std::string::npos) << out;
}

TEST_F(VencChannels, StartReceivesWithoutLimitAndStopDestroys) {
    const VENC_GOP_ATTR_S g = gop(VENC_GOPMODE_NORMALP);
    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_VENC_Start(kChn, PT_H264, PIC_720P, SAMPLE_RC_CBR, 1, &g), HI_SUCCESS);
    const auto calls = mpi_test::trace_stop();
    EXPECT_THAT(mpi_test::call_names(calls), ElementsAre("HI_MPI_VENC_CreateChn", "HI_MPI_VENC_StartRecvFrame"));
    EXPECT_TRUE(mpi_test::venc_channel(kChn).receiving);
    // The last argument is the number of pictures to receive; -1 sets no limit, so the channel
    // runs until it is stopped.
    EXPECT_EQ(calls[1].args.back(), -1) << "pictures to receive";
    ASSERT_EQ(SAMPLE_COMM_VENC_Stop(kChn), HI_SUCCESS);
    EXPECT_FALSE(mpi_test::venc_channel(kChn).exists);
}

// Start does not undo its creation when the second step fails. The caller has to call Stop even
// after this error, or the next creation on the channel finds it occupied.
TEST_F(VencChannels, ChannelWhoseStartFailsStaysCreatedForItsStop) {
    const VENC_GOP_ATTR_S g = gop(VENC_GOPMODE_NORMALP);
    mpi_test::fail_call("HI_MPI_VENC_StartRecvFrame", 1, HI_ERR_VENC_NOT_PERM);
    HI_S32 r = 0;
    const std::string out =
        stdout_of([&] { r = SAMPLE_COMM_VENC_Start(kChn, PT_H264, PIC_720P, SAMPLE_RC_CBR, 1, &g); });
    EXPECT_EQ(r, HI_FAILURE);
    // The printed text names StartRecvPic although the call that failed is
    // HI_MPI_VENC_StartRecvFrame. The strings are matched as printed, spelling included.
    EXPECT_NE(out.find("HI_MPI_VENC_StartRecvPic faild with0xa0088009! "), std::string::npos) << out;
    EXPECT_TRUE(mpi_test::venc_channel(kChn).exists);
    EXPECT_FALSE(mpi_test::venc_channel(kChn).receiving);
    EXPECT_EQ(SAMPLE_COMM_VENC_Stop(kChn), HI_SUCCESS) << "the caller cleans up as after any start";
    EXPECT_FALSE(mpi_test::venc_channel(kChn).exists);
}

TEST_F(VencChannels, StopFailuresLeaveTheChannelOrReportTheDestroy) {
    const VENC_GOP_ATTR_S g = gop(VENC_GOPMODE_NORMALP);
    ASSERT_EQ(SAMPLE_COMM_VENC_Start(kChn, PT_H264, PIC_720P, SAMPLE_RC_CBR, 1, &g), HI_SUCCESS);
    // Stop works in two steps, and this fault hits the first. Stop must then return without
    // destroying, so the channel is still there for another try.
    mpi_test::fail_call("HI_MPI_VENC_StopRecvFrame", 1, HI_ERR_VENC_BUSY);
    std::string out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VENC_Stop(kChn), HI_FAILURE); });
    EXPECT_NE(out.find("[SAMPLE_COMM_VENC_Stop]-"), std::string::npos);
    EXPECT_NE(out.find("HI_MPI_VENC_StopRecvPic vechn[3] failed with 0xa0088012!"), std::string::npos) << out;
    EXPECT_TRUE(mpi_test::venc_channel(kChn).exists);
    // Now the second step fails. The message expected from SnapStop is about the destroy, so its
    // own stop of receiving has to succeed first. Both stop functions print the same texts and
    // differ in the function name in front.
    mpi_test::fail_call("HI_MPI_VENC_DestroyChn", 1, HI_ERR_VENC_BUSY);
    out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VENC_SnapStop(kChn), HI_FAILURE); });
    EXPECT_NE(out.find("[SAMPLE_COMM_VENC_SnapStop]-"), std::string::npos);
    EXPECT_NE(out.find("HI_MPI_VENC_DestroyChn vechn[3] failed with 0xa0088012!"), std::string::npos) << out;
}

// The channel is only created: the size, given directly and not as a size code, fills the
// attributes, and the last argument becomes the DCF flag. Repeating the call while the channel
// exists returns the unit's code.
TEST_F(VencChannels, SnapshotChannelIsAJpegChannelThatDoesNotReceive) {
    const SIZE_S size = {640, 360};
    ASSERT_EQ(SAMPLE_COMM_VENC_SnapStart(kChn, &size, HI_TRUE), HI_SUCCESS);
    const mpi_test::VencChannelInfo info = mpi_test::venc_channel(kChn);
    EXPECT_FALSE(info.receiving);
    const VENC_ATTR_S& a = info.attr.stVencAttr;
    EXPECT_EQ(a.enType, PT_JPEG);
    EXPECT_EQ(a.u32MaxPicWidth, 640u);
    EXPECT_EQ(a.u32PicHeight, 360u);
    EXPECT_EQ(a.u32BufSize, 640u * 360u * 2u);
    EXPECT_EQ(a.bByFrame, HI_TRUE);
    EXPECT_EQ(a.stAttrJpege.bSupportDCF, HI_TRUE);
    EXPECT_EQ(info.attr.stRcAttr.enRcMode, VENC_RC_MODE_NONE);
    const std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VENC_SnapStart(kChn, &size, HI_FALSE), HI_ERR_VENC_EXIST); });
    EXPECT_NE(out.find("HI_MPI_VENC_CreateChn [3] faild with 0xa0088004!"), std::string::npos) << out;
    EXPECT_EQ(SAMPLE_COMM_VENC_SnapStop(kChn), HI_SUCCESS);
}

// ---- the tables ------------------------------------------------------------

TEST(VencTables, FilePostfixesFitEightBytes) {
    const std::pair<PAYLOAD_TYPE_E, const char*> rows[] = {
        {PT_H264, ".h264"}, {PT_H265, ".h265"}, {PT_JPEG, ".jpg"}, {PT_MJPEG, ".mjp"}, {PT_PRORES, ".prores"}};
    for (auto [type, text] : rows) {
        char buf[12];
        // The filler makes two errors visible: a missing terminator would let the string
        // comparison run into the x's, and a write too far would change the last four bytes.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(SAMPLE_COMM_VENC_GetFilePostfix(type, buf), HI_SUCCESS);
        // The longest text, ".prores", has seven characters and fills the eight bytes exactly with
        // its terminator. A longer postfix would need larger buffers at the callers.
        EXPECT_STREQ(buf, text);
        EXPECT_EQ(std::string(buf + 8, 4), "xxxx") << "nothing written past 8 bytes";
    }
    char buf[8];
    const std::string out = stdout_of(
        [&] { EXPECT_EQ(SAMPLE_COMM_VENC_GetFilePostfix(static_cast<PAYLOAD_TYPE_E>(27), buf), HI_FAILURE); });
    EXPECT_NE(out.find("payload type err!"), std::string::npos) << out;
}

TEST(VencTables, GopSettingsByMode) {
    VENC_GOP_ATTR_S g;
    // A pattern no setting uses, so that untouched fields can be told from written ones. It is
    // also why a caller should clear its record first, as gop() does.
    memset(&g, 0x55, sizeof g);
    ASSERT_EQ(SAMPLE_COMM_VENC_GetGopAttr(VENC_GOPMODE_NORMALP, &g), HI_SUCCESS);
    EXPECT_EQ(g.stNormalP.s32IPQpDelta, 3);
    EXPECT_EQ(g.stDualP.s32SPQpDelta, 0x55555555) << "the parameters the mode does not use stay as they were";
    ASSERT_EQ(SAMPLE_COMM_VENC_GetGopAttr(VENC_GOPMODE_DUALP, &g), HI_SUCCESS);
    EXPECT_EQ(g.enGopMode, VENC_GOPMODE_DUALP);
    EXPECT_EQ(g.stDualP.s32SPQpDelta, 2);
    EXPECT_EQ(g.stDualP.s32IPQpDelta, 4);
    ASSERT_EQ(SAMPLE_COMM_VENC_GetGopAttr(VENC_GOPMODE_BIPREDB, &g), HI_SUCCESS);
    EXPECT_EQ(g.stBipredB.s32IPQpDelta, 3);
    const std::string out = stdout_of(
        [&] { EXPECT_EQ(SAMPLE_COMM_VENC_GetGopAttr(static_cast<VENC_GOP_MODE_E>(5), &g), HI_FAILURE); });
    EXPECT_NE(out.find("not support the gop mode !"), std::string::npos) << out;
}

// Bit rates at 30 pictures a second, kbit/s: H.264 CBR, H.265 CBR, H.264 and
// H.265 VBR and AVBR, MJPEG CBR, MJPEG VBR.
struct BitRateRow {
    PIC_SIZE_E size;
    // The columns of the table below. One VBR column serves both video codecs, and the test
    // samples it with H.264 VBR and H.265 AVBR.
    HI_U32 h264_cbr, h265_cbr, video_vbr, mjpeg_cbr, mjpeg_vbr;
};
const BitRateRow kBitRates[] = {
    {PIC_360P, 2048, 2048, 17408, 4096, 22528},  // no VBR rows of their own: the "other" row
    {PIC_720P, 3072, 3072, 3072, 6144, 6144},
    {PIC_1080P, 4096, 4096, 4096, 10240, 10240},
    {PIC_2592x1944, 6144, 6144, 6144, 23552, 23552},
    {PIC_3840x2160, 10240, 10240, 10240, 30720, 30720},
    {PIC_4000x3000, 17408, 15360, 15360, 35840, 35840},  // H.264 and H.265 CBR differ here
    {PIC_7680x4320, 15360, 25600, 25600, 46080, 46080},  // and here
    {PIC_D1_PAL, 17408, 17408, 17408, 22528, 22528},     // a size without a row
};

TEST(VencTables, BitRateOfEverySizeAndColumn) {
    for (const BitRateRow& row : kBitRates) {
        SCOPED_TRACE(testing::Message() << "size code " << row.size);
        // Takes a newly zeroed record for each combination, so a value left by an earlier call
        // cannot satisfy a later check.
        auto fill = [&](PAYLOAD_TYPE_E type, SAMPLE_RC_E rc) {
            VENC_RC_ATTR_S a = {};
            EXPECT_EQ(SAMPLE_VENC_FillRcAttr("t", type, row.size, rc, 30, 1, 30, &a), HI_SUCCESS);
            return a;
        };
        EXPECT_EQ(fill(PT_H264, SAMPLE_RC_CBR).stH264Cbr.u32BitRate, row.h264_cbr);
        EXPECT_EQ(fill(PT_H265, SAMPLE_RC_CBR).stH265Cbr.u32BitRate, row.h265_cbr);
        EXPECT_EQ(fill(PT_H264, SAMPLE_RC_VBR).stH264Vbr.u32MaxBitRate, row.video_vbr);
        EXPECT_EQ(fill(PT_H265, SAMPLE_RC_AVBR).stH265AVbr.u32MaxBitRate, row.video_vbr);
        EXPECT_EQ(fill(PT_MJPEG, SAMPLE_RC_CBR).stMjpegCbr.u32BitRate, row.mjpeg_cbr);
        EXPECT_EQ(fill(PT_MJPEG, SAMPLE_RC_VBR).stMjpegVbr.u32MaxBitRate, row.mjpeg_vbr);
    }
}

TEST(VencTables, BitRatesAndProresCodeFollowTheFrameRate) {
    VENC_RC_ATTR_S rc = {};
    ASSERT_EQ(SAMPLE_VENC_FillRcAttr("t", PT_H264, PIC_1080P, SAMPLE_RC_CBR, 60, 1, 60, &rc), HI_SUCCESS);
    // The rate is a fixed part plus a part that grows with the frame rate: 2048 + 2048 * 60 / 30 =
    // 6144. At 30 the same formula gives the 4096 of the table above.
    EXPECT_EQ(rc.stH264Cbr.u32BitRate, 2048u + 4096u);
    ASSERT_EQ(SAMPLE_VENC_FillRcAttr("t", PT_MJPEG, PIC_360P, SAMPLE_RC_VBR, 30, 1, 45, &rc), HI_SUCCESS);
    // The rate comes from the last number, 45: 20480 + 2048 * 45 / 30 = 23552. The destination
    // rate of 5 plays no part in it.
    EXPECT_EQ(rc.stMjpegVbr.u32MaxBitRate, 20480u + 3072u) << "MJPEG VBR has no row for 360p";
    EXPECT_EQ(rc.stMjpegVbr.fr32DstFrameRate, 5u);
    // 50 has no code of its own here and gets the same 5 as 30.
    const std::pair<HI_U32, HI_U32> codes[] = {{120, 11}, {60, 8}, {30, 5}, {50, 5}};
    for (auto [f, code] : codes) EXPECT_EQ(SAMPLE_VENC_ProresFrameRateCode(f), code) << f;
}

TEST_F(VencChannels, MemConfigStopsAtTheFirstFailure) {
    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_VENC_MemConfig(), HI_SUCCESS);
    auto calls = mpi_test::trace_stop();
    // Fatal, because the next line reads element 63.
    ASSERT_EQ(calls.size(), 64u);
    EXPECT_EQ(calls[63].args[2], 63) << "channel 63 last";
    // Counted from this point, not from the 64 calls already made. The trace then holds five
    // calls, the failing one included, so channels after it are not configured.
    mpi_test::fail_call("HI_MPI_SYS_SetMemConfig", 5, HI_ERR_SYS_ILLEGAL_PARAM);
    mpi_test::trace_start();
    const std::string out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VENC_MemConfig(), HI_FAILURE); });
    EXPECT_EQ(mpi_test::trace_stop().size(), 5u);
    EXPECT_NE(out.find("HI_MPI_SYS_SetMemConfig with 0xa0028003!"), std::string::npos) << out;
}

}  // namespace
