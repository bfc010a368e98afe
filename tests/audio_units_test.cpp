// The host model's audio units: the input clock and GetFrame, the output
// queue, volume and mute, the built-in codecs, outside codec registration,
// the audio bindings and SYS exit.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "hi_adec.h"
#include "hi_aenc.h"
#include "hi_ai.h"
#include "hi_ao.h"
#include "hi_sys.h"
#include "mpi_test_audio.h"
#include "support/thread_count.h"

namespace {

using Clock = std::chrono::steady_clock;

// Samples per channel in a frame, the default for the devices and the frame size of the codec
// channels. It lasts 40 ms at 8 kHz and 20 ms at 16 kHz, and the timeouts below are to be read
// against those periods.
constexpr uint32_t kPoints = 320;

// Fills a set of device attributes that passes the checks, so a test can spoil one field at a
// time. The slot count is fixed at 2: a mono input then has channels 0 and 1, a stereo one uses
// both slots for one channel. A test that needs more slots changes u32ChnCnt afterwards.
AIO_ATTR_S aio_attr(AUDIO_SAMPLE_RATE_E rate, AUDIO_SOUND_MODE_E mode, uint32_t points = kPoints,
                    uint32_t frames = 4) {
    AIO_ATTR_S a{};
    a.enSamplerate = rate;
    a.enBitwidth = AUDIO_BIT_WIDTH_16;
    a.enWorkmode = AIO_MODE_I2S_MASTER;
    a.enSoundmode = mode;
    a.u32FrmNum = frames;
    a.u32PtNumPerFrm = points;
    a.u32ChnCnt = 2;
    return a;
}

// A rising tone, loud enough to be heard through every codec.
std::vector<int16_t> chirp(size_t points, uint32_t rate, uint32_t channels = 1) {
    std::vector<int16_t> s(points * channels);
    // The phase is summed step by step instead of being computed from the time, because the
    // frequency moves with each sample. The wave stays continuous that way.
    double phase = 0;
    for (size_t i = 0; i < points; ++i) {
        // Rises linearly from 200 Hz to just under 2000 Hz, with 1100 Hz at the halfway point.
        // That stays below the 4 kHz limit of sound sampled at 8 kHz.
        const double f = 200.0 + 1800.0 * double(i) / double(points);
        phase += 2 * M_PI * f / rate;
        // Channels are interleaved and one radian apart, so left and right differ and a swap or a
        // doubled channel shows in a comparison. The peak of 12000 fits in 16 bits.
        for (uint32_t c = 0; c < channels; ++c) s[i * channels + c] = int16_t(12000 * std::sin(phase + c));
    }
    return s;
}

// Signal-to-noise ratio of `got` against `want`, in dB, over what both hold.
double snr_db(const std::vector<int16_t>& want, const std::vector<int16_t>& got) {
    // The tail of the longer vector is ignored, so lost samples at the end don't lower the score.
    // Callers have to compare the sizes as well.
    const size_t n = std::min(want.size(), got.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(want[i]) * want[i];
        noise += (double(want[i]) - got[i]) * (double(want[i]) - got[i]);
    }
    // Identical sound has no noise to divide by and scores 200. One wrong step in a few thousand
    // 16-bit samples already brings the score down to about 120 dB at best, so a limit of 200
    // demands an exact copy. Two empty vectors score 200 too.
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// The frame borrows the vectors' memory and owns nothing: they must outlive its use and must not
// be resized meanwhile. A given right vector makes it stereo and needs at least the length of the
// left one, since u32Len counts the bytes of one channel, 640 for 320 samples.
AUDIO_FRAME_S frame_of(std::vector<int16_t>& left, std::vector<int16_t>* right = nullptr) {
    AUDIO_FRAME_S f{};
    f.enBitwidth = AUDIO_BIT_WIDTH_16;
    f.enSoundmode = right ? AUDIO_SOUND_MODE_STEREO : AUDIO_SOUND_MODE_MONO;
    f.u64VirAddr[0] = reinterpret_cast<HI_U8*>(left.data());
    if (right) f.u64VirAddr[1] = reinterpret_cast<HI_U8*>(right->data());
    f.u32Len = HI_U32(left.size() * 2);
    return f;
}

// Copies the samples out, so the result stays usable after the frame is released. u32Len is in
// bytes and covers one channel; ask for channel 1 only with a stereo frame.
std::vector<int16_t> samples_of(const AUDIO_FRAME_S& f, int chn = 0) {
    const auto* p = reinterpret_cast<const int16_t*>(f.u64VirAddr[chn]);
    return {p, p + f.u32Len / 2};
}

// Fixture shared by the tests here. The clock reset and the codec unregistering run at both ends
// of a test, so one that stops early at a failed ASSERT doesn't hand a held clock or a registered
// codec to the next.
class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mpi_test::start_system());
        mpi_test::reset_audio_clocks();
        mpi_test::audio_unregister_all();
    }
    void TearDown() override {
        mpi_test::reset_platform();
        mpi_test::reset_audio_clocks();
        mpi_test::audio_unregister_all();
    }

    // Brings an input up in the order the unit demands: attributes first, as they are refused once
    // the device is enabled, then the device, then the channel. The depth is that of the user
    // queue, and with 0 GetFrame answers HI_ERR_AI_NOT_PERM, which suits inputs that are read
    // through a binding. A failed ASSERT leaves this helper but not the calling test.
    static void start_ai(AUDIO_DEV dev, const AIO_ATTR_S& a, AI_CHN chn = 0, uint32_t depth = 8) {
        ASSERT_EQ(HI_MPI_AI_SetPubAttr(dev, &a), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_AI_Enable(dev), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_AI_EnableChn(dev, chn), HI_SUCCESS);
        const AI_CHN_PARAM_S p{depth};
        ASSERT_EQ(HI_MPI_AI_SetChnParam(dev, chn, &p), HI_SUCCESS);
    }
    // The same order for an output: enabling a device that has no attributes fails with
    // HI_ERR_AO_NOT_CONFIG. It returns void because gtest's ASSERT macros need that.
    static void start_ao(AUDIO_DEV dev, const AIO_ATTR_S& a, AO_CHN chn = 0) {
        ASSERT_EQ(HI_MPI_AO_SetPubAttr(dev, &a), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_AO_Enable(dev), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_AO_EnableChn(dev, chn), HI_SUCCESS);
    }
};

// ---- AI ---------------------------------------------------------------------

TEST_F(Audio, InputClockDeliversFedSoundFrameByFrame) {
    start_ai(0, aio_attr(AUDIO_SAMPLE_RATE_16000, AUDIO_SOUND_MODE_STEREO));
    AUDIO_FRAME_S f{};
    AEC_FRAME_S aec{};
    // Set to true beforehand so that the false value expected after a successful GetFrame proves
    // that the call wrote the field.
    aec.bValid = HI_TRUE;

    // Nothing fed: the wait runs out.
    const auto t0 = Clock::now();
    EXPECT_EQ(HI_MPI_AI_GetFrame(0, 0, &f, &aec, 100), HI_ERR_AI_BUF_EMPTY);
    // Just the lower bound is checked, since a busy machine may wake the caller later than asked.
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(100));

    // A held clock takes nothing, even with sound waiting.
    mpi_test::ai_hold_clock(0, true);
    const auto sound = chirp(2 * kPoints, 16000, 2);
    mpi_test::ai_feed(0, 0, sound);
    // At 16 kHz a frame lasts 20 ms, so in 60 ms a running clock would have had time for both fed
    // frames. The empty result therefore comes from the hold.
    EXPECT_EQ(HI_MPI_AI_GetFrame(0, 0, &f, &aec, 60), HI_ERR_AI_BUF_EMPTY);

    mpi_test::ai_hold_clock(0, false);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(HI_MPI_AI_GetFrame(0, 0, &f, &aec, 500), HI_SUCCESS);
        EXPECT_EQ(f.enSoundmode, AUDIO_SOUND_MODE_STEREO);
        ASSERT_EQ(f.u32Len, kPoints * 2);
        // Spot checks at 9 positions, from 0 to 296. The fed sound is interleaved and the frame
        // keeps its channels apart: for k = 1 and i = 37 the left sample is number (320 + 37) * 2
        // = 714 of the fed sound and the right one is 715.
        for (uint32_t i = 0; i < kPoints; i += 37) {
            EXPECT_EQ(samples_of(f, 0)[i], sound[(k * kPoints + i) * 2]);
            EXPECT_EQ(samples_of(f, 1)[i], sound[(k * kPoints + i) * 2 + 1]);
        }
        EXPECT_EQ(aec.bValid, HI_FALSE);
        EXPECT_EQ(HI_MPI_AI_ReleaseFrame(0, 0, &f, &aec), HI_SUCCESS);
    }
    EXPECT_EQ(HI_MPI_AI_ReleaseFrame(0, 0, &f, &aec), HI_ERR_AI_ILLEGAL_PARAM) << "released twice";
    // Both frames went back, and the refused second release must not have pushed the count of
    // taken frames below zero.
    EXPECT_EQ(mpi_test::ai_channel(0, 0).taken, 0u);
}

