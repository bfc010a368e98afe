// The audio worker threads: what each moves, how each ends, and the records
// of the creators and destroyers (ids, running workers, failed starts, workers
// that ended by themselves, frames and packets released on every way out).
#include <gmock/gmock.h>
#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "sample_comm_audio_trd.h"
#include "support/audio_fixture.h"
#include "support/temp_dir.h"

namespace {

using audio_test::aio_attr;
using audio_test::stdout_of;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Waits until `done` holds, up to `limit`.
template <class F>
bool eventually(F&& done, std::chrono::milliseconds limit = 3000ms) {
    // The steady clock isn't moved by changes to the wall clock, so the limit holds. The condition
    // is tested before the deadline on each round, so it is evaluated at least once, and a state
    // reached during the last 5 ms sleep still counts as success.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Reads a snapshot and leaves the trace running, so it can be polled through eventually() while a
// worker is still making calls. Each comparison adds 0 or 1.
size_t count_calls(const std::string& name) {
    size_t n = 0;
    for (const auto& c : mpi_test::trace_snapshot()) n += c.name == name;
    return n;
}

// Sets up the inputs the workers consume: a capture device, files and an encoder with queued
// packets. The tests then watch the global gs_stSample records, which the creators fill in, the
// workers change and the destroyers clear.
class AudioWorkers : public audio_test::AudioTest {
protected:
    // The base fixture is set up first. A fatal failure in SetUp makes GoogleTest skip the test
    // body, so no test runs without its temporary directory.
    void SetUp() override {
        AudioTest::SetUp();
        ASSERT_TRUE(dir_.ok());
    }
    // A mono 8 kHz input device 0 with channel 0 enabled.
    void start_input() {
        const AIO_ATTR_S attr = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO, 320);
        ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAi(0, 1, &attr, AUDIO_SAMPLE_RATE_8000, HI_FALSE, nullptr, 0), 0);
    }
    // Writes the bytes with one stream, closes it so that they reach the disk, and reopens the
    // file in the wanted mode. Opening with "wb" truncates, so the content matters only for
    // reading modes. Whoever receives the returned stream has to close it; a creator that succeeds
    // hands that duty to its worker.
    FILE* file_with(size_t bytes, const char* mode = "rb") {
        // The counter gives each file of a test its own name, so two open streams never share one.
        const auto path = dir_.file("f" + std::to_string(files_++));
        std::vector<char> data(bytes);
        // A repeating pattern, cut to one byte: index 36 gives 252, and index 37 gives 259, which
        // wraps to 3.
        for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 7);
        FILE* f = fopen(path.c_str(), "wb");
        if (bytes > 0) fwrite(data.data(), 1, data.size(), f);
        fclose(f);
        return fopen(path.c_str(), mode);
    }
    // Encoder channel 0 (G.711, mono 8 kHz) holding `packets` packets.
    void encoder_with_packets(int packets) {
        // The sample count, 320, has to agree with the PCM buffer below. 320 samples of 16 bits
        // are the 640 bytes given in u32Len, and G.711 codes a sample in one byte, so each packet
        // holds 320 bytes.
        const AIO_ATTR_S attr = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO, 320);
        ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAenc(1, &attr, PT_G711A), 0);
        std::vector<int16_t> pcm(320, 1000);
        AUDIO_FRAME_S frame{};
        frame.enBitwidth = AUDIO_BIT_WIDTH_16;
        frame.enSoundmode = AUDIO_SOUND_MODE_MONO;
        frame.u64VirAddr[0] = reinterpret_cast<HI_U8*>(pcm.data());
        frame.u32Len = 640;
        for (int i = 0; i < packets; ++i) ASSERT_EQ(HI_MPI_AENC_SendFrame(0, &frame, nullptr), 0);
    }

    TempDir dir_{"audio_workers_"};
    int files_ = 0;
};

// ---- ending ---------------------------------------------------------------------

