// The whole road of a network stream into a decoder channel: the GStreamer
// RTSP test server serves a moving clip of eight slices a picture in a loop,
// with or without B pictures and access unit delimiters, or with the small
// slices of a still scene sent together in aggregation packets; the intake
// routes it into its ring, the stream-sending thread cuts it and the decoder
// decodes it. Nothing may be lost or damaged on the way.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sample_comm_vdec_support.h"
#include "support/intake_harness.h"
#include "support/picture_digest.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"
#include "support/test_rtsp_server_process.h"

namespace {

using namespace vdec_test;

constexpr int kClipPictures = 60;
constexpr int kIdrPeriod = 30;
constexpr int kSlicesPerPicture = 8;

// A moving 1080p picture: every slice is large.
const std::string kMovingScene = "testsrc2=size=1920x1080:rate=30";
// A still 720p picture with a small moving one in it: most pictures are a
// few hundred bytes, small enough for all their slices to share one packet.
const std::string kStillScene =
    "\"smptebars=size=1280x720:rate=30[b];testsrc2=size=64x64:rate=30[t];[b][t]overlay=x='mod(n*16,1200)':y=300\"";

// What the camera films, how it codes its pictures beyond slices, and how
// its payloader packs them.
struct Coding {
    const char* name;
    std::string options;  // more x264 options
    int b_pictures;
    std::string scene = kMovingScene;
    std::string aggregate = "none";  // the test server's --aggregate
};

void PrintTo(const Coding& c, std::ostream* os) { *os << c.name; }

// Two seconds of the camera's scene, every picture cut into slices.
Bytes camera_clip(const Coding& coding) {
    return encode_clip(coding.scene, kClipPictures,
                       "-c:v libx264 -preset ultrafast -bf " + std::to_string(coding.b_pictures) + " -g " +
                           std::to_string(kIdrPeriod) + " -x264-params scenecut=0:slices=" +
                           std::to_string(kSlicesPerPicture) + coding.options,
                       "h264");
}

int count_slices(const std::vector<Bytes>& units) {
    int n = 0;
    for (const Bytes& u : units) n += (u[0] & 0x1F) == 1 || (u[0] & 0x1F) == 5;
    return n;
}

// The decoder channel of source 1 with the pipeline build's settings; its
// pictures go to `sink` in place of VPSS group 1.
class DecoderChannel {
public:
    explicit DecoderChannel(picture_digest::DigestSink* sink) : stand_in_(HI_ID_VPSS, *sink) {
        mpi_test::reset_platform();
        start_platform({});
        attr_ = h264_channel(1920, 1080);
        ok_ = SAMPLE_COMM_VDEC_InitVBPool(1, &attr_) == HI_SUCCESS && SAMPLE_COMM_VDEC_Start(1, &attr_) == HI_SUCCESS;
        ok_ = ok_ && HI_MPI_SYS_Bind(&source_, &sink_) == HI_SUCCESS;
    }
    ~DecoderChannel() {
        HI_MPI_SYS_UnBind(&source_, &sink_);
        SAMPLE_COMM_VDEC_Stop(1);
        SAMPLE_COMM_VDEC_ExitVBPool();
        mpi_test::reset_platform();
    }
    bool ok() const { return ok_; }

private:
    mpi_test::StandIn stand_in_;
    SAMPLE_VDEC_ATTR_S attr_;
    const MPP_CHN_S source_ = {HI_ID_VDEC, 0, 0}, sink_ = {HI_ID_VPSS, 1, 0};
    bool ok_ = false;
};

class IntakeToDecoder : public ::testing::TestWithParam<Coding> {};

TEST_P(IntakeToDecoder, MultiSliceStreamDecodesBitIdenticalToTheClip) {
    const Bytes clip = camera_clip(GetParam());
    const std::vector<Bytes> units = split_nal_units(clip);
    ASSERT_EQ(count_pictures(units), kClipPictures);
    ASSERT_EQ(count_slices(units), kClipPictures * kSlicesPerPicture);
    const std::vector<uint64_t> expected = picture_digest::reference_digests(clip);
    ASSERT_EQ(expected.size(), size_t(kClipPictures));

    TempDir dir("mosaro_chain_");
    ASSERT_TRUE(dir.ok());
    std::ofstream(dir.file("clip.h264"), std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
    TestRtspServerProcess server({"--streams", "1", "--file", dir.file("clip.h264"), "--aggregate", GetParam().aggregate});

    picture_digest::DigestSink sink;
    DecoderChannel channel(&sink);
    ASSERT_TRUE(channel.ok());
    IntakeHarness intake;
    intake.setSlots({server.urls()[0]});
    VDEC_THREAD_PARAM_S param = thread_record(0, intake.msg(), 1920, 1080);
    pthread_t threads[VDEC_MAX_THREAD_NUM] = {};

    // Past the end of the clip, so that its loop is crossed too. The intake
    // takes two laps of the clip (more than the pictures wanted, from wherever
    // decoding starts) and then rests: however slowly the decoder keeps up on
    // a loaded machine, the ring holds all it was given.
    const size_t wanted = expected.size() + kIdrPeriod / 2;
    size_t two_laps = 0;
    for (const Bytes& u : units) two_laps += 2 * (4 + u.size());
    ASSERT_LT(two_laps, RING_LAP_THRESHOLD);
    std::string console;
    {
        StdoutCapture capture;
        intake.open();
        SAMPLE_COMM_VDEC_StartSendStream(1, &param, threads);
        intake.runFor(60000, [&] { return intake.msg()->writerindex[0] >= two_laps; });
        eventually([&] { return sink.count() >= wanted; }, 200);
        SAMPLE_COMM_VDEC_StopSendStream(1, &param, threads);
        console = capture.take();
    }

    const std::vector<uint64_t> got = sink.digests();
    ASSERT_GE(got.size(), wanted);
    size_t first = 0;
    while (first < expected.size() && expected[first] != got[0]) ++first;
    ASSERT_LT(first, expected.size()) << "the first picture is none of the clip's";
    EXPECT_EQ(first % kIdrPeriod, 0u) << "decoding starts at an IDR picture";
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], expected[(first + i) % expected.size()]) << "picture " << i << " differs from the clip's";
    }

    VDEC_CHN_STATUS_S status{};
    ASSERT_EQ(HI_MPI_VDEC_QueryStatus(0, &status), HI_SUCCESS);
    const VDEC_DECODE_ERROR_S& e = status.stVdecDecErr;
    EXPECT_EQ(e.s32FormatErr, 0);
    EXPECT_EQ(e.s32PicSizeErrSet, 0);
    EXPECT_EQ(e.s32StreamUnsprt, 0);
    EXPECT_EQ(e.s32PackErr, 0);
    EXPECT_EQ(e.s32PrtclNumErrSet, 0);
    EXPECT_EQ(e.s32RefErrSet, 0);
    EXPECT_EQ(e.s32PicBufSizeErrSet, 0);
    EXPECT_EQ(console.find("can not find H264 start code"), std::string::npos) << console;
    EXPECT_EQ(intake.msg()->dropped[0], 0u);
    EXPECT_EQ(intake.hasUnitType(0, 9), GetParam().options.find("aud=1") != std::string::npos)
        << "the delimiters reach the ring as the camera sends them";
}

INSTANTIATE_TEST_SUITE_P(Codings, IntakeToDecoder,
                         ::testing::Values(Coding{"Plain", "", 0}, Coding{"Delimiters", ":aud=1", 0},
                                           Coding{"BPictures", "", 2},
                                           Coding{"BPicturesAndDelimiters", ":aud=1", 2},
                                           Coding{"StillSceneAggregated", "", 0, kStillScene, "max-stap"}),
                         [](const ::testing::TestParamInfo<Coding>& info) { return info.param.name; });

}  // namespace
