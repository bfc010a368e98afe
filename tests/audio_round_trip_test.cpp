// Real sound through the audio module: a chirp fed to an input device goes
// through an encoder channel into a file and through a decoder channel to an
// output device. The file is read back with ffprobe and decoded with ffmpeg;
// both it and what the output played must match the chirp. The input's clock
// is moved by the test, one frame once the one before has been taken, so
// that a busy machine never makes the input outrun the stream worker.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "aac_encoder.h"
#include "audio_aac_adp.h"
#include "sample_comm_audio_trd.h"
#include "support/audio_fixture.h"
#include "support/command_output.h"
#include "support/audio_signal.h"
#include "support/temp_dir.h"

namespace {

using audio_test::aio_attr;
using namespace std::chrono_literals;

// "key=value" lines of ffprobe about the file's first audio stream, and the
// file's bit rate.
std::map<std::string, std::string> probe(const std::filesystem::path& file, const std::string& format = "") {
    const std::string out = command_output("ffprobe -v error " + (format.empty() ? "" : "-f " + format + " ") +
                                "-select_streams a:0 -show_entries stream=codec_name,profile,sample_rate,channels"
                                ":format=bit_rate -of default=nw=1 '" + file.string() + "' 2>&1");
    std::map<std::string, std::string> facts;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return facts;
}

// The file decoded by ffmpeg to interleaved 16-bit samples.
std::vector<int16_t> ffmpeg_decode(const std::filesystem::path& file, const std::string& input_args) {
    const std::string raw = command_output("ffmpeg -nostdin -v error " + input_args + " -i '" + file.string() +
                                "' -f s16le -acodec pcm_s16le - 2>/dev/null");
    std::vector<int16_t> pcm(raw.size() / 2);
    std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    return pcm;
}

// The lengths of the frames of an ADTS or LOAS file, headers included.
std::vector<size_t> aac_frame_lengths(const std::filesystem::path& file, AAC_TRANS_TYPE_E trans) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<size_t> lengths;
    for (size_t at = 0; at + 6 <= b.size();) {
        size_t length = 0;
        if (trans == AAC_TRANS_TYPE_ADTS && b[at] == 0xFF && (b[at + 1] & 0xF0) == 0xF0)
            length = size_t(b[at + 3] & 0x03) << 11 | size_t(b[at + 4]) << 3 | b[at + 5] >> 5;
        if (trans == AAC_TRANS_TYPE_LOAS && b[at] == 0x56 && (b[at + 1] & 0xE0) == 0xE0)
            length = 3 + (size_t(b[at + 1] & 0x1F) << 8 | b[at + 2]);
        if (length == 0 || at + length > b.size()) break;
        lengths.push_back(length);
        at += length;
    }
    return lengths;
}

struct Route {
    AUDIO_SAMPLE_RATE_E rate;
    AUDIO_SOUND_MODE_E mode;
    HI_U32 points;
    PAYLOAD_TYPE_E type;
    int channels() const { return mode == AUDIO_SOUND_MODE_STEREO ? 2 : 1; }
};

class AudioRoundTrip : public audio_test::AudioTest {
protected:
    void SetUp() override {
        mpi_test::virtual_clock(mpi_test::ClockUnit::ai, true);
        AudioTest::SetUp();
        ASSERT_TRUE(dir_.ok());
    }
    void TearDown() override {
        AudioTest::TearDown();
        mpi_test::virtual_clock(mpi_test::ClockUnit::ai, false);
    }