TEST_F(AudioWorkers, CaptureWorkerEndsAfterASecondWithoutFramesAndIsStillJoined) {
    start_input();
    SAMPLE_AI_S& rec = gs_stSampleAi[0];
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAiAo(0, 0, 0, 0), 0);
        const auto start = std::chrono::steady_clock::now();
        // The worker clears bStart itself when it times out, so the flag serves as the sign of its
        // end while the thread is still unjoined.
        ASSERT_TRUE(eventually([&] { return rec.bStart == 0; }));
        // The clock is read after the creator returns, when the worker may already be waiting. The
        // bound is therefore a little under the full second.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
    });
    EXPECT_THAT(out, HasSubstr("SAMPLE_COMM_AUDIO_AiProc: get ai frame select time out\n"));
    EXPECT_EQ(mpi_test::ai_channel(0, 0).param.u32UsrFrmDepth, 30u);
    EXPECT_EQ(rec.bJoinable, HI_TRUE) << "the ended thread still waits to be joined";
    // Joining a thread that has already ended returns at once and releases its resources. Without
    // this call the record would stay joinable.
    EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAi(0, 0), 0);
    EXPECT_EQ(rec.bJoinable, HI_FALSE);
    EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAi(0, 0), 0) << "an idle record: nothing to do";
}

TEST_F(AudioWorkers, CaptureWorkerEndsAtOnceWhenTheChannelParameterFails) {
    start_input();
    // Armed before the worker exists, because the worker makes this call right after it starts.
    mpi_test::fail_call("HI_MPI_AI_SetChnParam", 1, HI_ERR_AI_BUSY);
    mpi_test::trace_start();
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAiAenc(0, 0, 0), 0);
        // On this path bStart stays 1, so waiting for the flag would run into the time limit. The
        // trace shows the progress instead.
        ASSERT_TRUE(eventually([] { return count_calls("HI_MPI_AI_SetChnParam") == 1; }));
        // The call is traced before its failure is reported. The pause lets the worker print its
        // message while stdout is still captured, and gives any further call time to show up in
        // the trace.
        std::this_thread::sleep_for(50ms);
    });
    EXPECT_EQ(out, "SAMPLE_COMM_AUDIO_AiProc: set ai chn param failed\n");
    EXPECT_EQ(mpi_test::call_names(mpi_test::trace_stop()),
              (std::vector<std::string>{"HI_MPI_AI_GetChnParam", "HI_MPI_AI_SetChnParam"}));
    EXPECT_EQ(gs_stSampleAi[0].bStart, 1) << "the flag is left as it was";
    // The worker has ended, so the record takes a new one.
    stdout_of([] { EXPECT_TRUE(eventually([] { return SAMPLE_COMM_AUDIO_CreatTrdAiAo(0, 0, 0, 0) == 0; })); });
    // The first worker was created for the encoder, so a 1 here shows that the record was filled
    // in anew for the output worker.
    EXPECT_EQ(gs_stSampleAi[0].bSendAo, 1);
    EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAi(0, 0), 0);
    EXPECT_EQ(gs_stSampleAi[0].bJoinable, HI_FALSE);
}

// ---- records ----------------------------------------------------------------------

TEST_F(AudioWorkers, IdsOutsideTheTablesAreRefused) {
    FILE* f = file_with(10);
    mpi_test::trace_start();
    const std::string out = stdout_of([&] {
        // Each call has one bad id and is otherwise plausible, so a refusal points at that id.
        // Decoder channel 31 and output device 2 are accepted in the test that destroys all
        // workers, which makes 32 and 3 the first ids past the end.
        EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAiAo(2, 0, 0, 0), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAiAo(0, 16, 0, 0), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAiAenc(-1, 0, 0), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAencAdec(32, 0, f), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdFileAdec(-1, f), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdFileAdec(32, f), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAoVolCtrl(3), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAi(0, 16), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAencAdec(32), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdFileAdec(-1), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAoVolCtrl(3), -1);
    });
    // Threads start asynchronously. A worker started by mistake needs a moment before its calls
    // would appear in the trace.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(mpi_test::trace_stop().empty()) << "no worker started";
    EXPECT_THAT(out, HasSubstr("SAMPLE_COMM_AUDIO_CreatTrdAiAo: invalid ai device 2 or channel 0\n"));
    EXPECT_THAT(out, HasSubstr("SAMPLE_COMM_AUDIO_CreatTrdFileAdec: invalid adec channel 32\n"));
    EXPECT_THAT(out, HasSubstr("SAMPLE_COMM_AUDIO_DestoryTrdAoVolCtrl: invalid ao device 3\n"));
    EXPECT_EQ(fclose(f), 0) << "the refused file is still the caller's";
    // The ids are valid here, so the refusal comes from the missing file alone.
    EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAencAdec(0, 0, nullptr), -1);
    EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdFileAdec(0, nullptr), -1);
}

