// Real streams through VPSS, the encoder and the stream-saving threads,
// checked by ffprobe, ffmpeg and libavcodec; and what the threads do when a
// file cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "sample_comm_venc_chain.h"
#include "sample_comm_venc_layers.h"
#include "sample_comm_venc_probe.h"
#include "support/decoded_pictures.h"

namespace {

using namespace venc_test;

constexpr int kPictures = 31;  // one GOP of 30 and the next I picture

TEST_F(EncoderChain, H264AndJpegThroughVpssToTheirFiles) {
    start_channel(0, PT_H264, SAMPLE_RC_CBR, 1);
    start_channel(1, PT_JPEG, SAMPLE_RC_CBR, 0);
    const VENC_CHN list[] = {0, 1};
    ASSERT_EQ(SAMPLE_COMM_VENC_StartGetStream(list, 2), HI_SUCCESS);
    feed(kPictures, {0, 1});
    drain({0, 1});
    // The files are read only after the stop, when the saving threads no longer write to them.
    ASSERT_EQ(SAMPLE_COMM_VENC_StopGetStream(), HI_SUCCESS);

    const auto frames = probe_frames("stream_chn0.h264", "h264");
    ASSERT_EQ(frames.size(), size_t(kPictures)) << "one picture per picture fed";
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].width, int(kWidth));
        EXPECT_EQ(frames[i].height, int(kHeight));
        EXPECT_EQ(frames[i].pict_type, i % 30 == 0 ? "I" : "P");
    }
    EXPECT_EQ(probe_profile("stream_chn0.h264", "h264"), "Main");
    EXPECT_EQ(decode_errors("stream_chn0.h264", "h264"), "");

    // A JPEG channel writes one file per picture, numbered from 0, so the last is
    // stream_chn1_30.jpg and number 31 must not exist. Each file has to decode on its own.
    for (int i = 0; i < kPictures; ++i) {
        const std::string name = "stream_chn1_" + std::to_string(i) + ".jpg";
        SCOPED_TRACE(name);
        const auto jpeg = decode_pictures(AV_CODEC_ID_MJPEG, {read_file(name)});
        ASSERT_EQ(jpeg.size(), 1u);
        EXPECT_EQ(jpeg[0].width, int(kWidth));
    }
    EXPECT_FALSE(fs::exists("stream_chn1_" + std::to_string(kPictures) + ".jpg"));
}

TEST_F(EncoderChain, H265MjpegAtFivePicturesASecondAndProres) {
    start_channel(0, PT_H265, SAMPLE_RC_CBR, 0);
    start_channel(1, PT_MJPEG, SAMPLE_RC_AVBR, 0);  // VBR at 5 of the source's 30 pictures a second
    start_channel(2, PT_PRORES, SAMPLE_RC_CBR, 0);
    const VENC_CHN list[] = {0, 1, 2};
    ASSERT_EQ(SAMPLE_COMM_VENC_StartGetStream(list, 3), HI_SUCCESS);
    // Channel 1 is left out of this list because it encodes only 5 of the 30 pictures; the next
    // line waits for its own count instead.
    feed(30, {0, 2});
    EXPECT_TRUE(wait_for([] { return mpi_test::venc_channel(1).pictures_encoded == 5; }));
    drain({0, 1, 2});
    ASSERT_EQ(SAMPLE_COMM_VENC_StopGetStream(), HI_SUCCESS);

    EXPECT_EQ(probe_frames("stream_chn0.h265", "hevc").size(), 30u);
    EXPECT_EQ(decode_errors("stream_chn0.h265", "hevc"), "");
    const auto mjpeg = probe_frames("stream_chn1.mjp", "mjpeg");
    ASSERT_EQ(mjpeg.size(), 5u);
    EXPECT_EQ(mjpeg[0].width, int(kWidth));
    const Bytes prores_file = read_file("stream_chn2.prores");
    const auto prores = decode_prores(prores_file);
    ASSERT_EQ(prores.size(), 30u);
    EXPECT_EQ(prores[0], std::make_pair(int(kWidth), int(kHeight)));
    // The frame header names the channel's encoder identifier, and 16:9 at
    // the 30-pictures-a-second code.
    ASSERT_GT(prores_file.size(), 21u);
    // A ProRes frame starts with a 4-byte size and a 4-byte signature, then the header's size and
    // version in 2 bytes each, which puts the encoder identifier at bytes 12 to 15.
    EXPECT_EQ(std::string(prores_file.begin() + 12, prores_file.begin() + 16), "hisi");
    // The upper four bits, 3, are the aspect ratio and the lower four, 5, the frame rate code.
    EXPECT_EQ(prores_file[21], 0x35);
}