TEST_F(Audio, InputDescriptorIsReadableWhileAFrameWaits) {
    start_ai(0, aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO));
    const int fd = HI_MPI_AI_GetFd(0, 0);
    ASSERT_GE(fd, 0);
    auto readable = [fd](int ms) {
        // select overwrites the set with the descriptors that are ready, so it is built afresh for
        // each call.
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{0, ms * 1000};
        return select(fd + 1, &set, nullptr, nullptr, &tv) == 1;
    };
    // 80 ms is two frame periods at 8 kHz, long enough for the clock to tick with nothing fed.
    EXPECT_FALSE(readable(80));
    mpi_test::ai_feed(0, 0, chirp(kPoints, 8000));
    ASSERT_TRUE(readable(1000));
    AUDIO_FRAME_S f{};
    // No wait is needed here: a readable descriptor promises a frame that can be taken at once.
    // Taking the one frame must then make the descriptor unreadable again, even before the frame
    // is released.
    ASSERT_EQ(HI_MPI_AI_GetFrame(0, 0, &f, nullptr, 0), HI_SUCCESS);
    EXPECT_FALSE(readable(0));
    EXPECT_EQ(HI_MPI_AI_ReleaseFrame(0, 0, &f, nullptr), HI_SUCCESS);
}

TEST_F(Audio, DeviceDisableClearsItsChannels) {
    start_ai(1, aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO), 1);
    // Resampling and VQE are switched on so that disabling the device has channel state to clear.
    // The channel itself is not disabled first.
    ASSERT_EQ(HI_MPI_AI_EnableReSmp(1, 1, AUDIO_SAMPLE_RATE_16000), HI_SUCCESS);
    AI_RECORDVQE_CONFIG_S vqe{};
    vqe.u32OpenMask = VQE_MASK_HPF | VQE_MASK_ANR;
    vqe.s32WorkSampleRate = 8000;
    vqe.s32FrameSample = 160;
    vqe.s32InChNum = vqe.s32OutChNum = 1;
    ASSERT_EQ(HI_MPI_AI_SetRecordVqeAttr(1, 1, &vqe), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AI_EnableVqe(1, 1), HI_SUCCESS);
    EXPECT_EQ(mpi_test::ai_channel(1, 1).record_vqe.u32OpenMask, vqe.u32OpenMask);

    ASSERT_EQ(HI_MPI_AI_Disable(1), HI_SUCCESS);
    const auto c = mpi_test::ai_channel(1, 1);
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.resample_rate, 0u);
    EXPECT_FALSE(c.vqe_enabled);
    EXPECT_EQ(HI_MPI_AI_Disable(1), HI_SUCCESS) << "disabling twice";
    // Enabling works without setting the attributes again, so these survive a disable. The channel
    // doesn't come back with the device: it has to be enabled anew, as the next call shows.
    ASSERT_EQ(HI_MPI_AI_Enable(1), HI_SUCCESS);
    AUDIO_FRAME_S f{};
    EXPECT_EQ(HI_MPI_AI_GetFrame(1, 1, &f, nullptr, 0), HI_ERR_AI_NOT_ENABLED);
}

TEST_F(Audio, DeviceAttributesAreChecked) {
    struct Case {
        const char* what;
        // A lambda without captures converts to a plain function pointer, which is why the rows
        // can state their change in place. The changes must not refer to local variables.
        void (*change)(AIO_ATTR_S&);
        HI_S32 ai_code, ao_code;
    };
    const Case cases[] = {
        {"valid", [](AIO_ATTR_S&) {}, HI_SUCCESS, HI_SUCCESS},
        {"rate 50000", [](AIO_ATTR_S& a) { a.enSamplerate = AUDIO_SAMPLE_RATE_E(50000); }, HI_ERR_AI_ILLEGAL_PARAM,
         HI_ERR_AO_ILLEGAL_PARAM},
        {"8-bit", [](AIO_ATTR_S& a) { a.enBitwidth = AUDIO_BIT_WIDTH_8; }, HI_ERR_AI_NOT_SUPPORT,
         HI_ERR_AO_NOT_SUPPORT},
        {"stereo on one slot", [](AIO_ATTR_S& a) { a.u32ChnCnt = 1; }, HI_ERR_AI_ILLEGAL_PARAM,
         HI_ERR_AO_ILLEGAL_PARAM},
        {"3 slots", [](AIO_ATTR_S& a) { a.u32ChnCnt = 3; }, HI_ERR_AI_ILLEGAL_PARAM, HI_ERR_AO_ILLEGAL_PARAM},
        {"79 points", [](AIO_ATTR_S& a) { a.u32PtNumPerFrm = 79; }, HI_ERR_AI_ILLEGAL_PARAM, HI_ERR_AO_ILLEGAL_PARAM},
        {"2049 points", [](AIO_ATTR_S& a) { a.u32PtNumPerFrm = 2049; }, HI_ERR_AI_ILLEGAL_PARAM,
         HI_ERR_AO_ILLEGAL_PARAM},
        {"queue of 1", [](AIO_ATTR_S& a) { a.u32FrmNum = 1; }, HI_ERR_AI_ILLEGAL_PARAM, HI_ERR_AO_ILLEGAL_PARAM},
        {"queue of 51", [](AIO_ATTR_S& a) { a.u32FrmNum = 51; }, HI_ERR_AI_ILLEGAL_PARAM, HI_ERR_AO_ILLEGAL_PARAM},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh valid set and alters one field, so the expected code can
        // come from that field alone. Input and output get the same attributes and must agree,
        // each with its own unit's error code.
        AIO_ATTR_S a = aio_attr(AUDIO_SAMPLE_RATE_48000, AUDIO_SOUND_MODE_STEREO, 1024, 30);
        c.change(a);
        EXPECT_EQ(HI_MPI_AI_SetPubAttr(0, &a), c.ai_code) << c.what;
        EXPECT_EQ(HI_MPI_AO_SetPubAttr(0, &a), c.ao_code) << c.what;
    }
    const AIO_ATTR_S a = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO);
    EXPECT_EQ(HI_MPI_AI_SetPubAttr(2, &a), HI_ERR_AI_INVALID_DEVID);
    // Device 1 serves here because the valid row in the table has already given device 0 its
    // attributes.
    EXPECT_EQ(HI_MPI_AO_Enable(1), HI_ERR_AO_NOT_CONFIG);
    start_ai(0, a);
    EXPECT_EQ(HI_MPI_AI_SetPubAttr(0, &a), HI_ERR_AI_NOT_PERM) << "while enabled";
    EXPECT_EQ(HI_MPI_AI_EnableChn(0, 2), HI_ERR_AI_INVALID_CHNID) << "two mono slots: channels 0 and 1";
}