    // Input 0 and output 0 on the route's attributes, input channel 0 bound
    // to encoder channel 0; decoder channel 0 bound to output channel 0.
    void start_devices(const Route& r) {
        const AIO_ATTR_S attr = aio_attr(r.rate, r.mode, r.points);
        ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAi(0, 2, &attr, r.rate, HI_FALSE, nullptr, 0), 0);
        ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAo(0, 2, &attr, r.rate, HI_FALSE), 0);
        mpi_test::ao_clock_speed(0, 4.0);
    }
    void bind_channels() {
        ASSERT_EQ(SAMPLE_COMM_AUDIO_AencBindAi(0, 0, 0), 0);
        ASSERT_EQ(SAMPLE_COMM_AUDIO_AoBindAdec(0, 0, 0), 0);
    }

    // Feeds `frames` of chirp, one input frame at a time, and waits for the
    // stream worker to end by itself a second after the last packet; returns
    // the chirp.
    std::vector<int16_t> pass_chirp(const Route& r, size_t frames) {
        const auto chirp = audio_test::chirp(frames, r.rate, r.channels());
        FILE* f = fopen(file_.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_CreatTrdAencAdec(0, 0, f), 0);
        mpi_test::ai_feed(0, 0, chirp);
        const int64_t period_us = (int64_t(r.points) * 1000000 + int64_t(r.rate) - 1) / int64_t(r.rate);
        for (uint64_t n = 1; n * r.points <= frames; ++n) {
            mpi_test::advance_clock(mpi_test::ClockUnit::ai, period_us);
            const bool taken = mpi_test::ai_wait_frames(0, 0, n, 20000) && wait_until([] {
                const auto enc = mpi_test::aenc_channel(0);
                return enc.queued == 0 && enc.taken == 0;
            });
            if (!taken) {
                ADD_FAILURE() << "input frame " << n << " was not taken by the stream worker";
                break;
            }
        }
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (gs_stSampleAenc[0].bStart != 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(gs_stSampleAenc[0].bStart, 0) << "the stream worker ends a second after the last packet";
        EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdAencAdec(0), 0);
        return chirp;
    }

    // Polls `done` for up to 20 s.
    static bool wait_until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // The output's played sound against the chirp.
    void expect_played_matches(const std::vector<int16_t>& chirp, int channels, size_t max_lag, double min_db) {
        const size_t frames = chirp.size() / static_cast<size_t>(channels);
        ASSERT_TRUE(mpi_test::ao_wait_played(0, 0, frames - max_lag, 10000));
        const auto played = mpi_test::ao_take_played(0, 0);
        const auto m = audio_test::best_match(chirp, played, channels, max_lag);
        EXPECT_GE(m.snr_db, min_db) << "played sound, lag " << m.lag;
        RecordProperty("played_snr_db", std::to_string(m.snr_db));
    }

    TempDir dir_{"audio_round_trip_"};
    const std::filesystem::path file_ = dir_.file("stream");
};

struct AacCase {
    const char* name;
    AAC_TRANS_TYPE_E trans;
    const char* probe_format;
    const char* codec_name;  // as ffprobe names the stream
};
void PrintTo(const AacCase& c, std::ostream* os) { *os << c.name; }

class AacRoundTrip : public AudioRoundTrip, public testing::WithParamInterface<AacCase> {};