TEST_F(AudioWorkers, CreatingOverARunningWorkerIsRefused) {
    start_input();
    ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAiAo(0, 0, 0, 0), 0);
    // The handle is the sole way to join the thread. If the second creator overwrote it, the first
    // worker could no longer be joined.
    const pthread_t first = gs_stSampleAi[0].tid;
    const std::string out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAiAenc(0, 0, 1), -1); });
    EXPECT_EQ(out, "SAMPLE_COMM_AUDIO_CreatTrdAiAenc: the worker of this channel is still running\n");
    EXPECT_TRUE(pthread_equal(first, gs_stSampleAi[0].tid)) << "the running thread's handle is kept";
    // The refused call asked for the encoder route. The unchanged flag shows that the running
    // check comes before any write to the record, which the first worker is still using.
    EXPECT_EQ(gs_stSampleAi[0].bSendAo, 1);
    EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAi(0, 0), 0);
}

TEST_F(AudioWorkers, AFailedThreadStartLeavesTheRecordIdle) {
    pthread_attr_t saved, huge;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_init(&huge);
    // No address space holds such a stack: the next thread cannot start.
    ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t{1} << 62), 0);
    // These defaults hold for the whole process and apply to threads created without attributes of
    // their own. They must be put back before anything else starts a thread.
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    HI_S32 ret = 0;
    // The result is stored and checked later, so that the normal defaults return first, whatever
    // the outcome.
    const std::string out = stdout_of([&] { ret = SAMPLE_COMM_AUDIO_CreatTrdAoVolCtrl(1); });
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    EXPECT_EQ(ret, -1);
    EXPECT_THAT(out, HasSubstr("SAMPLE_COMM_AUDIO_CreatTrdAoVolCtrl: pthread_create failed"));
    EXPECT_EQ(gs_stSampleAo[1].bStart, 0);
    // Joining a thread that never started is undefined, so a failed start must not leave the
    // record marked joinable.
    EXPECT_EQ(gs_stSampleAo[1].bJoinable, HI_FALSE);
    // The record takes a new worker.
    const AIO_ATTR_S attr = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO, 320);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAo(1, 1, &attr, AUDIO_SAMPLE_RATE_8000, HI_FALSE), 0);
    stdout_of([] { EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAoVolCtrl(1), 0); });
    stdout_of([] { EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAoVolCtrl(1), 0); });
}

TEST_F(AudioWorkers, DestroyingAllStopsEveryKindOfWorker) {
    start_input();
    // No packets are queued, so the stream worker is waiting for data when it is told to stop.
    encoder_with_packets(0);
    const AIO_ATTR_S attr = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO, 320);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAo(2, 1, &attr, AUDIO_SAMPLE_RATE_8000, HI_FALSE), 0);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAo(0, 1, &attr, AUDIO_SAMPLE_RATE_8000, HI_FALSE), 0);
    mpi_test::ao_clock_speed(0, 20.0);
    // Channel 31 is the last one in the decoder table, so the worker there is reached only if the
    // destroyer covers the table to its end.
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAdec(31, PT_G711A), 0);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_AoBindAdec(0, 0, 31), 0);
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAiAo(0, 0, 0, 0), 0);
        // The stream is created inline and no pointer is kept: the worker has to close it, and the
        // null pfd checked below is the sign that it did.
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAencAdec(0, 31, file_with(0, "wb")), 0);
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdFileAdec(31, file_with(1000)), 0);
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAoVolCtrl(2), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryAllTrd(), 0);
        // The volume worker pauses for two seconds at a time. Waiting out such a pause would
        // overrun this bound, so the pause has to be cut short.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    });
    EXPECT_EQ(gs_stSampleAi[0].bJoinable, HI_FALSE);
    EXPECT_EQ(gs_stSampleAenc[0].bJoinable, HI_FALSE);
    EXPECT_EQ(gs_stSampleAdec[31].bJoinable, HI_FALSE);
    EXPECT_EQ(gs_stSampleAo[2].bJoinable, HI_FALSE);
    EXPECT_EQ(gs_stSampleAenc[0].pfd, nullptr);
    EXPECT_EQ(gs_stSampleAdec[31].pfd, nullptr);
}