TEST_F(Audio, InputChannelSettingsAreChecked) {
    // A depth of 0 leaves the channel enabled but without a queue for GetFrame. It is raised
    // further down, before sound is read.
    start_ai(0, aio_attr(AUDIO_SAMPLE_RATE_16000, AUDIO_SOUND_MODE_MONO), 0, 0);
    AUDIO_FRAME_S f{};
    EXPECT_EQ(HI_MPI_AI_GetFrame(0, 0, &f, nullptr, 0), HI_ERR_AI_NOT_PERM) << "no user queue";
    // VQE can't be switched on before a set of attributes has been accepted.
    EXPECT_EQ(HI_MPI_AI_EnableVqe(0, 0), HI_ERR_AI_NOT_CONFIG);
    AI_TALKVQE_CONFIG_S talk{};
    EXPECT_EQ(HI_MPI_AI_SetTalkVqeAttr(0, 0, 1, 0, &talk), HI_ERR_AI_ILLEGAL_PARAM) << "zero-filled record";
    talk.u32OpenMask = VQE_MASK_AEC | VQE_MASK_AGC;
    talk.s32WorkSampleRate = 16000;
    talk.s32FrameSample = 160;
    EXPECT_EQ(HI_MPI_AI_SetTalkVqeAttr(0, 0, 3, 0, &talk), HI_ERR_AI_ILLEGAL_PARAM) << "no output device 3";
    // The next two steps isolate the work rate: with output device 1 the call fails at 48000 and
    // succeeds at 16000, with the other fields unchanged.
    talk.s32WorkSampleRate = 48000;
    EXPECT_EQ(HI_MPI_AI_SetTalkVqeAttr(0, 0, 1, 0, &talk), HI_ERR_AI_ILLEGAL_PARAM) << "talk works at 8 or 16 kHz";
    talk.s32WorkSampleRate = 16000;
    ASSERT_EQ(HI_MPI_AI_SetTalkVqeAttr(0, 0, 1, 0, &talk), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AI_EnableVqe(0, 0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AI_SetTalkVqeAttr(0, 0, 1, 0, &talk), HI_ERR_AI_NOT_PERM) << "while VQE is on";
    const auto c = mpi_test::ai_channel(0, 0);
    EXPECT_EQ(c.vqe_kind, 2);
    EXPECT_EQ(c.talk_ao_dev, 1);
    EXPECT_EQ(c.talk_vqe.u32OpenMask, talk.u32OpenMask);

    // The sound passes VQE unchanged.
    const AI_CHN_PARAM_S p{4};
    // The queue depth may be changed while the channel is enabled and VQE is on. Without this step
    // GetFrame would still be refused.
    ASSERT_EQ(HI_MPI_AI_SetChnParam(0, 0, &p), HI_SUCCESS);
    const auto sound = chirp(kPoints, 16000);
    mpi_test::ai_feed(0, 0, sound);
    ASSERT_EQ(HI_MPI_AI_GetFrame(0, 0, &f, nullptr, 1000), HI_SUCCESS);
    // The whole frame is compared for equality, so processing that altered a single sample would
    // fail here.
    EXPECT_EQ(samples_of(f), sound);
    EXPECT_EQ(HI_MPI_AI_ReleaseFrame(0, 0, &f, nullptr), HI_SUCCESS);
    const AI_CHN_PARAM_S too_deep{MAX_AUDIO_FRAME_NUM + 1};
    EXPECT_EQ(HI_MPI_AI_SetChnParam(0, 0, &too_deep), HI_ERR_AI_ILLEGAL_PARAM);
}

TEST_F(Audio, InputResamplingKeepsFrameLengthAndPitch) {
    start_ai(0, aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO));
    ASSERT_EQ(HI_MPI_AI_EnableReSmp(0, 0, AUDIO_SAMPLE_RATE_16000), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AI_EnableReSmp(0, 0, AUDIO_SAMPLE_RATE_16000), HI_ERR_AI_NOT_PERM);
    // The 8 frames fed below are 320 ms of sound at 8 kHz; a faster clock shortens the test.
    mpi_test::ai_clock_speed(0, 8);
    // A steady 500 Hz tone: at 16 kHz one period is 32 samples.
    std::vector<int16_t> tone(8 * kPoints);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(10000 * std::sin(2 * M_PI * 500 * i / 8000.0));
    mpi_test::ai_feed(0, 0, tone);
    std::vector<int16_t> out;
    AUDIO_FRAME_S f{};
    // Doubling the rate turns the 2560 fed samples into about 5120, yet a frame stays at 320
    // samples, so there are more frames and not longer ones. Reading stops at 2560 samples or when
    // no frame arrives within 500 ms.
    while (out.size() < 8 * kPoints && HI_MPI_AI_GetFrame(0, 0, &f, nullptr, 500) == HI_SUCCESS) {
        EXPECT_EQ(f.u32Len, kPoints * 2);
        const auto s = samples_of(f);
        out.insert(out.end(), s.begin(), s.end());
        HI_MPI_AI_ReleaseFrame(0, 0, &f, nullptr);
    }
    // An ASSERT, because the loop below reads up to sample 5 * kPoints.
    ASSERT_GE(out.size(), 6 * kPoints) << "twice the samples of the fed sound come out";
    int crossings = 0;
    // Counts sign changes over four frames and skips the first, where the resampler starts up.
    // Half a period is 16 samples at 16 kHz, so 1280 / 16 = 80 changes are due. Samples passed on
    // without resampling would have 8 per half period and give 160.
    for (size_t i = kPoints + 1; i < 5 * kPoints; ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
    EXPECT_NEAR(crossings, 4 * kPoints / 16, 2);
}

// ---- AO ---------------------------------------------------------------------

TEST_F(Audio, OutputQueueIsBoundedAndWaitsForRoom) {
    const AIO_ATTR_S a = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO, kPoints, 3);
    // The clock is held before the device starts, so no frame is played while the queue is being
    // filled and the counts below are exact.
    mpi_test::ao_hold_clock(0, true);
    start_ao(0, a);
    auto sound = chirp(kPoints, 8000);
    AUDIO_FRAME_S f = frame_of(sound);
    // The queue was set to 3 frames, so three sends with no wait fit and a fourth finds it full.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(HI_MPI_AO_SendFrame(0, 0, &f, 0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AO_SendFrame(0, 0, &f, 0), HI_ERR_AO_BUF_FULL);
    const auto t0 = Clock::now();
    EXPECT_EQ(HI_MPI_AO_SendFrame(0, 0, &f, 80), HI_ERR_AO_BUF_FULL);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(80));
    AO_CHN_STATE_S st{};
    ASSERT_EQ(HI_MPI_AO_QueryChnStat(0, 0, &st), HI_SUCCESS);
    EXPECT_EQ(st.u32ChnBusyNum, 3u);
    EXPECT_EQ(st.u32ChnFreeNum, 0u);

    // A sender that waits gets in once the clock plays a frame.
    std::thread release([] {
        // The delay gives the main thread time to enter SendFrame and wait there, so that the
        // waiting path is used and not the one for a queue with room.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        mpi_test::ao_hold_clock(0, false);
    });
    // An EXPECT on purpose: an ASSERT would return before the join, and destroying a thread that
    // is still joinable ends the program.
    EXPECT_EQ(HI_MPI_AO_SendFrame(0, 0, &f, 2000), HI_SUCCESS);
    release.join();
    // Three queued frames and the one that had to wait make 4 * 320 = 1280 samples.
    ASSERT_TRUE(mpi_test::ao_wait_played(0, 0, 4 * kPoints, 2000));
    const auto played = mpi_test::ao_take_played(0, 0);
    ASSERT_EQ(played.size(), 4 * kPoints);
    EXPECT_EQ(std::vector<int16_t>(played.begin(), played.begin() + kPoints), sound);

    std::vector<int16_t> right(kPoints);
    AUDIO_FRAME_S stereo = frame_of(sound, &right);
    EXPECT_EQ(HI_MPI_AO_SendFrame(0, 0, &stereo, 0), HI_ERR_AO_ILLEGAL_PARAM) << "stereo frame, mono device";
}