TEST_P(AacRoundTrip, ChirpAt48kHzStereoThroughAacLc128k) {
    const AacCase c = GetParam();
    ASSERT_EQ(HI_MPI_AENC_AacInit(), 0);
    ASSERT_EQ(HI_MPI_ADEC_AacInit(), 0);
    const Route r{AUDIO_SAMPLE_RATE_48000, AUDIO_SOUND_MODE_STEREO, 1024, PT_AAC};
    start_devices(r);
    const AIO_ATTR_S attr = aio_attr(r.rate, r.mode, r.points);
    if (c.trans == AAC_TRANS_TYPE_ADTS) {
        // The module's own channels: AAC-LC, 128 kbit/s, ADTS.
        ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAenc(1, &attr, PT_AAC), 0);
        ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAdec(0, PT_AAC), 0);
    } else {
        AENC_ATTR_AAC_S aac{AAC_TYPE_AACLC, 128000, r.rate, AUDIO_BIT_WIDTH_16, r.mode, c.trans, 0};
        AENC_CHN_ATTR_S enc{PT_AAC, r.points, 30, &aac};
        ASSERT_EQ(HI_MPI_AENC_CreateChn(0, &enc), 0);
        ADEC_ATTR_AAC_S dec_aac{c.trans};
        ADEC_CHN_ATTR_S dec{PT_AAC, 20, ADEC_MODE_STREAM, &dec_aac};
        ASSERT_EQ(HI_MPI_ADEC_CreateChn(0, &dec), 0);
    }
    bind_channels();
    const auto chirp = pass_chirp(r, 48000 * 2);

    const auto facts = probe(file_, c.probe_format);
    EXPECT_EQ(facts.count("codec_name") ? facts.at("codec_name") : "", c.codec_name);
    EXPECT_EQ(facts.count("profile") ? facts.at("profile") : "", "LC");
    EXPECT_EQ(facts.count("sample_rate") ? facts.at("sample_rate") : "", "48000");
    EXPECT_EQ(facts.count("channels") ? facts.at("channels") : "", "2");
    const auto decoded = ffmpeg_decode(file_, c.probe_format[0] ? std::string("-f ") + c.probe_format : "");
    // ffprobe estimates the rate of an ADTS file; of a LOAS file it knows none,
    // so there the size goes over the decoded length.
    const double decoded_seconds = static_cast<double>(decoded.size()) / 2 / 48000;
    const double kbps = facts.count("bit_rate") && facts.at("bit_rate") != "N/A"
                            ? std::atof(facts.at("bit_rate").c_str()) / 1000
                            : static_cast<double>(std::filesystem::file_size(file_)) * 8 / decoded_seconds / 1000;
    EXPECT_NEAR(kbps, 128.0, 16.0);

    const auto m = audio_test::best_match(chirp, decoded, 2, 4096);
    EXPECT_GE(m.snr_db, 20.0) << "decoded file, lag " << m.lag;
    RecordProperty("decoded_snr_db", std::to_string(m.snr_db));
    expect_played_matches(chirp, 2, 4096, 20.0);
    EXPECT_EQ(mpi_test::adec_channel(0).errors, 0u);
    // Once the decoder has taken every frame of the file, its information is
    // that of the last one: the bit rate of that one frame of 1024 samples.
    const std::vector<size_t> frames = aac_frame_lengths(file_, c.trans);
    ASSERT_GT(frames.size(), 40u) << "two seconds of 1024-sample frames";
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (mpi_test::adec_channel(0).frames < frames.size() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(mpi_test::adec_channel(0).frames, frames.size());
    AAC_FRAME_INFO_S info{};
    ASSERT_EQ(HI_MPI_ADEC_GetFrmInfo(0, &info), 0);
    EXPECT_EQ(info.s32Samplerate, 48000);
    EXPECT_EQ(info.s32Profile, 1);  // AAC-LC
    EXPECT_EQ(info.s32BitRate, HI_S32(frames.back() * 8 * 48000 / 1024)) << "the last frame's rate";
}