// ---- releasing ----------------------------------------------------------------------

TEST_F(AudioWorkers, CaptureWorkerReleasesAFrameTheEncoderRefused) {
    start_input();
    // Three frames of 320 samples. With nothing to capture, the worker would time out before it
    // ever tried to send.
    mpi_test::ai_feed(0, 0, std::vector<int16_t>(320 * 3, 500));
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAiAenc(0, 0, 5), 0);  // encoder channel 5 does not exist
        ASSERT_TRUE(eventually([] { return gs_stSampleAi[0].bStart == 0; }));
    });
    EXPECT_THAT(out, HasSubstr("SAMPLE_COMM_AUDIO_AiProc: HI_MPI_AENC_SendFrame(5), failed with 0xa0178005!\n"));
    // `taken` counts frames fetched and not yet given back, so zero means the release also happens
    // on the failure path.
    EXPECT_EQ(mpi_test::ai_channel(0, 0).taken, 0u) << "the frame went back to the channel";
}

TEST_F(AudioWorkers, StreamWorkerReleasesAPacketTheDecoderRefused) {
    // Two packets make the end visible: one is consumed and one stays queued. With a single packet
    // the queue would be empty whether the worker stopped or carried on.
    encoder_with_packets(2);
    FILE* f = file_with(0, "wb");
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAencAdec(0, 9, f), 0);  // decoder channel 9 does not exist
        ASSERT_TRUE(eventually([] { return gs_stSampleAenc[0].bStart == 0; }));
    });
    EXPECT_THAT(out, HasSubstr("SAMPLE_COMM_AUDIO_AencProc: HI_MPI_ADEC_SendStream(9), failed with 0xa0188005!\n"));
    EXPECT_EQ(mpi_test::aenc_channel(0).taken, 0u);
    EXPECT_EQ(mpi_test::aenc_channel(0).queued, 1u) << "the worker ended after the first packet";
    EXPECT_EQ(gs_stSampleAenc[0].pfd, nullptr) << "the worker closed its file";
}

TEST_F(AudioWorkers, StreamWorkerEndsWithAMessageWhenTheFileWriteFails) {
    encoder_with_packets(2);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAdec(0, PT_G711A), 0);
    // Writing to a stream opened for reading fails, which gives a write error without needing a
    // full disk. The decoder channel exists, so sending to it isn't what ends the worker.
    FILE* read_only = file_with(4, "rb");
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAencAdec(0, 0, read_only), 0);
        ASSERT_TRUE(eventually([] { return gs_stSampleAenc[0].bStart == 0; }));
    });
    EXPECT_THAT(out, HasSubstr("SAMPLE_COMM_AUDIO_AencProc: writing the stream of aenc channel 0 failed\n"));
    EXPECT_EQ(mpi_test::aenc_channel(0).taken, 0u);
    EXPECT_EQ(mpi_test::aenc_channel(0).queued, 1u);
}

TEST_F(AudioWorkers, StreamWorkerWritesEveryPacketAndFeedsTheDecoder) {
    encoder_with_packets(3);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAdec(0, PT_G711A), 0);
    const auto path = dir_.file("out.g711");
    FILE* f = fopen(path.c_str(), "wb");
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAencAdec(0, 0, f), 0);
        // Three packets, then a second without any: the worker ends itself.
        ASSERT_TRUE(eventually([] { return gs_stSampleAenc[0].bStart == 0; }));
    });
    EXPECT_EQ(out, "SAMPLE_COMM_AUDIO_AencProc: get aenc stream select time out\n");
    // Three packets of 320 bytes make 960. Output is buffered, so the size is complete only once
    // the worker has closed the file, which it does before it clears bStart.
    EXPECT_EQ(std::filesystem::file_size(path), 3u * 320u);
    // The decoder works through its stream on its own time, so its frame count may lag behind the
    // end of the worker.
    EXPECT_TRUE(eventually([] { return mpi_test::adec_channel(0).frames == 3; }));
}

// ---- what a failing call prints ---------------------------------------------------

enum class Worker { CaptureToOutput, CaptureToEncoder, Stream };

// `name` becomes the suffix of the test's name, so it must be unique and consist of letters and
// digits.
struct FailingCall {
    const char* name;
    Worker worker;
    const char* call;  // made to fail
    const char* line;  // the worker's message
};
// GoogleTest finds this overload by argument-dependent lookup. Without it, a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(const FailingCall& c, std::ostream* os) { *os << c.name; }