TEST_F(EncoderChain, LayerFilesEachDecodeAndTheBaseHoldsOnlyReferencePictures) {
    start_channel(0, PT_H264, SAMPLE_RC_CBR, 1, VENC_GOPMODE_BIPREDB, false);
    ASSERT_EQ(SAMPLE_COMM_VENC_StartGetStream_Svc_t(1), HI_SUCCESS);
    send(kPictures, {0});
    finish(0, kPictures);
    drain({0});
    ASSERT_EQ(SAMPLE_COMM_VENC_StopGetStream(), HI_SUCCESS);

    const auto all = probe_frames("Tid2.h264", "h264");
    ASSERT_EQ(all.size(), size_t(kPictures));
    const auto b_pictures = std::count_if(all.begin(), all.end(), [](auto& f) { return f.pict_type == "B"; });
    // Without any B picture the checks on the two lower layers would hold trivially, so the stream
    // must contain some.
    EXPECT_GT(b_pictures, 0);
    // Both lower files lack exactly the B pictures. They are equally long here because layer 1
    // differs from layer 0 only by pictures of type BASE_PSLICE_REFBYENHANCE.
    for (const char* base : {"Tid0.h264", "Tid1.h264"}) {
        SCOPED_TRACE(base);
        const auto frames = probe_frames(base, "h264");
        EXPECT_EQ(frames.size(), all.size() - size_t(b_pictures));
        for (const auto& f : frames) EXPECT_NE(f.pict_type, "B");
        EXPECT_EQ(frames.front().pict_type, "I");
        // A lower layer decodes without errors only if none of its pictures refers to one that was
        // left out.
        EXPECT_EQ(decode_errors(base, "h264"), "");
    }
    EXPECT_EQ(decode_errors("Tid2.h264", "h264"), "");
}

TEST_F(EncoderChain, LayerFilesOfTwoChannelsDoNotCollide) {
    start_channel(0, PT_H264, SAMPLE_RC_CBR, 1, VENC_GOPMODE_NORMALP, false);
    start_channel(1, PT_H265, SAMPLE_RC_CBR, 0, VENC_GOPMODE_BIPREDB, false);
    ASSERT_EQ(SAMPLE_COMM_VENC_StartGetStream_Svc_t(2), HI_SUCCESS);
    send(10, {0, 1});
    finish(0, 10);
    finish(1, 10);
    drain({0, 1});
    ASSERT_EQ(SAMPLE_COMM_VENC_StopGetStream(), HI_SUCCESS);
    // Each channel takes three consecutive numbers, channel times 3 plus layer: layer 0 of channel
    // 1 is Tid3 and its layer 2 is Tid5.
    EXPECT_EQ(dir_.files(), (std::vector<std::string>{"Tid0.h264", "Tid1.h264", "Tid2.h264", "Tid3.h265",
                                                      "Tid4.h265", "Tid5.h265"}));
    EXPECT_EQ(probe_frames("Tid2.h264", "h264").size(), 10u);
    // H.265 layers follow H.265's own reference types: its B pictures stay
    // out of the base layer.
    const auto all = probe_frames("Tid5.h265", "hevc");
    const auto base = probe_frames("Tid3.h265", "hevc");
    ASSERT_EQ(all.size(), 10u);
    // The base must be shorter than the full stream; this shows that pictures were really left
    // out, which the loop below cannot tell by itself.
    EXPECT_LT(base.size(), all.size());
    for (const auto& f : base) EXPECT_NE(f.pict_type, "B");
}