TEST_F(Audio, VolumeIsAGainAndMuteFades) {
    start_ao(0, aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO, kPoints, 8));
    mpi_test::ao_hold_clock(0, true);
    // A constant level lets gain and fade be read straight from the sample values.
    std::vector<int16_t> level(kPoints, 10000);
    AUDIO_FRAME_S f = frame_of(level);
    // Queues the frames under a held clock, then lets it run and returns just what they sounded
    // like. Earlier output is dropped first. The played counter keeps running across calls, so the
    // target is its value before plus the new samples. The sends don't wait, so at most the 8
    // frames of this queue fit in one call.
    auto play = [&](int frames) {
        mpi_test::ao_hold_clock(0, true);
        mpi_test::ao_take_played(0, 0);
        const uint64_t before = mpi_test::ao_channel(0, 0).played;
        for (int i = 0; i < frames; ++i) EXPECT_EQ(HI_MPI_AO_SendFrame(0, 0, &f, 0), HI_SUCCESS);
        mpi_test::ao_hold_clock(0, false);
        EXPECT_TRUE(mpi_test::ao_wait_played(0, 0, before + uint64_t(frames) * kPoints, 2000));
        return mpi_test::ao_take_played(0, 0);
    };

    EXPECT_EQ(HI_MPI_AO_SetVolume(0, 7), HI_ERR_AO_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_AO_SetVolume(0, -122), HI_ERR_AO_ILLEGAL_PARAM);
    ASSERT_EQ(HI_MPI_AO_SetVolume(0, -6), HI_SUCCESS);
    auto out = play(1);
    ASSERT_FALSE(out.empty());
    // -6 dB is a factor of 10^(-6/20) = 0.5012, which turns 10000 into 5012. Two steps are allowed
    // for rounding.
    EXPECT_NEAR(out[0], 5012, 2);

    ASSERT_EQ(HI_MPI_AO_SetVolume(0, 0), HI_SUCCESS);
    // A null fade mutes with no ramp, so the very first sample of the next frame has to be 0.
    ASSERT_EQ(HI_MPI_AO_SetMute(0, HI_TRUE, nullptr), HI_SUCCESS);
    out = play(1);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), long(out.size())) << "muted at once";

    // The fade needs sound to start from, so the mute of the previous step is lifted first.
    ASSERT_EQ(HI_MPI_AO_SetMute(0, HI_FALSE, nullptr), HI_SUCCESS);
    // A 16 ms fade-out at 8 kHz: 128 samples from full level down to silence.
    const AUDIO_FADE_S fade{HI_TRUE, AUDIO_FADE_RATE_16, AUDIO_FADE_RATE_16};
    ASSERT_EQ(HI_MPI_AO_SetMute(0, HI_TRUE, &fade), HI_SUCCESS);
    out = play(1);
    ASSERT_EQ(out.size(), kPoints);
    // The ramp is linear and falls by 10000 / 128, about 78, per sample. The first sample may thus
    // be 10000 or 9922 depending on where the ramp begins; sample 64 is halfway at 5000.
    EXPECT_GT(out[0], 9800);
    EXPECT_NEAR(out[64], 5000, 100);
    EXPECT_EQ(out[128], 0);
    // Covers samples 0 to 128, the last being the first silent one. Equal neighbours are accepted,
    // a rise is not, so a ramp with a jump back up fails.
    EXPECT_TRUE(std::is_sorted(out.begin(), out.begin() + 129, std::greater<int16_t>()));
    HI_BOOL muted = HI_FALSE;
    AUDIO_FADE_S got{};
    ASSERT_EQ(HI_MPI_AO_GetMute(0, &muted, &got), HI_SUCCESS);
    EXPECT_EQ(muted, HI_TRUE);
    EXPECT_EQ(got.enFadeOutRate, AUDIO_FADE_RATE_16);
}

// A stereo device started and stopped channel by channel with a count of 2:
// the second pass names channel 1, which is never enabled.
TEST_F(Audio, StereoStartAndStopPassesSucceedChannelByChannel) {
    const AIO_ATTR_S a = aio_attr(AUDIO_SAMPLE_RATE_48000, AUDIO_SOUND_MODE_STEREO);
    ASSERT_EQ(HI_MPI_AO_SetPubAttr(2, &a), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AO_Enable(2), HI_SUCCESS);
    AO_VQE_CONFIG_S vqe{};
    vqe.u32OpenMask = VQE_MASK_HPF;
    vqe.s32WorkSampleRate = 48000;
    vqe.s32FrameSample = 480;
    for (int i = 0; i < 2; ++i) {
        // i / 2 is 0 in both passes, so channel 0 is enabled twice and the second time must
        // succeed as well. The calls below use i itself and so set up channel 1 without its being
        // enabled.
        EXPECT_EQ(HI_MPI_AO_EnableChn(2, i / 2), HI_SUCCESS) << i;
        // Switching resampling off before it was ever on is expected to succeed.
        EXPECT_EQ(HI_MPI_AO_DisableReSmp(2, i), HI_SUCCESS) << i;
        EXPECT_EQ(HI_MPI_AO_EnableReSmp(2, i, AUDIO_SAMPLE_RATE_8000), HI_SUCCESS) << i;
        EXPECT_EQ(HI_MPI_AO_SetVqeAttr(2, i, &vqe), HI_SUCCESS) << i;
        EXPECT_EQ(HI_MPI_AO_EnableVqe(2, i), HI_SUCCESS) << i;
    }
    // The stereo output accepts channel 2 although its slot count is 2, and refuses channel 3. Its
    // channel range is therefore not derived from the slots as on the input.
    EXPECT_EQ(HI_MPI_AO_EnableChn(2, 2), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AO_EnableChn(2, 3), HI_ERR_AO_INVALID_CHNID);
    EXPECT_EQ(HI_MPI_AO_EnableChn(3, 0), HI_ERR_AO_INVALID_DEVID);
    EXPECT_EQ(mpi_test::ao_channel(2, 1).resample_rate, 8000u);
    EXPECT_FALSE(mpi_test::ao_channel(2, 1).enabled);

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(HI_MPI_AO_DisableReSmp(2, i), HI_SUCCESS) << i;
        // In the second pass this names channel 1, which was not enabled; stopping it still has to
        // succeed. Channel 2 is left running for the check below.
        EXPECT_EQ(HI_MPI_AO_DisableChn(2, i), HI_SUCCESS) << i;
    }
    EXPECT_EQ(mpi_test::ao_channel(2, 1).resample_rate, 0u);
    EXPECT_TRUE(mpi_test::ao_channel(2, 2).enabled) << "channel 2 stays until the device stops";
    // The second round disables a device that is already stopped, which must succeed too.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(HI_MPI_AO_Disable(2), HI_SUCCESS);
    EXPECT_FALSE(mpi_test::ao_channel(2, 2).enabled);

    // The input: two stereo channels on four slots, one pass per channel.
    AIO_ATTR_S in = a;
    in.u32ChnCnt = 4;
    ASSERT_EQ(HI_MPI_AI_SetPubAttr(1, &in), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AI_Enable(1), HI_SUCCESS);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(HI_MPI_AI_EnableChn(1, i / 2), HI_SUCCESS) << i;
        EXPECT_EQ(HI_MPI_AI_EnableReSmp(1, i, AUDIO_SAMPLE_RATE_16000), HI_SUCCESS) << i;
    }
    // This loop counts slots and not channels: i = 2 and 3 lie beyond the two stereo channels, and
    // the stop calls must accept them all the same.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(HI_MPI_AI_DisableReSmp(1, i), HI_SUCCESS) << i;
        EXPECT_EQ(HI_MPI_AI_DisableVqe(1, i), HI_SUCCESS) << i;
        EXPECT_EQ(HI_MPI_AI_DisableChn(1, i), HI_SUCCESS) << i;
    }
    EXPECT_EQ(HI_MPI_AI_Disable(1), HI_SUCCESS);
}

TEST_F(Audio, OutputResamplingPlaysAtTheDevicesRate) {
    start_ao(0, aio_attr(AUDIO_SAMPLE_RATE_16000, AUDIO_SOUND_MODE_MONO, kPoints, 8));
    // The rate given here is that of the sound being sent. The device keeps playing at its own 16
    // kHz.
    ASSERT_EQ(HI_MPI_AO_EnableReSmp(0, 0, AUDIO_SAMPLE_RATE_8000), HI_SUCCESS);
    EXPECT_EQ(mpi_test::ao_channel(0, 0).resample_rate, 8000u);
    mpi_test::ao_clock_speed(0, 8);
    // A 500 Hz tone sent at 8 kHz: played at 16 kHz, one period is 32 samples.
    std::vector<int16_t> tone(kPoints);
    // The sine's argument runs on across frames through k * kPoints + i, so there is no jump at a
    // frame edge to add false sign changes. The same vector is refilled for the next frame, so the
    // test relies on SendFrame being done with the samples when it returns.
    for (int k = 0; k < 6; ++k) {
        for (size_t i = 0; i < kPoints; ++i)
            tone[i] = int16_t(10000 * std::sin(2 * M_PI * 500 * double(k * kPoints + i) / 8000.0));
        AUDIO_FRAME_S f = frame_of(tone);
        ASSERT_EQ(HI_MPI_AO_SendFrame(0, 0, &f, 1000), HI_SUCCESS);
    }
    // Six frames of 320 samples become about 3840 at twice the rate. Waiting for 3200 leaves room
    // for samples still held back by the resampler or in a frame that isn't full.
    ASSERT_TRUE(mpi_test::ao_wait_played(0, 0, 10 * kPoints, 2000));
    const auto played = mpi_test::ao_take_played(0, 0);
    ASSERT_GE(played.size(), 10 * kPoints);
    int crossings = 0;
    // Eight frames after the first one are counted: 2560 / 16 = 160 sign changes. Sound played
    // without resampling would have twice as many.
    for (size_t i = kPoints + 1; i < 9 * kPoints; ++i) crossings += (played[i - 1] < 0) != (played[i] < 0);
    EXPECT_NEAR(crossings, 8 * kPoints / 16, 2);
}