INSTANTIATE_TEST_SUITE_P(Transports, AacRoundTrip,
                         testing::Values(AacCase{"ADTS", AAC_TRANS_TYPE_ADTS, "", "aac"},
                                         AacCase{"LOAS", AAC_TRANS_TYPE_LOAS, "loas", "aac_latm"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioRoundTrip, AacRegistersOncePerProcess) {
    ASSERT_EQ(HI_MPI_AENC_AacInit(), 0);
    ASSERT_EQ(HI_MPI_ADEC_AacInit(), 0);
    EXPECT_EQ(HI_MPI_AENC_AacInit(), HI_ERR_AENC_EXIST);
    EXPECT_EQ(HI_MPI_ADEC_AacInit(), HI_ERR_ADEC_EXIST);
    EXPECT_EQ(mpi_test::aenc_registered(), std::vector<int>{PT_AAC});
    EXPECT_EQ(mpi_test::adec_registered(), std::vector<int>{PT_AAC});
}

TEST_F(AudioRoundTrip, FileDecoderLoopsAnAacFileThroughEndOfStreamAndReset) {
    ASSERT_EQ(HI_MPI_ADEC_AacInit(), 0);
    // An ADTS file of 20 frames of chirp, cut by the worker into 640-byte pieces.
    AACENC_CONFIG config;
    ASSERT_EQ(AACInitDefaultConfig(&config), 0);
    AAC_ENCODER_S* enc = nullptr;
    ASSERT_EQ(AACEncoderOpen(&enc, &config), 0);
    const auto chirp = audio_test::chirp(20 * 1024, 48000, 2);
    FILE* f = fopen(file_.c_str(), "wb");
    for (size_t at = 0; at < chirp.size(); at += 2048) {
        HI_U8 out[AAC_ENC_MAX_FRAME_BYTES];
        HI_S32 len = 0;
        std::vector<HI_S16> frame(chirp.begin() + static_cast<long>(at), chirp.begin() + static_cast<long>(at) + 2048);
        ASSERT_EQ(AACEncoderFrame(enc, frame.data(), out, &len), 0);
        fwrite(out, 1, static_cast<size_t>(len), f);
    }
    fclose(f);
    AACEncoderClose(enc);

    const Route r{AUDIO_SAMPLE_RATE_48000, AUDIO_SOUND_MODE_STEREO, 1024, PT_AAC};
    start_devices(r);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAdec(0, PT_AAC), 0);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_AoBindAdec(0, 0, 0), 0);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_CreatTrdFileAdec(0, fopen(file_.c_str(), "rb")), 0);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (mpi_test::adec_channel(0).resets < 3 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(SAMPLE_COMM_AUDIO_DestoryTrdFileAdec(0), 0);
    EXPECT_EQ(gs_stSampleAdec[0].bStart, 0);
    const auto ch = mpi_test::adec_channel(0);
    EXPECT_GE(ch.resets, 3u);
    EXPECT_EQ(ch.reset_errors, 0u);
    EXPECT_EQ(ch.errors, 0u);
    EXPECT_GE(ch.frames, 3u * 20u) << "every frame of every pass decoded";
}

struct PcmCase {
    const char* name;
    PAYLOAD_TYPE_E type;
    AUDIO_SAMPLE_RATE_E rate;
    const char* ffmpeg_input;
    double min_db;
};
void PrintTo(const PcmCase& c, std::ostream* os) { *os << c.name; }

class BuiltInRoundTrip : public AudioRoundTrip, public testing::WithParamInterface<PcmCase> {};

TEST_P(BuiltInRoundTrip, ChirpThroughTheBuiltInCodec) {
    const PcmCase c = GetParam();
    const Route r{c.rate, AUDIO_SOUND_MODE_MONO, 320, c.type};
    start_devices(r);
    const AIO_ATTR_S attr = aio_attr(r.rate, r.mode, r.points);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAenc(1, &attr, c.type), 0);
    ASSERT_EQ(SAMPLE_COMM_AUDIO_StartAdec(0, c.type), 0);
    bind_channels();
    const auto chirp = pass_chirp(r, static_cast<size_t>(c.rate) * 2 / 320 * 320);
    const auto decoded = ffmpeg_decode(file_, std::string(c.ffmpeg_input) + " -ar " + std::to_string(c.rate) + " -ac 1");
    const auto m = audio_test::best_match(chirp, decoded, 1, 64);
    EXPECT_GE(m.snr_db, c.min_db) << "decoded file, lag " << m.lag;
    RecordProperty("decoded_snr_db", std::to_string(m.snr_db));
    expect_played_matches(chirp, 1, 2048, c.min_db);
}

INSTANTIATE_TEST_SUITE_P(Payloads, BuiltInRoundTrip,
                         testing::Values(PcmCase{"G711A", PT_G711A, AUDIO_SAMPLE_RATE_8000, "-f alaw", 30.0},
                                         PcmCase{"G711U", PT_G711U, AUDIO_SAMPLE_RATE_8000, "-f mulaw", 30.0},
                                         PcmCase{"LPCM", PT_LPCM, AUDIO_SAMPLE_RATE_16000, "-f s16le", 90.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