// The layer files by reference type: the base layer takes the intra and the
// base-referenced pictures, layer 1 also those referenced by enhancement
// layers only, layer 2 every picture.
TEST(LayerFiles, TakeTheirReferenceTypes) {
    // The layers nest: a type taken by one layer is also taken by those above it.
    // BASE_PSLICE_REFTOIDR goes to layer 2 alone, in spite of its BASE name.
    const struct {
        H264E_REF_TYPE_E ref;
        bool layer0, layer1, layer2;
    } rows[] = {
        {BASE_IDRSLICE, true, true, true},
        {BASE_PSLICE_REFTOIDR, false, false, true},
        {BASE_PSLICE_REFBYBASE, true, true, true},
        {BASE_PSLICE_REFBYENHANCE, false, true, true},
        {ENHANCE_PSLICE_REFBYENHANCE, false, false, true},
        {ENHANCE_PSLICE_NOTFORREF, false, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "reference type " << r.ref);
        EXPECT_EQ(VENC_LayerTakes(0, r.ref), r.layer0);
        EXPECT_EQ(VENC_LayerTakes(1, r.ref), r.layer1);
        EXPECT_EQ(VENC_LayerTakes(2, r.ref), r.layer2);
        VENC_STREAM_S h264 = {}, h265 = {};
        h264.stH264Info.enRefType = r.ref;
        h265.stH265Info.enRefType = r.ref;
        EXPECT_EQ(VENC_StreamRefType(PT_H264, &h264), r.ref);
        EXPECT_EQ(VENC_StreamRefType(PT_H265, &h265), r.ref);
    }
    VENC_STREAM_S jpeg = {};
    // This type would reach layer 2 only, so getting BASE_IDRSLICE back shows that the payload
    // type decides and the field is not consulted.
    jpeg.stH264Info.enRefType = ENHANCE_PSLICE_NOTFORREF;
    EXPECT_EQ(VENC_StreamRefType(PT_MJPEG, &jpeg), BASE_IDRSLICE) << "no reference type: every layer takes it";
}

// ---- streams are given back whatever happens to their file -----------------

TEST_F(EncoderChain, StreamsAreReleasedWhenTheirFileCannotBeWritten) {
    start_channel(0, PT_H264);
    // Opening the stream file follows the link and succeeds; the writes then fail with ENOSPC.
    // This exercises a failed save rather than a failed open.
    fs::create_symlink("/dev/full", "stream_chn0.h264");
    const VENC_CHN list[] = {0};
    std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_VENC_StartGetStream(list, 1), HI_SUCCESS);
        feed(5, {0});
        drain({0});
        SAMPLE_COMM_VENC_StopGetStream();
    });
    EXPECT_NE(out.find("save stream failed!"), std::string::npos) << out;
    // The failed save must not skip the release, or the channel would still count a stream as
    // held.
    EXPECT_EQ(mpi_test::venc_channel(0).streams_held, 0u);
}

TEST_F(EncoderChain, StreamsAreReleasedWhenAJpegFileCannotBeOpened) {
    start_channel(0, PT_JPEG, SAMPLE_RC_CBR, 0);
    // A directory under the name of the first picture makes opening that file for writing fail, so
    // this test takes the path before any byte is written.
    fs::create_directory("stream_chn0_0.jpg");
    const VENC_CHN list[] = {0};
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_VENC_StartGetStream(list, 1), HI_SUCCESS);
        feed(1, {0});
        // Stopping before the thread has fetched the stream could end the test without the open
        // being tried.
        ASSERT_TRUE(wait_for([] { return mpi_test::venc_channel(0).streams_waiting == 0; }));
        SAMPLE_COMM_VENC_StopGetStream();
    });
    EXPECT_NE(out.find("open file err!"), std::string::npos) << out;
    EXPECT_EQ(mpi_test::venc_channel(0).streams_held, 0u);
}