// AudioWorkers already derives from ::testing::Test, so the parameter interface is added by
// itself. TestWithParam would bring in a second Test base.
class WorkerFailureText : public AudioWorkers, public ::testing::WithParamInterface<FailingCall> {};

TEST_P(WorkerFailureText, NamesTheCallTheIdsAndTheCode) {
    const FailingCall& c = GetParam();
    std::atomic<HI_S32>* running = nullptr;
    // Creation is stored and run later: everything is prepared first, then the failure is armed,
    // and only then does the worker start.
    std::function<HI_S32()> create;
    if (c.worker == Worker::Stream) {
        encoder_with_packets(2);
        ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAdec(0, PT_G711A), 0);
        FILE* f = file_with(0, "wb");
        create = [f] { return SAMPLE_COMM_AUDIO_CreatTrdAencAdec(0, 0, f); };
        running = &gs_stSampleAenc[0].bStart;
    } else {
        start_input();
        // The input needs frames, or the worker would end by timeout and print a different message
        // from the one expected.
        mpi_test::ai_feed(0, 0, std::vector<int16_t>(320 * 3, 500));
        if (c.worker == Worker::CaptureToEncoder) {
            encoder_with_packets(0);
            create = [] { return SAMPLE_COMM_AUDIO_CreatTrdAiAenc(0, 0, 0); };
        } else {
            create = [] { return SAMPLE_COMM_AUDIO_CreatTrdAiAo(0, 0, 0, 0); };  // the failing send needs no output
        }
        running = &gs_stSampleAi[0].bStart;
    }
    // The code doesn't fit a positive signed 32-bit number, hence the cast. The worker prints the
    // same bits in hex, as 0xa0ff8012.
    mpi_test::fail_call(c.call, 1, static_cast<HI_S32>(0xA0FF8012));
    const std::string out = stdout_of([&] {
        ASSERT_EQ(create(), 0);
        ASSERT_TRUE(eventually([&] { return running->load() == 0; })) << "the failure ends the worker";
    });
    EXPECT_THAT(out, HasSubstr(c.line));
}

// The release row uses the encoder route because a working encoder is set up there, so the worker
// gets past the send and reaches the release.
const FailingCall kFailingCalls[] = {
    {"OutputSend", Worker::CaptureToOutput, "HI_MPI_AO_SendFrame",
     "SAMPLE_COMM_AUDIO_AiProc: HI_MPI_AO_SendFrame(0, 0), failed with 0xa0ff8012!\n"},
    {"InputRelease", Worker::CaptureToEncoder, "HI_MPI_AI_ReleaseFrame",
     "SAMPLE_COMM_AUDIO_AiProc: HI_MPI_AI_ReleaseFrame(0, 0), failed with 0xa0ff8012!\n"},
    {"EncoderGet", Worker::Stream, "HI_MPI_AENC_GetStream",
     "SAMPLE_COMM_AUDIO_AencProc: HI_MPI_AENC_GetStream(0), failed with 0xa0ff8012!\n"},
    {"EncoderRelease", Worker::Stream, "HI_MPI_AENC_ReleaseStream",
     "SAMPLE_COMM_AUDIO_AencProc: HI_MPI_AENC_ReleaseStream(0), failed with 0xa0ff8012!\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, WorkerFailureText, ::testing::ValuesIn(kFailingCalls),
                         [](const ::testing::TestParamInfo<FailingCall>& info) { return info.param.name; });

// ---- the file decoder ---------------------------------------------------------------

TEST_F(AudioWorkers, FileDecoderSendsPiecesThenEndOfStreamAndStartsOver) {
    // The decoded sound goes to an output, played fast, so that the decoder
    // always has room.
    const AIO_ATTR_S attr = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO, 320);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAo(0, 1, &attr, AUDIO_SAMPLE_RATE_8000, HI_FALSE), 0);
    mpi_test::ao_clock_speed(0, 20.0);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAdec(0, PT_G711A), 0);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_AoBindAdec(0, 0, 0), 0);
    // Tracing begins after the setup, so the recorded calls start with those of the worker.
    mpi_test::trace_start();
    ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdFileAdec(0, file_with(1000)), 0);
    // Two ends of stream mean two complete passes over the file, which proves that the worker went
    // back to its beginning.
    ASSERT_TRUE(eventually([] { return count_calls("HI_MPI_ADEC_SendEndOfStream") >= 2; }));
    EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdFileAdec(0), 0);
    std::vector<std::vector<int64_t>> sends;
    for (const auto& c : mpi_test::trace_stop()) {
        if (c.name == "HI_MPI_ADEC_SendStream") sends.push_back(c.args);
        // The leading -1 marks an end of stream. It can't be confused with a channel number, so
        // both kinds of call fit in one ordered list.
        if (c.name == "HI_MPI_ADEC_SendEndOfStream") sends.push_back({-1, c.args[0], c.args[1]});
    }
    // Each pass gives three entries: 1000 bytes go out as 640 and then 360, followed by the end of
    // stream. The worker may get further before it is destroyed, so just the first six are
    // compared.
    ASSERT_GE(sends.size(), 6u);
    const std::vector<std::vector<int64_t>> want = {{0, 640, 1}, {0, 360, 1}, {-1, 0, 0},
                                                    {0, 640, 1}, {0, 360, 1}, {-1, 0, 0}};
    EXPECT_EQ(std::vector(sends.begin(), sends.begin() + 6), want);
    EXPECT_EQ(gs_stSampleAdec[0].bStart, 0);
    EXPECT_EQ(gs_stSampleAdec[0].pfd, nullptr);
}