// ---- AENC and ADEC ----------------------------------------------------------

struct CodecCase {
    // Also becomes the last part of the test's name, so it must be unique and hold just letters,
    // digits and underscores.
    const char* name;
    PAYLOAD_TYPE_E type;
    uint32_t word;  // the codec attribute's word
    // The lowest score from snr_db that passes; 200 asks for a bit-exact result.
    double min_snr_db;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of CodecCase.
// Without it a failing case is printed as raw bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

// Inherits the system set-up and clean-up from Audio and adds the codec table as the test's
// parameter.
class Codecs : public Audio, public ::testing::WithParamInterface<CodecCase> {};

// Every built-in payload: a chirp encoded frame by frame, the packets fed to
// a decoder in pack mode, the sound compared.
TEST_P(Codecs, RoundTripKeepsTheSound) {
    const CodecCase& c = GetParam();
    uint32_t word = c.word;
    const AENC_CHN_ATTR_S ea{c.type, kPoints, 30, &word};
    ASSERT_EQ(HI_MPI_AENC_CreateChn(3, &ea), HI_SUCCESS);
    const ADEC_CHN_ATTR_S da{c.type, 20, ADEC_MODE_PACK, &word};
    ASSERT_EQ(HI_MPI_ADEC_CreateChn(5, &da), HI_SUCCESS);

    const auto sound = chirp(16 * kPoints, 8000);
    std::vector<int16_t> decoded;
    for (int k = 0; k < 16; ++k) {
        std::vector<int16_t> piece(sound.begin() + k * kPoints, sound.begin() + (k + 1) * kPoints);
        AUDIO_FRAME_S f = frame_of(piece);
        ASSERT_EQ(HI_MPI_AENC_SendFrame(3, &f, nullptr), HI_SUCCESS);
        AUDIO_STREAM_S s{};
        // Asked for with no wait, so the packet has to be ready by the time SendFrame returns.
        ASSERT_EQ(HI_MPI_AENC_GetStream(3, &s, 0), HI_SUCCESS);
        ASSERT_GT(s.u32Len, 0u);
        // The limit of 640 bytes itself is allowed, as LPCM has nothing to save.
        EXPECT_LT(s.u32Len, kPoints * 2 + 1) << "never larger than the PCM";
        ASSERT_EQ(HI_MPI_ADEC_SendStream(5, &s, HI_TRUE), HI_SUCCESS);
        // The packet goes back to the encoder before the decoded frame is fetched, so the decoder
        // must not depend on the encoder's memory after SendStream.
        ASSERT_EQ(HI_MPI_AENC_ReleaseStream(3, &s), HI_SUCCESS);
        AUDIO_FRAME_INFO_S info{};
        ASSERT_EQ(HI_MPI_ADEC_GetFrame(5, &info, HI_TRUE), HI_SUCCESS);
        const auto got = samples_of(*info.pstFrame);
        decoded.insert(decoded.end(), got.begin(), got.end());
        ASSERT_EQ(HI_MPI_ADEC_ReleaseFrame(5, &info), HI_SUCCESS);
    }
    // Checked ahead of the score, which looks at the common length alone. The score compares
    // sample by sample, so a delay of even a few samples would ruin it.
    ASSERT_EQ(decoded.size(), sound.size());
    EXPECT_GE(snr_db(sound, decoded), c.min_snr_db);
}

// The limits follow the bits spent per sample: G.711 uses 8, G.726 uses 5 at 40 kbit/s and 4 at 32
// kbit/s, so its lower rate gets the lower limit. LPCM must come back unchanged.
INSTANTIATE_TEST_SUITE_P(Builtin, Codecs,
                         ::testing::Values(CodecCase{"G711A", PT_G711A, 0, 30}, CodecCase{"G711U", PT_G711U, 0, 30},
                                           CodecCase{"G726_40k", PT_G726, MEDIA_G726_40K, 20},
                                           CodecCase{"G726_32k", PT_G726, G726_32K, 15},
                                           CodecCase{"ADPCM", PT_ADPCMA, ADPCM_TYPE_DVI4, 15},
                                           CodecCase{"LPCM", PT_LPCM, 0, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Audio, StreamModeDecodesAnyCutAndEndOfStreamResets) {
    uint32_t word = MEDIA_G726_40K;
    const AENC_CHN_ATTR_S ea{PT_G726, kPoints, 30, &word};
    ASSERT_EQ(HI_MPI_AENC_CreateChn(0, &ea), HI_SUCCESS);
    const auto sound = chirp(4 * kPoints, 8000);
    std::vector<uint8_t> bytes;
    for (int k = 0; k < 4; ++k) {
        std::vector<int16_t> piece(sound.begin() + k * kPoints, sound.begin() + (k + 1) * kPoints);
        AUDIO_FRAME_S f = frame_of(piece);
        ASSERT_EQ(HI_MPI_AENC_SendFrame(0, &f, nullptr), HI_SUCCESS);
        AUDIO_STREAM_S s{};
        ASSERT_EQ(HI_MPI_AENC_GetStream(0, &s, 0), HI_SUCCESS);
        // The packets are joined into one run of bytes, which drops the frame borders. The copy is
        // needed because the packet is released right after.
        bytes.insert(bytes.end(), s.pStream, s.pStream + s.u32Len);
        HI_MPI_AENC_ReleaseStream(0, &s);
    }
    const ADEC_CHN_ATTR_S da{PT_G726, 20, ADEC_MODE_STREAM, &word};
    ASSERT_EQ(HI_MPI_ADEC_CreateChn(0, &da), HI_SUCCESS);
    // Pieces of 7 bytes cut the 5-byte code groups anywhere.
    std::thread sender([&] {
        // Sending blocks when the decoder's queue of 20 is full, and there are more pieces than
        // that, so it runs in its own thread while the main one takes the frames out. With both in
        // one thread they could wait for each other. A group of 5 bytes holds 8 samples of 5 bits;
        // the first piece ends 2 bytes into the second group.
        for (size_t at = 0; at < bytes.size(); at += 7) {
            AUDIO_STREAM_S s{};
            s.pStream = bytes.data() + at;
            s.u32Len = HI_U32(std::min<size_t>(7, bytes.size() - at));
            EXPECT_EQ(HI_MPI_ADEC_SendStream(0, &s, HI_TRUE), HI_SUCCESS);
        }
        // Sent by the same thread after the last piece, so it can't overtake the data.
        EXPECT_EQ(HI_MPI_ADEC_SendEndOfStream(0, HI_FALSE), HI_SUCCESS);
    });
    std::vector<int16_t> decoded;
    AUDIO_FRAME_INFO_S info{};
    while (decoded.size() < sound.size() && HI_MPI_ADEC_GetFrame(0, &info, HI_TRUE) == HI_SUCCESS) {
        const auto got = samples_of(*info.pstFrame);
        decoded.insert(decoded.end(), got.begin(), got.end());
        HI_MPI_ADEC_ReleaseFrame(0, &info);
    }
    sender.join();
    // The reset may come after the last frame was taken, so the counter is polled for up to a
    // second instead of being read once.
    for (int i = 0; i < 200 && mpi_test::adec_channel(0).resets == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(decoded.size(), sound.size());
    EXPECT_GE(snr_db(sound, decoded), 20);
    ADEC_CHN_STATE_S st{};
    ASSERT_EQ(HI_MPI_ADEC_QueryChnStat(0, &st), HI_SUCCESS);
    EXPECT_EQ(st.bEndOfStream, HI_TRUE);
    EXPECT_EQ(mpi_test::adec_channel(0).resets, 1u);
    char info_words[20];
    EXPECT_EQ(HI_MPI_ADEC_GetFrmInfo(0, info_words), HI_ERR_ADEC_NOT_SUPPORT) << "built-in decoder";
}

TEST_F(Audio, ChannelAttributesAreChecked) {
    uint32_t word = 0;
    struct Case {
        AENC_CHN_ATTR_S attr;
        HI_S32 code;
    };
    // Apart from the field under test the rows hold acceptable values. The last two name types
    // that have neither a built-in encoder nor a registered one.
    const Case cases[] = {
        {{PT_G711A, kPoints, 1, &word}, HI_ERR_AENC_ILLEGAL_PARAM},   // queue too short
        {{PT_G711A, kPoints, 51, &word}, HI_ERR_AENC_ILLEGAL_PARAM},  // queue too deep
        {{PT_G711A, 79, 30, &word}, HI_ERR_AENC_ILLEGAL_PARAM},
        {{PT_G711A, kPoints, 30, nullptr}, HI_ERR_AENC_NULL_PTR},
        {{PT_H264, kPoints, 30, &word}, HI_ERR_AENC_NOT_SUPPORT},    // nothing registered
        {{PT_AAC, kPoints, 30, &word}, HI_ERR_AENC_NOT_SUPPORT},
    };
    for (const Case& c : cases) EXPECT_EQ(HI_MPI_AENC_CreateChn(0, &c.attr), c.code) << c.attr.enType;
    uint32_t bad_g726 = G726_BUTT;
    const AENC_CHN_ATTR_S g726{PT_G726, kPoints, 30, &bad_g726};
    EXPECT_EQ(HI_MPI_AENC_CreateChn(0, &g726), HI_ERR_AENC_ILLEGAL_PARAM);
    // These attributes are themselves illegal, with a queue of 1, so the answer also shows that
    // the channel number is checked before them.
    EXPECT_EQ(HI_MPI_AENC_CreateChn(32, &cases[0].attr), HI_ERR_AENC_INVALID_CHNID);
    EXPECT_EQ(HI_MPI_ADEC_DestroyChn(-1), HI_ERR_ADEC_INVALID_CHNID);
    // 31 is a valid number with no channel behind it, which gives a different code from the -1
    // above.
    EXPECT_EQ(HI_MPI_ADEC_DestroyChn(31), HI_ERR_ADEC_UNEXIST);

    // A queue of 2 is filled by two sends, as no one takes the packets, and the third send reports
    // it full.
    const AENC_CHN_ATTR_S ok{PT_G711A, kPoints, 2, &word};
    ASSERT_EQ(HI_MPI_AENC_CreateChn(0, &ok), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AENC_CreateChn(0, &ok), HI_ERR_AENC_EXIST);
    auto sound = chirp(kPoints, 8000);
    AUDIO_FRAME_S f = frame_of(sound);
    ASSERT_EQ(HI_MPI_AENC_SendFrame(0, &f, nullptr), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AENC_SendFrame(0, &f, nullptr), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AENC_SendFrame(0, &f, nullptr), HI_ERR_AENC_BUF_FULL);
    // A frame must hold exactly the channel's number of points: 638 bytes are 319 samples where
    // 320 are due.
    f.u32Len -= 2;
    AUDIO_STREAM_S s{};
    ASSERT_EQ(HI_MPI_AENC_GetStream(0, &s, 0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AENC_SendFrame(0, &f, nullptr), HI_ERR_AENC_ILLEGAL_PARAM) << "a frame one sample short";
    EXPECT_EQ(HI_MPI_AENC_ReleaseStream(0, &s), HI_SUCCESS);
}

// ---- outside codecs ---------------------------------------------------------

// An outside encoder whose packets hold the frame's first sample and whose
// length comes from its attribute word; a decoder that returns it as 4 samples.
HI_S32 fake_open(HI_VOID* attr, HI_VOID** instance) {
    *instance = attr;
    return HI_SUCCESS;
}
// The instance is the attribute word that fake_open passed on, so a test picks the packet length
// by setting the word. The bytes alternate between the two of the first sample. The length is not
// limited here: holding it against the registered maximum is the calling unit's task, and that is
// what the test with 32 and 33 bytes looks at.
HI_S32 fake_encode(HI_VOID* instance, const AUDIO_FRAME_S* frame, HI_U8* out, HI_U32* len) {
    const uint32_t n = *static_cast<uint32_t*>(instance);
    for (uint32_t i = 0; i < n; ++i) out[i] = frame->u64VirAddr[0][i % 2];
    *len = n;
    return HI_SUCCESS;
}
// There is nothing to free, since the instance is the attribute pointer itself.
HI_S32 fake_close(HI_VOID*) { return HI_SUCCESS; }
HI_S32 fake_decode(HI_VOID*, HI_U8** in, HI_S32* left, HI_U16* out, HI_U32* len, HI_U32* chns) {
    // With less than a whole sample it reports an error and leaves the input position and count
    // alone, so the odd byte remains for the next call.
    if (*left < 2) return -3;
    int16_t v;
    // Copied bytewise because the input may start at an odd address, where reading an int16_t
    // directly isn't allowed. On success two bytes are consumed and four samples returned; the
    // length of 8 is in bytes.
    std::memcpy(&v, *in, 2);
    for (int i = 0; i < 4; ++i) out[i] = uint16_t(v);
    *in += 2;
    *left -= 2;
    *len = 8;
    *chns = 1;
    return HI_SUCCESS;
}
// Global, because the reset callback receives nothing but the instance. A test that reads it must
// set it to 0 first.
int g_resets = 0;
HI_S32 fake_info(HI_VOID*, HI_VOID* info) {
    *static_cast<uint32_t*>(info) = 777;
    return HI_SUCCESS;
}
HI_S32 fake_reset(HI_VOID*) {
    ++g_resets;
    return HI_SUCCESS;
}

// The type is cast from a plain number, so a test can use values that the enumeration doesn't name
// as well as built-in ones. The name follows the type, for example fake150.
AENC_ENCODER_S fake_encoder(int type, uint32_t max) {
    AENC_ENCODER_S e{};
    e.enType = PAYLOAD_TYPE_E(type);
    e.u32MaxFrmLen = max;
    std::snprintf(e.aszName, sizeof e.aszName, "fake%d", type);
    e.pfnOpenEncoder = fake_open;
    e.pfnEncodeFrm = fake_encode;
    e.pfnCloseEncoder = fake_close;
    return e;
}

// Shares open and close with the encoder and adds the two optional-looking extras the decoder test
// relies on, stream info and reset.
ADEC_DECODER_S fake_decoder(int type) {
    ADEC_DECODER_S d{};
    d.enType = PAYLOAD_TYPE_E(type);
    std::snprintf(d.aszName, sizeof d.aszName, "fake%d", type);
    d.pfnOpenDecoder = fake_open;
    d.pfnDecodeFrm = fake_decode;
    d.pfnGetFrmInfo = fake_info;
    d.pfnCloseDecoder = fake_close;
    d.pfnResetDecoder = fake_reset;
    return d;
}

TEST_F(Audio, RegistrationIsLimitedToOnePerTypeAndTheUnitsCount) {
    HI_S32 handle = -1;
    std::vector<HI_S32> handles;
    for (int type = 100; type < 100 + AENC_MAX_ENCODER_NUM; ++type) {
        const AENC_ENCODER_S e = fake_encoder(type, 64);
        ASSERT_EQ(HI_MPI_AENC_RegisterEncoder(&handle, &e), HI_SUCCESS);
        handles.push_back(handle);
        const ADEC_DECODER_S d = fake_decoder(type);
        // Overwrites the handle of the encoder, which is why that one was stored first.
        ASSERT_EQ(HI_MPI_ADEC_RegisterDecoder(&handle, &d), HI_SUCCESS);
    }
    const AENC_ENCODER_S one_more = fake_encoder(200, 64);
    EXPECT_EQ(HI_MPI_AENC_RegisterEncoder(&handle, &one_more), HI_ERR_AENC_NOMEM);
    const ADEC_DECODER_S one_more_dec = fake_decoder(200);
    EXPECT_EQ(HI_MPI_ADEC_RegisterDecoder(&handle, &one_more_dec), HI_ERR_ADEC_NOMEM);

    // Makes room before the duplicates are tried, so a refusal of the encoder can't be due to a
    // full table. Type 101 is still registered; type 100 is the one that went.
    ASSERT_EQ(HI_MPI_AENC_UnRegisterEncoder(handles[0]), HI_SUCCESS);
    const AENC_ENCODER_S duplicate = fake_encoder(101, 64);
    EXPECT_EQ(HI_MPI_AENC_RegisterEncoder(&handle, &duplicate), HI_ERR_AENC_EXIST);
    const AENC_ENCODER_S builtin = fake_encoder(PT_G711A, 64);
    EXPECT_EQ(HI_MPI_AENC_RegisterEncoder(&handle, &builtin), HI_ERR_AENC_EXIST);
    const ADEC_DECODER_S builtin_dec = fake_decoder(PT_LPCM);
    // The decoder table is still full at this point, and yet the answer is that the type exists.
    // That check therefore comes before the one for room.
    EXPECT_EQ(HI_MPI_ADEC_RegisterDecoder(&handle, &builtin_dec), HI_ERR_ADEC_EXIST);
    // From here on the handle belongs to type 200, the type the channel below is created with.
    EXPECT_EQ(HI_MPI_AENC_RegisterEncoder(&handle, &one_more), HI_SUCCESS) << "room again";

    // In use, a registration stays.
    uint32_t len = 16;
    const AENC_CHN_ATTR_S a{PAYLOAD_TYPE_E(200), kPoints, 30, &len};
    ASSERT_EQ(HI_MPI_AENC_CreateChn(0, &a), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AENC_UnRegisterEncoder(handle), HI_ERR_AENC_BUSY);
    ASSERT_EQ(HI_MPI_AENC_DestroyChn(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AENC_UnRegisterEncoder(handle), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AENC_UnRegisterEncoder(handle), HI_ERR_AENC_UNEXIST);
}

TEST_F(Audio, OutsideEncoderOutputIsCheckedAgainstItsMaximum) {
    HI_S32 handle;
    const AENC_ENCODER_S e = fake_encoder(150, 32);
    ASSERT_EQ(HI_MPI_AENC_RegisterEncoder(&handle, &e), HI_SUCCESS);
    auto sound = chirp(kPoints, 8000);
    AUDIO_FRAME_S f = frame_of(sound);
    // The two lengths sit on either side of the registered maximum of 32: a packet of exactly that
    // size passes, one byte more is an encoder error and must leave no packet behind.
    for (uint32_t len : {32u, 33u}) {
        uint32_t word = len;
        const AENC_CHN_ATTR_S a{PAYLOAD_TYPE_E(150), kPoints, 30, &word};
        ASSERT_EQ(HI_MPI_AENC_CreateChn(1, &a), HI_SUCCESS);
        EXPECT_EQ(HI_MPI_AENC_SendFrame(1, &f, nullptr), len <= 32 ? HI_SUCCESS : HI_ERR_AENC_ENCODER_ERR) << len;
        AUDIO_STREAM_S s{};
        EXPECT_EQ(HI_MPI_AENC_GetStream(1, &s, 0), len <= 32 ? HI_SUCCESS : HI_ERR_AENC_BUF_EMPTY);
        if (len <= 32) {
            EXPECT_EQ(s.u32Len, 32u);
            HI_MPI_AENC_ReleaseStream(1, &s);
        }
        // Frees channel 1 for the second pass, which creates it again with another length.
        ASSERT_EQ(HI_MPI_AENC_DestroyChn(1), HI_SUCCESS);
    }
}

TEST_F(Audio, OutsideDecoderGetsStreamInfoAndReset) {
    HI_S32 handle;
    const ADEC_DECODER_S d = fake_decoder(160);
    ASSERT_EQ(HI_MPI_ADEC_RegisterDecoder(&handle, &d), HI_SUCCESS);
    uint32_t word = 0;
    const ADEC_CHN_ATTR_S a{PAYLOAD_TYPE_E(160), 20, ADEC_MODE_STREAM, &word};
    ASSERT_EQ(HI_MPI_ADEC_CreateChn(2, &a), HI_SUCCESS);
    g_resets = 0;
    // Three bytes: one sample now, the odd byte waits for the next packet.
    uint8_t bytes[] = {0x34, 0x12, 0x78};
    // Read in little-endian order, the first two bytes give 0x1234. The 0x78 is left over and is
    // the low byte of the next sample.
    AUDIO_STREAM_S s{bytes, 0, 3, 0, 0};
    ASSERT_EQ(HI_MPI_ADEC_SendStream(2, &s, HI_TRUE), HI_SUCCESS);
    // Completes the sample: 0x78 from the first packet and 0x56 from this one give 0x5678. The
    // result is right only if the decoder unit keeps the rest in front of the new data.
    uint8_t more[] = {0x56};
    AUDIO_STREAM_S s2{more, 0, 1, 0, 0};
    ASSERT_EQ(HI_MPI_ADEC_SendStream(2, &s2, HI_TRUE), HI_SUCCESS);
    std::vector<int16_t> got;
    AUDIO_FRAME_INFO_S info{};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(HI_MPI_ADEC_GetFrame(2, &info, HI_TRUE), HI_SUCCESS);
        const auto part = samples_of(*info.pstFrame);
        got.insert(got.end(), part.begin(), part.end());
        HI_MPI_ADEC_ReleaseFrame(2, &info);
    }
    EXPECT_EQ(got, (std::vector<int16_t>{0x1234, 0x1234, 0x1234, 0x1234, 0x5678, 0x5678, 0x5678, 0x5678}));
    uint32_t frame_info = 0;
    EXPECT_EQ(HI_MPI_ADEC_GetFrmInfo(2, &frame_info), HI_SUCCESS);
    EXPECT_EQ(frame_info, 777u);
    ASSERT_EQ(HI_MPI_ADEC_SendEndOfStream(2, HI_TRUE), HI_SUCCESS);
    // Polls the host's own counter for up to half a second, as the reset need not have happened
    // when SendEndOfStream returns.
    for (int i = 0; i < 100 && mpi_test::adec_channel(2).resets == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_resets, 1);
}

// ---- bindings ---------------------------------------------------------------

TEST_F(Audio, InputBoundToAnEncoderCarriesTheSoundOnlyFromTheBindOn) {
    const AIO_ATTR_S attr = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO);
    start_ai(0, attr);
    mpi_test::ai_clock_speed(0, 8);
    // Sound captured before the bind stays with the input.
    mpi_test::ai_feed(0, 0, chirp(kPoints, 8000));
    // Makes sure that the frame has been captured before the bind. If it were still pending, the
    // clock could deliver it afterwards and it would rightly reach the encoder.
    ASSERT_TRUE(mpi_test::ai_wait_frames(0, 0, 1, 2000));

    uint32_t word = 0;
    const AENC_CHN_ATTR_S ea{PT_G711U, kPoints, 30, &word};
    ASSERT_EQ(HI_MPI_AENC_CreateChn(4, &ea), HI_SUCCESS);
    const MPP_CHN_S ai{HI_ID_AI, 0, 0}, aenc{HI_ID_AENC, 0, 4};
    ASSERT_EQ(HI_MPI_SYS_Bind(&ai, &aenc), HI_SUCCESS);
    // Gives a wrongly replayed frame time to show up in the encoder's count before it is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(mpi_test::aenc_channel(4).frames, 0u) << "nothing replayed on bind";

    const auto sound = chirp(12 * kPoints, 8000);
    mpi_test::ai_feed(0, 0, sound);
    const ADEC_CHN_ATTR_S da{PT_G711U, 20, ADEC_MODE_PACK, &word};
    ASSERT_EQ(HI_MPI_ADEC_CreateChn(0, &da), HI_SUCCESS);
    std::vector<int16_t> decoded;
    // One packet is due per fed frame. An extra or missing frame would shift the decoded sound
    // against the original and spoil the score below.
    for (int k = 0; k < 12; ++k) {
        AUDIO_STREAM_S s{};
        ASSERT_EQ(HI_MPI_AENC_GetStream(4, &s, 2000), HI_SUCCESS) << k;
        ASSERT_EQ(HI_MPI_ADEC_SendStream(0, &s, HI_TRUE), HI_SUCCESS);
        HI_MPI_AENC_ReleaseStream(4, &s);
        AUDIO_FRAME_INFO_S info{};
        ASSERT_EQ(HI_MPI_ADEC_GetFrame(0, &info, HI_TRUE), HI_SUCCESS);
        const auto got = samples_of(*info.pstFrame);
        decoded.insert(decoded.end(), got.begin(), got.end());
        HI_MPI_ADEC_ReleaseFrame(0, &info);
    }
    EXPECT_GE(snr_db(sound, decoded), 30);
    ASSERT_EQ(HI_MPI_SYS_UnBind(&ai, &aenc), HI_SUCCESS);
}

TEST_F(Audio, DecoderBoundToAnOutputPlaysEverythingInOrder) {
    start_ao(1, aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_STEREO, kPoints, 2));
    mpi_test::ao_clock_speed(1, 8);
    uint32_t word = 0;
    const ADEC_CHN_ATTR_S da{PT_LPCM, 4, ADEC_MODE_PACK, &word};
    ASSERT_EQ(HI_MPI_ADEC_CreateChn(7, &da), HI_SUCCESS);
    // Module, device and channel: the decoder has device 0 and here channel 7, the output is
    // device 1, channel 0.
    const MPP_CHN_S adec{HI_ID_ADEC, 0, 7}, ao{HI_ID_AO, 1, 0};
    ASSERT_EQ(HI_MPI_SYS_Bind(&adec, &ao), HI_SUCCESS);

    // More packets than both queues hold: the decoder waits for the output.
    auto sound = chirp(20 * kPoints, 8000);
    for (int k = 0; k < 20; ++k) {
        AUDIO_STREAM_S s{reinterpret_cast<HI_U8*>(sound.data() + k * kPoints), 0, kPoints * 2, 0, 0};
        // Blocks while the decoder's queue is full. The queues hold 4 packets and 2 frames, so the
        // 20 sends advance at the pace of the output, and a frame dropped for lack of room would
        // show as a wrong length or order.
        ASSERT_EQ(HI_MPI_ADEC_SendStream(7, &s, HI_TRUE), HI_SUCCESS);
    }
    ASSERT_TRUE(mpi_test::ao_wait_played(1, 0, 20 * kPoints, 5000));
    const auto played = mpi_test::ao_take_played(1, 0);
    ASSERT_EQ(played.size(), 2 * sound.size()) << "mono decoded, played on both stereo channels";
    std::vector<int16_t> left;
    // The played sound is interleaved, so the even positions are the left channel.
    for (size_t i = 0; i < played.size(); i += 2) left.push_back(played[i]);
    EXPECT_EQ(left, sound);
    ASSERT_EQ(HI_MPI_SYS_UnBind(&adec, &ao), HI_SUCCESS);
}

TEST_F(Audio, InputBoundToAnOutputIsHeardThere) {
    const AIO_ATTR_S a = aio_attr(AUDIO_SAMPLE_RATE_48000, AUDIO_SOUND_MODE_STEREO, 480, 8);
    // The depth of 0 means there is no user queue, so the sound can reach the output through the
    // binding alone.
    start_ai(1, a, 0, 0);
    start_ao(0, a, 1);
    const MPP_CHN_S ai{HI_ID_AI, 1, 0}, ao{HI_ID_AO, 0, 1};
    ASSERT_EQ(HI_MPI_SYS_Bind(&ai, &ao), HI_SUCCESS);
    MPP_CHN_S src{};
    ASSERT_EQ(HI_MPI_SYS_GetBindbyDest(&ao, &src), HI_SUCCESS);
    EXPECT_EQ(src.enModId, HI_ID_AI);
    const auto sound = chirp(10 * 480, 48000, 2);
    mpi_test::ai_feed(1, 0, sound);
    // The wait counts points per channel, 4800 here, while the vector taken next holds 9600
    // values, left and right in turn.
    ASSERT_TRUE(mpi_test::ao_wait_played(0, 1, 10 * 480, 3000));
    EXPECT_EQ(mpi_test::ao_take_played(0, 1), sound);
    ASSERT_EQ(HI_MPI_SYS_UnBind(&ai, &ao), HI_SUCCESS);
}

TEST_F(Audio, BindingsJoinOnlySoundUnitsInTheirDirections) {
    struct Case {
        MPP_CHN_S src, dst;
        HI_S32 code;
    };
    // No channel is started in this test, so a bind checks modules, directions and number ranges
    // but not whether the ends exist. Input devices end at 1 and the input's channels at 15, codec
    // channels at 31; a codec with device 1 is refused. The first row leaves output 0/0 bound, and
    // no later row has it as its destination, so the refusals don't stem from a destination
    // already in use.
    const Case cases[] = {
        {{HI_ID_AI, 0, 0}, {HI_ID_AO, 0, 0}, HI_SUCCESS},
        {{HI_ID_ADEC, 0, 1}, {HI_ID_AENC, 0, 0}, HI_ERR_SYS_ILLEGAL_PARAM},
        {{HI_ID_AO, 0, 0}, {HI_ID_AENC, 0, 0}, HI_ERR_SYS_ILLEGAL_PARAM},
        {{HI_ID_VDEC, 0, 0}, {HI_ID_AO, 0, 1}, HI_ERR_SYS_ILLEGAL_PARAM},
        {{HI_ID_AI, 0, 0}, {HI_ID_VPSS, 0, 0}, HI_ERR_SYS_ILLEGAL_PARAM},
        {{HI_ID_AI, 2, 0}, {HI_ID_AO, 0, 2}, HI_ERR_SYS_ILLEGAL_PARAM},
        {{HI_ID_AI, 1, 16}, {HI_ID_AO, 0, 2}, HI_ERR_SYS_ILLEGAL_PARAM},
        {{HI_ID_AI, 1, 15}, {HI_ID_AO, 2, 3}, HI_ERR_SYS_ILLEGAL_PARAM},
        {{HI_ID_ADEC, 1, 0}, {HI_ID_AO, 2, 2}, HI_ERR_SYS_ILLEGAL_PARAM},
        {{HI_ID_ADEC, 0, 31}, {HI_ID_AO, 2, 2}, HI_SUCCESS},
        {{HI_ID_AI, 1, 15}, {HI_ID_AENC, 0, 31}, HI_SUCCESS},
        {{HI_ID_AI, 1, 15}, {HI_ID_AENC, 0, 32}, HI_ERR_SYS_ILLEGAL_PARAM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HI_MPI_SYS_Bind(&c.src, &c.dst), c.code)
            << c.src.enModId << "/" << c.src.s32DevId << "/" << c.src.s32ChnId << " -> " << c.dst.enModId << "/"
            << c.dst.s32DevId << "/" << c.dst.s32ChnId;
}

// ---- SYS exit ---------------------------------------------------------------

TEST_F(Audio, SysExitDestroysEverythingAndJoinsTheWorkers) {
    // Taken before the units start, so the difference later on is due to the threads they run.
    const int threads_before = thread_count_baseline();
    start_ai(0, aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO));
    start_ao(0, aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO));
    uint32_t word = 0;
    const AENC_CHN_ATTR_S ea{PT_G711A, kPoints, 30, &word};
    ASSERT_EQ(HI_MPI_AENC_CreateChn(0, &ea), HI_SUCCESS);
    const ADEC_CHN_ATTR_S da{PT_G711A, 20, ADEC_MODE_STREAM, &word};
    // Both ends of the channel range, so a clean-up that stopped short of the last channel would
    // be noticed.
    for (int chn : {0, 31}) ASSERT_EQ(HI_MPI_ADEC_CreateChn(chn, &da), HI_SUCCESS);
    const MPP_CHN_S ai{HI_ID_AI, 0, 0}, aenc{HI_ID_AENC, 0, 0}, adec{HI_ID_ADEC, 0, 0}, ao{HI_ID_AO, 0, 0};
    ASSERT_EQ(HI_MPI_SYS_Bind(&ai, &aenc), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Bind(&adec, &ao), HI_SUCCESS);
    mpi_test::ai_feed(0, 0, chirp(4 * kPoints, 8000));
    EXPECT_GT(thread_count(), threads_before);

    // Called with devices running, bindings in place and sound still waiting, so it has to stop
    // the workers in the middle of their work.
    ASSERT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    EXPECT_FALSE(mpi_test::ai_device(0).enabled);
    // Unlike a plain disable, the exit also forgets the device's attributes.
    EXPECT_FALSE(mpi_test::ai_device(0).attr_set);
    EXPECT_FALSE(mpi_test::ao_device(0).enabled);
    EXPECT_FALSE(mpi_test::aenc_channel(0).exists);
    EXPECT_FALSE(mpi_test::adec_channel(0).exists);
    EXPECT_FALSE(mpi_test::adec_channel(31).exists);
    EXPECT_TRUE(mpi_test::bindings().empty());
    // Read without a wait: the workers must have been joined by the time SYS_Exit returns.
    EXPECT_EQ(thread_count(), threads_before);
    EXPECT_EQ(HI_MPI_AI_Enable(0), HI_ERR_AI_NOT_READY);
}

}  // namespace