TEST_F(EncoderChain, LayerStreamsAreReleasedWhenALayerFileCannotBeWritten) {
    start_channel(0, PT_H264);
    fs::create_symlink("/dev/full", "Tid0.h264");
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_VENC_StartGetStream_Svc_t(1), HI_SUCCESS);
        feed(3, {0});
        drain({0});
        SAMPLE_COMM_VENC_StopGetStream();
    });
    EXPECT_NE(out.find("save stream failed!"), std::string::npos) << out;
    EXPECT_EQ(mpi_test::venc_channel(0).streams_held, 0u);
}

size_t open_descriptors() {
    // The iterator's own descriptor is counted too, but equally in every call, so two results can
    // be compared though neither is the exact number.
    return size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(EncoderChain, SetUpFailureClosesTheFilesAlreadyOpened) {
    start_channel(0, PT_H264);
    // The baseline is taken after the channel is started, so whatever that opened does not count
    // as a leak.
    const size_t before = open_descriptors();
    // The order matters: channel 0 comes first, so its file is already open when channel 9 fails.
    const VENC_CHN list[] = {0, 9};  // channel 9 does not exist
    const std::string out = stdout_of([&] {
        // The start succeeds all the same; the set-up failure shows only in the printed message.
        // The descriptors are therefore compared after the stop.
        ASSERT_EQ(SAMPLE_COMM_VENC_StartGetStream(list, 2), HI_SUCCESS);
        EXPECT_EQ(SAMPLE_COMM_VENC_StopGetStream(), HI_SUCCESS);
    });
    EXPECT_NE(out.find("HI_MPI_VENC_GetChnAttr chn[9] failed with 0xa0088005!"), std::string::npos) << out;
    // This proves that the file was opened at all; otherwise an unchanged descriptor count would
    // say nothing.
    EXPECT_TRUE(fs::exists("stream_chn0.h264"));
    EXPECT_EQ(open_descriptors(), before) << "stream_chn0.h264 left open";
}

// ---- the wait on the channels' descriptors ---------------------------------

void ignore_signal(int) {}

// The kernel's id of this process's thread named `name`, or -1.
pid_t thread_named(const std::string& name) {
    // Each thread has a directory here named after its kernel id, with its name in comm. Linux
    // keeps at most 15 characters of a thread name, so a longer `name` would never match. With
    // several matches the first one listed is returned.
    for (const auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n == name) return static_cast<pid_t>(std::stoi(e.path().filename().string()));
    }
    return -1;
}

TEST_F(EncoderChain, WaitResumesAfterASignal) {
    start_channel(0, PT_H264);
    // A handler without SA_RESTART: a signal makes the thread's wait fail with EINTR.
    struct sigaction sa = {};
    // A real handler is needed: an ignored signal would not interrupt the wait, and the default
    // action of SIGUSR1 would end the process.
    sa.sa_handler = ignore_signal;
    struct sigaction old;
    sigaction(SIGUSR1, &sa, &old);
    const VENC_CHN list[] = {0};
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_VENC_StartGetStream(list, 1), HI_SUCCESS);
        pid_t tid = -1;
        // The thread can be found only once it runs under its name, so the lookup is repeated; the
        // lambda leaves the id in tid.
        ASSERT_TRUE(wait_for([&] { return (tid = thread_named("GetVencStream")) > 0; }));
        for (int i = 0; i < 20; ++i) {
            // The signal is aimed at this one thread; one sent to the whole process could be
            // handled by any other thread. The pause matters because pending signals of the same
            // number merge into one, so it gives the thread time to return to its wait.
            syscall(SYS_tgkill, getpid(), tid, SIGUSR1);
            usleep(5000);
        }
        // The pictures come only after the last signal, so finding all 3 in the file shows that
        // the thread survived the interruptions.
        feed(3, {0});
        drain({0});
        SAMPLE_COMM_VENC_StopGetStream();
    });
    // Signal dispositions belong to the whole process, so the old one is restored for the tests
    // that follow, once no more signals are sent.
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(out.find("select failed!"), std::string::npos) << out;
    EXPECT_EQ(probe_frames("stream_chn0.h264", "h264").size(), 3u) << "the thread went on after the signals";
}

}  // namespace