TEST_F(AudioWorkers, FileDecoderStopsOnAnEmptyFileOrAReadError) {
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAdec(0, PT_G711A), 0);
    struct Row {
        const char* what;
        FILE* file;
        const char* text;
    };
    // On Linux a directory can be opened for reading, but reading from it fails, which gives a
    // read error on a valid stream.
    const Row rows[] = {
        {"empty file", file_with(0), "SAMPLE_COMM_AUDIO_AdecProc: the stream file is empty\n"},
        {"a directory", fopen(dir_.path().c_str(), "rb"), "SAMPLE_COMM_AUDIO_AdecProc: reading the stream file failed\n"},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.file, nullptr) << r.what;
        mpi_test::trace_start();
        const std::string out = stdout_of([&] {
            ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdFileAdec(0, r.file), 0);
            ASSERT_TRUE(eventually([] { return gs_stSampleAdec[0].bStart == 0; }, 1000ms)) << r.what;
        });
        EXPECT_EQ(out, r.text) << r.what;
        // A worker that starts over at the end of its file would loop without pause on an empty
        // one. No end of stream may be sent, and the count is taken before trace_stop() ends the
        // trace.
        EXPECT_EQ(count_calls("HI_MPI_ADEC_SendEndOfStream"), 0u) << r.what;
        EXPECT_EQ(count_calls("HI_MPI_ADEC_SendStream"), 0u) << r.what;
        mpi_test::trace_stop();
        // Joins the ended thread and leaves the record idle for the next row.
        EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdFileAdec(0), 0);
    }
}

// ---- the volume demonstration ------------------------------------------------------

TEST_F(AudioWorkers, VolumeWorkerStepsTheVolumeAndIsCancelledByItsDestroyer) {
    const AIO_ATTR_S attr = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO, 320);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAo(0, 1, &attr, AUDIO_SAMPLE_RATE_8000, HI_FALSE), 0);
    // Starting from -20 shows that the later 0 comes from the worker. The call is made before
    // tracing begins, so it isn't counted as one of the worker's steps.
    ASSERT_EQ(HI_MPI_AO_SetVolume(0, -20), 0);
    mpi_test::trace_start();
    std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAoVolCtrl(0), 0);
        ASSERT_TRUE(eventually([] { return count_calls("HI_MPI_AO_SetVolume") == 1; }));
        // The worker now sleeps two seconds before its next step.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAoVolCtrl(0), 0);
        // Well below the two-second pause, so the destroyer must have interrupted the sleep and
        // not waited for it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    });
    // The carriage return makes each message overwrite the last one on the same terminal line, and
    // the trailing spaces cover what a longer text left behind.
    EXPECT_EQ(out, "\rset volume 0          ");
    EXPECT_EQ(mpi_test::ao_device(0).volume_db, 0);
    EXPECT_EQ(count_calls("HI_MPI_AO_SetVolume"), 1u);
    mpi_test::trace_stop();
    EXPECT_EQ(gs_stSampleAo[0].bJoinable, HI_FALSE);
}

// The device as each pause of the volume worker finds it, with the pause asked for.
struct VolumeStep {
    unsigned seconds;
    mpi_test::AoDeviceInfo device;
};
// Guards g_steps, which the volume worker appends to while the test thread polls its size.
std::mutex g_steps_lock;
std::vector<VolumeStep> g_steps;

// Has the signature of sleep() so that it can be assigned to SAMPLE_COMM_AUDIO_VolPause. It runs
// on the worker's thread after each change, so an entry shows the device as that step left it;
// returning 0 means that no time was left unslept.
unsigned note_step(unsigned seconds) {
    {
        // The lock ends with this block, before the cancellation point below. A worker cancelled
        // in usleep() therefore doesn't hold the mutex that steps_seen() needs.
        std::lock_guard<std::mutex> l(g_steps_lock);
        g_steps.push_back({seconds, mpi_test::ao_device(0)});
    }
    usleep(1000);  // a cancellation point, as sleep() is
    return 0;
}

size_t steps_seen() {
    std::lock_guard<std::mutex> l(g_steps_lock);
    return g_steps.size();
}

TEST_F(AudioWorkers, VolumeWorkerGoesThroughAWholePass) {
    const AIO_ATTR_S attr = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO, 320);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAo(0, 1, &attr, AUDIO_SAMPLE_RATE_8000, HI_FALSE), 0);
    // The list is global and would keep entries from an earlier run in the same process. No worker
    // exists yet, so no lock is needed.
    g_steps.clear();
    // Must be set before the worker is created, or its first pause could be a real two-second
    // sleep. It is put back after the worker has been destroyed.
    SAMPLE_COMM_AUDIO_VolPause = note_step;
    const std::string out = stdout_of([&] {
        ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAoVolCtrl(0), 0);
        // 43 volume steps plus mute and unmute make 45 pauses. EXPECT lets the lambda go on after
        // a timeout, so the worker is still destroyed.
        EXPECT_TRUE(eventually([] { return steps_seen() >= 45; }));
        EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAoVolCtrl(0), 0);
    });
    SAMPLE_COMM_AUDIO_VolPause = sleep;
    // The worker has been joined by now, so the list can be read without the lock.
    ASSERT_GE(g_steps.size(), 45u);

    // 0 up to 6, 5 down to -15, -14 up to 0: 43 steps; then mute and unmute.
    std::vector<int> volumes;
    std::string expected;
    // The three loops give 7, 21 and 15 values. Each turning point, 6 and -15, appears once,
    // because the next loop starts one step beyond it.
    for (int v = 0; v <= 6; ++v) volumes.push_back(v);
    for (int v = 5; v >= -15; --v) volumes.push_back(v);
    for (int v = -14; v <= 0; ++v) volumes.push_back(v);
    ASSERT_EQ(volumes.size(), 43u);
    for (size_t i = 0; i < volumes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_steps[i].seconds, 2u);
        EXPECT_EQ(g_steps[i].device.volume_db, volumes[i]);
        EXPECT_FALSE(g_steps[i].device.muted);
        expected += "\rset volume " + std::to_string(volumes[i]) + std::string(10, ' ');
    }
    // Indices 0 to 42 are the volume steps, so 43 is the pause after muting and 44 the one after
    // unmuting.
    const mpi_test::AoDeviceInfo& muted = g_steps[43].device;
    EXPECT_TRUE(muted.muted);
    EXPECT_EQ(muted.fade.bFade, HI_TRUE);
    EXPECT_EQ(muted.fade.enFadeInRate, 7);
    EXPECT_EQ(muted.fade.enFadeOutRate, 7);
    EXPECT_FALSE(g_steps[44].device.muted);
    EXPECT_EQ(g_steps[44].seconds, 2u);
    expected += "\rset Ao mute" + std::string(12, ' ') + "\rset Ao unmute" + std::string(10, ' ');
    // Only the beginning is compared, since the worker may have printed part of a second pass
    // before it was cancelled.
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    // Entry 45 exists only if the worker got that far before the destroyer stopped it.
    if (g_steps.size() > 45) {
        EXPECT_EQ(g_steps[45].device.volume_db, 0) << "the next pass starts over";
    }
}

}  // namespace
