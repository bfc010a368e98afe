// The AAC codec adapter: the attribute and configuration checks with their
// order and texts, the five profile tables at their limits, the configuration
// handed to the AAC library, the encode and decode operations with their
// edges, and the decoder's reset.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "aac_decoder.h"
#include "audio_aac_adp.h"
#include "mpi_test.h"
#include "mpi_test_aac.h"
#include "support/audio_signal.h"

namespace {

using ::testing::HasSubstr;

// Drives the adapter's open, check, encode, decode and reset functions and judges them by their
// return code, the text they print and the trace of library calls they cause. Small builders
// produce an attribute or configuration that is valid by default, and a test then spoils the
// fields it is about. Armed failures, traces and reported frame information live in mpi_test
// outside the test objects, so the base fixture resets them around each test. The encode tests
// open an AAC-LC instance on that base, while the decode fixture also encodes three real ADTS
// frames and keeps a cursor into them that moves on with successive decodes.
constexpr HI_S32 kIllegal = HI_ERR_AENC_AAC_ILLEGAL_PARAM;

// Takes the rate as a plain number so that a row can name one without its enumerator. The width is
// fixed at 16 bits here; a test that needs another overwrites the field afterwards.
AENC_ATTR_AAC_S attr(AAC_TYPE_E type, HI_S32 bps, HI_S32 rate, AUDIO_SOUND_MODE_E mode,
                     AAC_TRANS_TYPE_E trans = AAC_TRANS_TYPE_ADTS, HI_S16 band = 0) {
    AENC_ATTR_AAC_S a{};
    a.enAACType = type;
    a.enBitRate = bps;
    a.enSmpRate = static_cast<AUDIO_SAMPLE_RATE_E>(rate);
    a.enBitWidth = AUDIO_BIT_WIDTH_16;
    a.enSoundMode = mode;
    a.enTransType = trans;
    a.s16BandWidth = band;
    return a;
}

// Builds the library-side structure for calling the check directly, without an open. Band width
// and transport stay 0 from the empty braces, and both are accepted values, so a refusal comes
// from what the test itself passes or changes.
AACENC_CONFIG config(int type, int rate, int bps, int channels) {
    AACENC_CONFIG c{};
    c.quality = 1;
    c.coderFormat = type;
    c.bitsPerSample = 16;
    c.sampleRate = rate;
    c.bitRate = bps;
    c.nChannelsIn = c.nChannelsOut = static_cast<HI_S16>(channels);
    return c;
}

struct Printed {
    HI_S32 ret;
    std::string out;
};

// The return code is stored before the captured text is fetched, because the fetch also ends the
// capture. GoogleTest allows one stdout capture at a time, so calls to this helper must not be
// nested.
template <class F>
Printed printed(F&& call) {
    testing::internal::CaptureStdout();
    const HI_S32 ret = call();
    return {ret, testing::internal::GetCapturedStdout()};
}

class AacAdapter : public testing::Test {
protected:
    void SetUp() override { mpi_test::reset_platform(); }
    // Frame information set by aac_report_frame_info is cleared here, so a test that replaces the
    // library's numbers can't influence the decodes of the next one.
    void TearDown() override {
        mpi_test::aac_clear_frame_info();
        mpi_test::reset_platform();
    }
};

// ---- the encoder open -----------------------------------------------------

TEST_F(AacAdapter, OpenBuildsTheConfigurationFromTheAttribute) {
    mpi_test::trace_start();
    AENC_ATTR_AAC_S a = attr(AAC_TYPE_AACLC, 128000, 48000, AUDIO_SOUND_MODE_STEREO);
    HI_VOID* enc = nullptr;
    ASSERT_EQ(OpenAACEncoder(&a, &enc), HI_SUCCESS);
    const auto calls = mpi_test::trace_stop();
    // The defaults are fetched first and then overwritten from the attribute. The order also fixes
    // the index below: calls[1] is the open, with the configuration it received.
    ASSERT_EQ(mpi_test::call_names(calls), (std::vector<std::string>{"AACInitDefaultConfig", "AACEncoderOpen"}));
    // quality, coderFormat, bitsPerSample, sampleRate, bitRate, in, out, bandWidth, transtype
    EXPECT_EQ(calls[1].args, (std::vector<int64_t>{1, 0, 16, 48000, 128000, 2, 2, 0, 0}));
    EXPECT_EQ(CloseAACEncoder(enc), HI_SUCCESS);

    // EAACPLUS is stereo whatever the sound mode says; the transport and band
    // width pass through.
    mpi_test::trace_start();
    a = attr(AAC_TYPE_EAACPLUS, 48000, 32000, AUDIO_SOUND_MODE_STEREO, AAC_TRANS_TYPE_LOAS, 1000);
    EXPECT_NE(OpenAACEncoder(&a, &enc), HI_SUCCESS);  // the library encodes AAC-LC only
    // The refused open is still in the trace as the last call, so its arguments can be read
    // although no instance exists. Here 2 is the EAACPLUS format, the two channel counts are 2,
    // and the trailing 1000 and 1 are the band width and LOAS.
    EXPECT_EQ(mpi_test::trace_stop().back().args, (std::vector<int64_t>{1, 2, 16, 32000, 48000, 2, 2, 1000, 1}));
    // LATM is named because the default ADTS would be refused for AAC-LD by the adapter itself,
    // and the call would never reach the library.
    a = attr(AAC_TYPE_AACLD, 64000, 16000, AUDIO_SOUND_MODE_MONO, AAC_TRANS_TYPE_LATM_MCP1);
    mpi_test::trace_start();
    EXPECT_EQ(OpenAACEncoder(&a, &enc), AAC_ENC_ERR_PROFILE) << "the library's code passes unchanged";
    EXPECT_EQ(mpi_test::trace_stop().back().args, (std::vector<int64_t>{1, 3, 16, 16000, 64000, 1, 1, 0, 2}));
}

TEST_F(AacAdapter, OpenEdgeRows) {
    struct Row {
        const char* what;
        AENC_ATTR_AAC_S a;
        HI_S32 ret;
        const char* text;           // printed on failure
        // Separates two stages of the open. Width, sound mode and transport are checked before any
        // library call; rate, band width and bit rate are checked on the finished configuration,
        // after the defaults have been fetched.
        bool reaches_library;       // AACInitDefaultConfig was called
    };
    AENC_ATTR_AAC_S width8 = attr(AAC_TYPE_AACLC, 128000, 48000, AUDIO_SOUND_MODE_STEREO);
    width8.enBitWidth = AUDIO_BIT_WIDTH_8;
    AENC_ATTR_AAC_S mode2 = attr(AAC_TYPE_AACLC, 128000, 48000, AUDIO_SOUND_MODE_BUTT);
    // Two faults each: the earlier check speaks.
    AENC_ATTR_AAC_S width8_mode2 = mode2;
    width8_mode2.enBitWidth = AUDIO_BIT_WIDTH_8;
    // The second fault is the ADTS transport, which comes from the default argument of attr() and
    // which AAC-ELD does not accept.
    AENC_ATTR_AAC_S mode2_eld_adts = attr(AAC_TYPE_AACELD, 256000, 48000, AUDIO_SOUND_MODE_BUTT);
    // Limits are tested from both sides: 999 and 1000, 24000 and 24001 for the band, 47999 and
    // 320001 for the bit rate. The upper band limit is half the sample rate, so 24000 belongs to
    // 48000 Hz, and a row with another rate would need another number.
    const Row rows[] = {
        {"LC stereo 48000 at 128000", attr(AAC_TYPE_AACLC, 128000, 48000, AUDIO_SOUND_MODE_STEREO), 0, "", true},
        {"8-bit width", width8, kIllegal, "[Info]:invalid bitwidth for AAC encoder", false},
        {"sound mode 2", mode2, kIllegal, "[Info]:invalid sound mode for AAC encoder", false},
        {"width before sound mode", width8_mode2, kIllegal, "[Info]:invalid bitwidth for AAC encoder", false},
        {"sound mode before transport", mode2_eld_adts, kIllegal, "[Info]:invalid sound mode for AAC encoder", false},
        {"EAACPLUS mono", attr(AAC_TYPE_EAACPLUS, 48000, 48000, AUDIO_SOUND_MODE_MONO), kIllegal,
         "[Info]:invalid sound mode for AAC encoder", false},
        {"AAC-ELD over ADTS", attr(AAC_TYPE_AACELD, 256000, 48000, AUDIO_SOUND_MODE_STEREO), kIllegal,
         "[Info]:AACLD or AACELD not support AAC_TRANS_TYPE_ADTS", false},
        {"AAC-LD over ADTS", attr(AAC_TYPE_AACLD, 256000, 48000, AUDIO_SOUND_MODE_STEREO), kIllegal,
         "[Info]:AACLD or AACELD not support AAC_TRANS_TYPE_ADTS", false},
        {"AAC-ELD over LOAS goes on", attr(AAC_TYPE_AACELD, 256000, 48000, AUDIO_SOUND_MODE_STEREO, AAC_TRANS_TYPE_LOAS),
         AAC_ENC_ERR_PROFILE, "", true},
        {"AAC-ELD over LATM goes on",
         attr(AAC_TYPE_AACELD, 256000, 48000, AUDIO_SOUND_MODE_STEREO, AAC_TRANS_TYPE_LATM_MCP1), AAC_ENC_ERR_PROFILE,
         "", true},
        {"EAAC at 8000", attr(AAC_TYPE_EAAC, 32000, 8000, AUDIO_SOUND_MODE_MONO), kIllegal,
         "[Info]:EAAC invalid samplerate(8000)", true},
        {"band 999", attr(AAC_TYPE_AACLC, 128000, 48000, AUDIO_SOUND_MODE_STEREO, AAC_TRANS_TYPE_ADTS, 999), kIllegal,
         "[Info]:AAC bandWidth(999) should be 0, or 1000 ~ 24000", true},
        {"band 24001", attr(AAC_TYPE_AACLC, 128000, 48000, AUDIO_SOUND_MODE_STEREO, AAC_TRANS_TYPE_ADTS, 24001),
         kIllegal, "[Info]:AAC bandWidth(24001) should be 0, or 1000 ~ 24000", true},
        {"band 1000", attr(AAC_TYPE_AACLC, 128000, 48000, AUDIO_SOUND_MODE_STEREO, AAC_TRANS_TYPE_ADTS, 1000), 0, "",
         true},
        {"band 24000", attr(AAC_TYPE_AACLC, 128000, 48000, AUDIO_SOUND_MODE_STEREO, AAC_TRANS_TYPE_ADTS, 24000), 0, "",
         true},
        {"LC stereo 48000 at 47999", attr(AAC_TYPE_AACLC, 47999, 48000, AUDIO_SOUND_MODE_STEREO), kIllegal,
         "[Info]:AACLC 48000 Hz bitRate(47999) should be 48000 ~ 320000, recommed 128000", true},
        {"LC stereo 48000 at 320001", attr(AAC_TYPE_AACLC, 320001, 48000, AUDIO_SOUND_MODE_STEREO), kIllegal,
         "[Info]:AACLC 48000 Hz bitRate(320001) should be 48000 ~ 320000, recommed 128000", true},
    };
    for (const Row& r : rows) {
        AENC_ATTR_AAC_S a = r.a;
        // The handle starts as a recognisable non-null address. On failure it must still hold that
        // address, which shows that the adapter did not write to it at all; starting from null
        // could not tell an untouched handle from a cleared one.
        HI_VOID* enc = reinterpret_cast<HI_VOID*>(&a);
        mpi_test::trace_start();
        const Printed p = printed([&] { return OpenAACEncoder(&a, &enc); });
        const auto names = mpi_test::call_names(mpi_test::trace_stop());
        EXPECT_EQ(p.ret, r.ret) << r.what;
        // The trace must be tested for emptiness first, since the rows refused early leave no call
        // to index.
        EXPECT_EQ(!names.empty() && names[0] == "AACInitDefaultConfig", r.reaches_library) << r.what;
        // The text is compared on failure only. The AAC-ELD rows that go on to the library carry
        // an empty text, which matches any output, so for them the return code and the untouched
        // handle are what counts.
        if (r.ret == HI_SUCCESS) {
            EXPECT_NE(enc, reinterpret_cast<HI_VOID*>(&a)) << r.what;
            CloseAACEncoder(enc);
        } else {
            EXPECT_EQ(enc, reinterpret_cast<HI_VOID*>(&a)) << r.what << ": an instance handed back on failure";
            EXPECT_THAT(p.out, HasSubstr(r.text)) << r.what;
        }
    }
}

TEST_F(AacAdapter, OpenPassesLibraryFailuresOnAndTurnsAFailedConfigCheckIntoIllegalParam) {
    AENC_ATTR_AAC_S a = attr(AAC_TYPE_AACLC, 128000, 48000, AUDIO_SOUND_MODE_STEREO);
    HI_VOID* enc = nullptr;
    // The armed failure is used up by one call: the next open below gets past AACInitDefaultConfig
    // and fails in AACEncoderOpen instead. The text shows the code as unsigned hexadecimal, and
    // -77 is 0xffffffb3 in 32 bits.
    mpi_test::fail_call("AACInitDefaultConfig", 1, -77);
    Printed p = printed([&] { return OpenAACEncoder(&a, &enc); });
    EXPECT_EQ(p.ret, -77);
    EXPECT_THAT(p.out, HasSubstr("s32Ret:0xffffffb3.#########"));
    mpi_test::fail_call("AACEncoderOpen", 1, -78);
    EXPECT_EQ(OpenAACEncoder(&a, &enc), -78);
    EXPECT_EQ(enc, nullptr);
    // 64000 Hz is missing from the AAC-LC table, so this open fails in the adapter's own
    // configuration check and not in the library.
    a.enSmpRate = AUDIO_SAMPLE_RATE_64000;
    p = printed([&] { return OpenAACEncoder(&a, &enc); });
    EXPECT_EQ(p.ret, kIllegal);
    EXPECT_THAT(p.out, HasSubstr("#########"));
    // A null argument to the open gives the general HI_FAILURE, unlike the configuration check,
    // which has its own null pointer code.
    EXPECT_EQ(OpenAACEncoder(nullptr, &enc), HI_FAILURE);
    EXPECT_EQ(OpenAACEncoder(&a, nullptr), HI_FAILURE);
}

// ---- the configuration check ----------------------------------------------

TEST_F(AacAdapter, ConfigCheckOrder) {
    struct Row {
        const char* what;
        // A plain function pointer is enough because the lambdas in the rows capture nothing.
        void (*faults)(AACENC_CONFIG&);
        HI_S32 ret;
        const char* text;
    };
    // Each row but the last carries two faults from neighbouring checks, and the text shows which
    // one spoke. Chained together, the rows fix the whole order: format, quality, width,
    // transport, band, profile. Moving one check in the adapter breaks at least one row.
    const Row rows[] = {
        {"format before quality", [](AACENC_CONFIG& c) { c.coderFormat = 5; c.quality = 4; }, kIllegal,
         "aacenc coderFormat(5) invalid"},
        {"quality before width", [](AACENC_CONFIG& c) { c.quality = -1; c.bitsPerSample = 8; }, kIllegal,
         "aacenc quality(-1) invalid"},
        {"width before transport", [](AACENC_CONFIG& c) { c.bitsPerSample = 24; c.transtype = 3; }, kIllegal,
         "aacenc bitsPerSample(24) should be 16"},
        {"transport before band", [](AACENC_CONFIG& c) { c.transtype = -1; c.bandWidth = 5; }, kIllegal,
         "invalid transtype(-1), not in [0, 2]"},
        {"band before profile", [](AACENC_CONFIG& c) { c.bandWidth = 999; c.sampleRate = 12000; }, kIllegal,
         "AAC bandWidth(999) should be 0, or 1000 ~ 6000"},
        {"profile last", [](AACENC_CONFIG& c) { c.sampleRate = 12000; }, kIllegal, "AACLC invalid samplerate(12000)"},
    };
    for (const Row& r : rows) {
        // The starting point is a valid AAC-LC configuration, so the faults set by the row are the
        // only ones. Lowering the rate to 12000 also lowers the band limit to 6000, which the text
        // of the band row shows.
        AACENC_CONFIG c = config(0, 48000, 128000, 2);
        r.faults(c);
        const Printed p = printed([&] { return AencAACCheckConfig(&c); });
        EXPECT_EQ(p.ret, r.ret) << r.what;
        EXPECT_THAT(p.out, HasSubstr(std::string("[Info]:") + r.text + "\n")) << r.what;
        // Exactly one line break means that the check stopped at its first fault; if it went on,
        // the second fault would print a line of its own.
        EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 1) << r.what;
    }
    const Printed p = printed([] { return AencAACCheckConfig(nullptr); });
    EXPECT_EQ(p.ret, HI_ERR_AENC_AAC_NULL_PTR);
    EXPECT_THAT(p.out, HasSubstr("[Info]:pconfig is null"));
}

TEST_F(AacAdapter, ChannelRules) {
    struct Row {
        int type, in, out;
        const char* text;
    };
    // The first number is the coder format, from 0 for AACLC to 4 for AACELD. The wording differs
    // between the profiles and is matched letter by letter, so a change to a message in the
    // adapter has to be repeated here.
    const Row rows[] = {
        {0, 1, 2, "AACLC nChannelsOut(2) in not equal to nChannelsIn(1)"},
        {1, 2, 1, "EAAC nChannelsOut(1) is not equal to nChannelsIn(2)"},
        {2, 1, 1, "EAACPLUS nChannelsOut(1) and nChannelsIn(1) should be 2"},
        {3, 2, 1, "AACLD nChannelsOut(1) in not equal to nChannelsIn(2)"},
        {4, 1, 2, "AACELD nChannelsOut(2) in not equal to nChannelsIn(1)"},
    };
    for (const Row& r : rows) {
        // 48000 bit/s lies below the 48000 Hz minimum of AACLD (64000) and of AACELD (96000 mono,
        // 192000 stereo). Those rows still expect the channel text, so the channel rule has to
        // come before the bit-rate rule.
        AACENC_CONFIG c = config(r.type, 48000, 48000, r.in);
        c.nChannelsOut = static_cast<HI_S16>(r.out);
        const Printed p = printed([&] { return AencAACCheckConfig(&c); });
        EXPECT_EQ(p.ret, kIllegal) << r.text;
        EXPECT_THAT(p.out, HasSubstr(std::string("[Info]:") + r.text)) << r.text;
    }
}

// Bit-rate limits per profile, rate and channel count: min, max, recommended.
struct Limits {
    int type;
    const char* name;
    int rate;
    int channels;
    int min, max, rec;
};

std::vector<Limits> profile_tables() {
    std::vector<Limits> t;
    // rate, min mono, min stereo, max mono, max stereo, rec mono, rec stereo
    auto add = [&](int type, const char* name, std::initializer_list<std::array<int, 7>> rows) {
        // One row becomes two entries: odd positions are mono, even ones stereo. The first AACLC
        // row gives 8000 Hz mono with 16000 to 48000, recommended 24000, and 8000 Hz stereo with
        // 16000 to 96000, recommended 32000.
        for (const auto& r : rows) {
            t.push_back({type, name, r[0], 1, r[1], r[3], r[5]});
            t.push_back({type, name, r[0], 2, r[2], r[4], r[6]});
        }
    };
    add(0, "AACLC", {{8000, 16000, 16000, 48000, 96000, 24000, 32000},
                     {16000, 24000, 24000, 96000, 192000, 48000, 48000},
                     {22050, 32000, 32000, 132000, 265000, 64000, 48000},
                     {24000, 32000, 32000, 144000, 288000, 48000, 48000},
                     {32000, 32000, 32000, 192000, 320000, 48000, 128000},
                     {44100, 48000, 48000, 265000, 320000, 64000, 128000},
                     {48000, 48000, 48000, 288000, 320000, 64000, 128000}});
    add(1, "EAAC", {{16000, 24000, 24000, 48000, 96000, 32000, 32000}});
    // These five rates share the same EAAC limits; 16000 Hz has lower ones and stands alone above.
    for (int rate : {22050, 24000, 32000, 44100, 48000}) add(1, "EAAC", {{rate, 32000, 32000, 64000, 128000, 48000, 64000}});
    for (auto [rate, max, rec] : {std::array<int, 3>{16000, 48000, 32000}, {22050, 64000, 32000}, {24000, 64000, 32000},
                                  {32000, 64000, 32000}, {44100, 64000, 48000}, {48000, 64000, 48000}}) {
        // Bypasses add() because this profile has no mono entry: the check demands two channels.
        // The minimum is 16000 at every rate.
        t.push_back({2, "EAACPLUS", rate, 2, 16000, max, rec});
    }
    add(3, "AACLD", {{8000, 16000, 16000, 96000, 192000, 24000, 48000},
                     {16000, 24000, 32000, 192000, 320000, 48000, 96000},
                     {22050, 32000, 48000, 256000, 320000, 48000, 96000},
                     {24000, 32000, 48000, 256000, 320000, 64000, 128000},
                     {32000, 48000, 64000, 320000, 320000, 64000, 128000},
                     {44100, 64000, 44000, 320000, 320000, 128000, 256000},
                     {48000, 64000, 64000, 320000, 320000, 128000, 256000}});
    add(4, "AACELD", {{8000, 32000, 64000, 96000, 192000, 32000, 64000},
                      {16000, 16000, 32000, 256000, 320000, 48000, 96000},
                      {22050, 24000, 32000, 256000, 320000, 48000, 96000},
                      {24000, 24000, 32000, 256000, 320000, 64000, 128000},
                      {32000, 32000, 64000, 320000, 320000, 64000, 128000},
                      {44100, 96000, 192000, 320000, 320000, 128000, 256000},
                      {48000, 96000, 192000, 320000, 320000, 128000, 256000}});
    return t;
}

TEST_F(AacAdapter, ProfileTablesAtTheirLimits) {
    for (const Limits& l : profile_tables()) {
        const std::string where = std::string(l.name) + " " + std::to_string(l.rate) + " Hz, " +
                                  std::to_string(l.channels) + " ch";
        // Both limits are inclusive. For AACLC at 8000 Hz mono this tries 15999, 16000, 48000 and
        // 48001, and the middle two must pass.
        for (int bps : {l.min - 1, l.min, l.max, l.max + 1}) {
            AACENC_CONFIG c = config(l.type, l.rate, bps, l.channels);
            const Printed p = printed([&] { return AencAACCheckConfig(&c); });
            const bool inside = bps >= l.min && bps <= l.max;
            EXPECT_EQ(p.ret, inside ? HI_SUCCESS : kIllegal) << where << " at " << bps;
            if (!inside) {
                char text[160];
                snprintf(text, sizeof text, "[Info]:%s %d Hz bitRate(%d) should be %d ~ %d, recommed %d\n", l.name,
                         l.rate, bps, l.min, l.max, l.rec);
                EXPECT_THAT(p.out, HasSubstr(text)) << where;
            } else {
                // An accepted configuration prints nothing, so a stray message on the good path
                // fails here too.
                EXPECT_EQ(p.out, "") << where;
            }
        }
    }
}

TEST_F(AacAdapter, RatesOutsideEveryTableAreRefused) {
    const char* names[] = {"AACLC", "EAAC", "EAACPLUS", "AACLD", "AACELD"};
    for (int type = 0; type < 5; ++type) {
        for (int rate : {11025, 12000, 64000, 96000}) {
            // Two channels satisfy the channel rule of all five profiles, EAACPLUS included, so
            // the refusal can only be about the rate.
            AACENC_CONFIG c = config(type, rate, 48000, 2);
            const Printed p = printed([&] { return AencAACCheckConfig(&c); });
            EXPECT_EQ(p.ret, kIllegal) << names[type] << " " << rate;
            EXPECT_THAT(p.out, HasSubstr(std::string(names[type]) + " invalid samplerate(" + std::to_string(rate) + ")"));
        }
    }
    // Rates missing from one table only.
    for (int type : {1, 2}) {
        // 8000 Hz stands in the AACLC, AACLD and AACELD tables but in neither of these two.
        AACENC_CONFIG c = config(type, 8000, 32000, 2);
        EXPECT_EQ(AencAACCheckConfig(&c), kIllegal) << type;
    }
}

// ---- encode ----------------------------------------------------------------

struct Frame {
    std::vector<int16_t> left, right;
    AUDIO_FRAME_S f{};
    // The sample count sizes the buffers and the byte count is what the frame claims, so a test
    // can announce a short frame over full buffers. The frame points into this object's own
    // vectors: it must not outlive them, and a copied Frame would still point at the buffers of
    // the original.
    Frame(size_t samples, AUDIO_SOUND_MODE_E mode, size_t bytes) : left(samples, 100), right(samples, -100) {
        f.enBitwidth = AUDIO_BIT_WIDTH_16;
        f.enSoundmode = mode;
        f.u64VirAddr[0] = reinterpret_cast<HI_U8*>(left.data());
        f.u64VirAddr[1] = reinterpret_cast<HI_U8*>(right.data());
        // The length covers one channel, not both: 1024 samples of 16 bits are 2048 bytes, for
        // stereo as well.
        f.u32Len = static_cast<HI_U32>(bytes);
    }
};

class AacEncode : public AacAdapter {
protected:
    HI_VOID* open(AUDIO_SOUND_MODE_E mode) {
        AENC_ATTR_AAC_S a = attr(AAC_TYPE_AACLC, 128000, 48000, mode);
        HI_VOID* enc = nullptr;
        // EXPECT is used because ASSERT needs a function returning void. A failed open therefore
        // comes back as null, and the caller has to stop on it.
        EXPECT_EQ(OpenAACEncoder(&a, &enc), HI_SUCCESS);
        return enc;
    }
};

TEST_F(AacEncode, TakesExactlyOneFrameOfItsType) {
    HI_VOID* enc = open(AUDIO_SOUND_MODE_STEREO);
    ASSERT_NE(enc, nullptr);
    std::vector<HI_U8> out(AAC_ENC_MAX_FRAME_LEN);
    HI_U32 len = AAC_ENC_MAX_FRAME_LEN;
    Frame whole(1024, AUDIO_SOUND_MODE_STEREO, 2048);
    EXPECT_EQ(EncodeAACFrm(enc, &whole.f, out.data(), &len), HI_SUCCESS);
    // An ADTS header without a checksum is 7 bytes long, so a longer result means that coded data
    // follows it.
    EXPECT_GT(len, 7u);
    EXPECT_LE(len, static_cast<HI_U32>(AAC_ENC_MAX_FRAME_LEN));

    // 2046 bytes make 1023 samples, one short of an AAC-LC frame. The buffers still hold 1024, so
    // the refusal rests on the announced length alone.
    Frame short_frame(1024, AUDIO_SOUND_MODE_STEREO, 2046);
    Printed p = printed([&] { return EncodeAACFrm(enc, &short_frame.f, out.data(), &len); });
    EXPECT_EQ(p.ret, kIllegal);
    EXPECT_THAT(p.out, HasSubstr("[Info]:invalid u32PtNums1023 for AACType:0"));

    // The length is right here and only the mode is wrong: a stereo encoder needs a second buffer,
    // which a mono frame does not promise. The opposite pairing is accepted further down.
    Frame mono(1024, AUDIO_SOUND_MODE_MONO, 2048);
    p = printed([&] { return EncodeAACFrm(enc, &mono.f, out.data(), &len); });
    EXPECT_EQ(p.ret, kIllegal);
    EXPECT_THAT(p.out, HasSubstr("[Info]:AAC encode receive a frame which not match its Soundmode"));

    mpi_test::fail_call("AACEncoderFrame", 1, -9);
    p = printed([&] { return EncodeAACFrm(enc, &whole.f, out.data(), &len); });
    EXPECT_EQ(p.ret, -9);
    EXPECT_THAT(p.out, HasSubstr("[Info]:AAC encode failed"));
    EXPECT_EQ(EncodeAACFrm(nullptr, &whole.f, out.data(), &len), HI_FAILURE);
    EXPECT_EQ(CloseAACEncoder(enc), HI_SUCCESS);
    EXPECT_EQ(CloseAACEncoder(nullptr), HI_FAILURE);

    // A mono encoder takes a stereo frame and codes its first buffer.
    enc = open(AUDIO_SOUND_MODE_MONO);
    Frame stereo(1024, AUDIO_SOUND_MODE_STEREO, 2048);
    EXPECT_EQ(EncodeAACFrm(enc, &stereo.f, out.data(), &len), HI_SUCCESS);
    CloseAACEncoder(enc);
}

// The samples are read as 16-bit values: an 8-bit frame of 1024 bytes would
// count 1024 samples and be read over 2048 bytes.
TEST_F(AacEncode, RefusesFramesOfAnotherSampleWidth) {
    // A mono encoder matches the mono frame below, so the sample width is the only thing left to
    // refuse.
    HI_VOID* enc = open(AUDIO_SOUND_MODE_MONO);
    ASSERT_NE(enc, nullptr);
    std::vector<HI_U8> samples(1024, 0x40);
    AUDIO_FRAME_S f{};
    f.enBitwidth = AUDIO_BIT_WIDTH_8;
    f.enSoundmode = AUDIO_SOUND_MODE_MONO;
    f.u64VirAddr[0] = samples.data();
    f.u32Len = 1024;
    std::vector<HI_U8> out(AAC_ENC_MAX_FRAME_LEN);
    HI_U32 len = AAC_ENC_MAX_FRAME_LEN;
    // Tracing starts after the open; otherwise the calls made by the open would be in the list
    // that must be empty.
    mpi_test::trace_start();
    const Printed p = printed([&] { return EncodeAACFrm(enc, &f, out.data(), &len); });
    EXPECT_EQ(p.ret, kIllegal);
    // The message prints the enumerator's number and not the width in bits, so 8-bit shows as 0.
    EXPECT_THAT(p.out, HasSubstr("bitwidth 0"));
    EXPECT_TRUE(mpi_test::trace_stop().empty()) << "nothing reached the library";
    CloseAACEncoder(enc);
}

// ---- decode ----------------------------------------------------------------

// A few ADTS frames of a stereo chirp, straight from the library.
std::vector<HI_U8> adts_stream(int frames) {
    AACENC_CONFIG c{};
    AACInitDefaultConfig(&c);
    AAC_ENCODER_S* enc = nullptr;
    EXPECT_EQ(AACEncoderOpen(&enc, &c), AAC_ENC_OK);
    // The length is given per channel and the two channels come interleaved, so one frame of 1024
    // samples takes 2048 values. Frame 1, for example, is the range from 2048 to 4096.
    const auto pcm = audio_test::chirp(static_cast<size_t>(frames) * 1024, 48000, 2);
    std::vector<HI_U8> stream;
    std::vector<HI_U8> out(AAC_ENC_MAX_FRAME_BYTES);
    for (int i = 0; i < frames; ++i) {
        HI_S32 len = 0;
        std::vector<HI_S16> frame(pcm.begin() + i * 2048, pcm.begin() + (i + 1) * 2048);
        EXPECT_EQ(AACEncoderFrame(enc, frame.data(), out.data(), &len), AAC_ENC_OK);
        // Coded frames vary in length, so just the bytes written for this frame are appended, not
        // the whole buffer.
        stream.insert(stream.end(), out.begin(), out.begin() + len);
    }
    AACEncoderClose(enc);
    return stream;
}

class AacDecode : public AacAdapter {
protected:
    void SetUp() override {
        // The platform is reset before anything is opened, so the decoder is not created under
        // settings left by an earlier test.
        AacAdapter::SetUp();
        ADEC_ATTR_AAC_S a{AAC_TRANS_TYPE_ADTS};
        ASSERT_EQ(OpenAACDecoder(&a, &dec_), HI_SUCCESS);
        stream_ = adts_stream(3);
        cursor_ = stream_.data();
        left_ = static_cast<HI_S32>(stream_.size());
    }
    void TearDown() override {
        // The handle is still null when the open in SetUp failed, since TearDown runs even then.
        // The close has to come before the base class resets the platform.
        if (dec_) {
            EXPECT_EQ(CloseAACDecoder(dec_), HI_SUCCESS);
        }
        AacAdapter::TearDown();
    }
    // *pu32OutLen is only written: it holds no room on entry.
    HI_S32 decode(HI_U32 len_on_entry = 0) {
        len_ = len_on_entry;
        // 99 is a marker: a test that later finds 1 or 2 knows that the adapter wrote the count.
        // The cursor and the remaining length are left alone, so consecutive calls take
        // consecutive frames.
        chns_ = 99;
        return DecodeAACFrm(dec_, &cursor_, &left_, out_.data(), &len_, &chns_);
    }
    static AACFrameInfo info(HI_S32 chans, HI_S32 samples) {
        AACFrameInfo i{};
        i.nChans = chans;
        i.outputSamps = samples;
        i.sampRateOut = 48000;
        return i;
    }

    HI_VOID* dec_ = nullptr;
    std::vector<HI_U8> stream_;
    HI_U8* cursor_ = nullptr;
    HI_S32 left_ = 0;
    // Twice the 4096 samples that the longest frame fills. The pattern makes a write beyond that
    // room, or a write by a refused decode, visible.
    std::vector<HI_U16> out_ = std::vector<HI_U16>(8192, 0x5A5A);
    HI_U32 len_ = 0, chns_ = 0;
};

TEST_F(AacDecode, AFrameGivesOneChannelsBytesAndTheChannelCount) {
    // The library's samples, interleaved, against the adapter's blocks.
    std::vector<HI_U8> copy = stream_;
    HAACDecoder direct = AACInitDecoder(AACDEC_ADTS);
    HI_U8* c = copy.data();
    HI_S32 l = static_cast<HI_S32>(copy.size());
    std::vector<HI_S16> interleaved(AAC_DEC_MAX_OUTPUT_SAMPLES);
    // Each frame overwrites the one before, so the buffer ends up holding the third. The adapter's
    // loop below also decodes three frames into one buffer, which makes the two comparable.
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(AACDecodeFrame(direct, &c, &l, interleaved.data()), AAC_DEC_OK);
    AACFreeDecoder(direct);
    ASSERT_NE(interleaved[2000], 0) << "the third frame carries sound";

    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(decode(), HI_SUCCESS);
        // Bytes of one channel: 1024 samples of 2 bytes. The total for both channels is this
        // length times the channel count.
        EXPECT_EQ(len_, 2048u);
        EXPECT_EQ(chns_, 2u);
    }
    for (int i = 0; i < 1024; ++i) {
        // The library interleaves the channels while the adapter puts them in blocks, left first.
        // For i = 5, out_[5] is compared with interleaved[10] and out_[1029] with interleaved[11].
        ASSERT_EQ(static_cast<HI_S16>(out_[i]), interleaved[2 * i]) << i;
        ASSERT_EQ(static_cast<HI_S16>(out_[1024 + i]), interleaved[2 * i + 1]) << i;
    }
    AAC_FRAME_INFO_S fi{};
    ASSERT_EQ(GetAACFrmInfo(dec_, &fi), HI_SUCCESS);
    EXPECT_EQ(fi.s32Samplerate, 48000);
    EXPECT_EQ(fi.s32Profile, 1);
    EXPECT_GT(fi.s32BitRate, 0);
    EXPECT_EQ(GetAACFrmInfo(dec_, nullptr), HI_FAILURE);
}

TEST_F(AacDecode, FrameLengthsFromTheFrameInformation) {
    struct Row {
        HI_S32 chans, samples, ret;
        HI_U32 len, chns;
    };
    // The length is the total samples divided by the channels, times 2 bytes: 4096 / 2 = 2048
    // samples, or 4096 bytes. Results of 512, 1024 and 2048 samples per channel are accepted,
    // while 1920 / 2 = 960 and 1000 are refused.
    const Row rows[] = {
        {2, 2048, HI_SUCCESS, 2048, 2},
        {2, 1920, HI_ERR_ADEC_AAC_DECODER_ERR, 0, 0},
        {0, 1024, HI_SUCCESS, 2048, 1},  // a count of 0 counts as 1
        {1, 512, HI_SUCCESS, 1024, 1},
        {2, 4096, HI_SUCCESS, 4096, 2},
        {1, 1000, HI_ERR_ADEC_AAC_DECODER_ERR, 0, 0},
    };
    for (const Row& r : rows) {
        mpi_test::aac_report_frame_info(info(r.chans, r.samples));
        // Every row starts again at the first frame; six decodes in a row would run past the three
        // frames of the stream.
        cursor_ = stream_.data();
        left_ = static_cast<HI_S32>(stream_.size());
        const Printed p = printed([&] { return decode(); });
        EXPECT_EQ(p.ret, r.ret) << r.chans << "x" << r.samples;
        if (r.ret == HI_SUCCESS) {
            EXPECT_EQ(len_, r.len) << r.chans << "x" << r.samples;
            EXPECT_EQ(chns_, r.chns) << r.chans << "x" << r.samples;
        } else {
            EXPECT_THAT(p.out, HasSubstr("aac decoder failed!\n"));
        }
    }
}

TEST_F(AacDecode, NoSyncLeavesTheLengthAndSetsOneChannel) {
    // An ADTS header starts with twelve set bits, which a run of 0x11 never contains, so the
    // search for a header finds nothing.
    std::vector<HI_U8> noise(64, 0x11);
    cursor_ = noise.data();
    left_ = 64;
    len_ = 1234;
    chns_ = 99;
    const Printed p = printed([&] { return DecodeAACFrm(dec_, &cursor_, &left_, out_.data(), &len_, &chns_); });
    EXPECT_EQ(p.ret, HI_ERR_ADEC_AAC_BUF_LACK);
    EXPECT_THAT(p.out, HasSubstr("[Info]:AAC decoder can't find sync header"));
    // On this path the length keeps its old value while the channel count is still set to 1. A
    // caller must therefore look at the return code before using the length.
    EXPECT_EQ(len_, 1234u);
    EXPECT_EQ(chns_, 1u);
}

TEST_F(AacDecode, RefusesMoreThanTwoChannels) {
    // 6144 / 6 is 1024 samples per channel, an accepted length, so the refusal can only come from
    // the channel count.
    mpi_test::aac_report_frame_info(info(6, 6144));
    EXPECT_EQ(decode(), HI_ERR_ADEC_AAC_DECODER_ERR);
    EXPECT_EQ(chns_, 1u);
    for (HI_U16 s : out_) ASSERT_EQ(s, 0x5A5A);
}

TEST_F(AacDecode, DecodesIntoTheFixedRoomWhateverTheLengthHoldsOnEntry) {
    // Read as a capacity, 0 and 1 would be too small for a frame and the last value would be no
    // limit at all. The same result for all three shows that the value on entry plays no part.
    for (HI_U32 entry : {0u, 1u, 0xFFFFFFFFu}) {
        cursor_ = stream_.data();
        left_ = static_cast<HI_S32>(stream_.size());
        EXPECT_EQ(decode(entry), HI_SUCCESS) << entry;
        EXPECT_EQ(len_, 2048u) << entry;
    }
    // The longest frame, two channels of 2048 samples, fills the room exactly.
    mpi_test::aac_report_frame_info(info(2, 4096));
    cursor_ = stream_.data();
    left_ = static_cast<HI_S32>(stream_.size());
    // The decodes above have already written to the buffer, so the pattern is renewed before the
    // untouched part is checked.
    std::fill(out_.begin(), out_.end(), 0x5A5A);
    EXPECT_EQ(decode(), HI_SUCCESS);
    // This 4096 counts the bytes of one channel, while the 4096 in the next line counts the
    // samples of both. The two numbers agree by coincidence: 2048 * 2 in either case.
    EXPECT_EQ(len_, 4096u);
    for (size_t i = 4096; i < out_.size(); ++i) ASSERT_EQ(out_[i], 0x5A5A) << i;
}

TEST_F(AacDecode, LibraryFailuresPassUnchanged) {
    mpi_test::fail_call("AACDecodeFrame", 1, -44);
    const Printed p = printed([&] { return decode(); });
    EXPECT_EQ(p.ret, -44);
    EXPECT_THAT(p.out, HasSubstr("aac decoder failed!, s32Ret:0xffffffd4"));
    HI_VOID* none = nullptr;
    ADEC_ATTR_AAC_S a{AAC_TRANS_TYPE_ADTS};
    // AACInitDecoder hands back a decoder and not a code, so the adapter answers with its own
    // error. A failed AACDecodeFrame, by contrast, has its code passed on: -44 above, printed as
    // 0xffffffd4.
    mpi_test::fail_call("AACInitDecoder", 1, -1);
    const Printed open = printed([&] { return OpenAACDecoder(&a, &none); });
    EXPECT_EQ(open.ret, HI_ERR_ADEC_AAC_DECODER_ERR);
    EXPECT_THAT(open.out, HasSubstr("[Info]:AACInitDecoder failed"));
    EXPECT_EQ(none, nullptr);
    a.enTransType = AAC_TRANS_TYPE_LATM_MCP1;
    EXPECT_EQ(OpenAACDecoder(&a, &none), HI_ERR_ADEC_AAC_DECODER_ERR) << "bare LATM is refused";
    EXPECT_EQ(DecodeAACFrm(nullptr, &cursor_, &left_, out_.data(), &len_, &chns_), HI_FAILURE);
    EXPECT_EQ(CloseAACDecoder(nullptr), HI_FAILURE);
    EXPECT_EQ(ResetAACDecoder(nullptr), HI_FAILURE);
}

TEST_F(AacDecode, ResetOpensTheNewDecoderBeforeFreeingTheOld) {
    mpi_test::trace_start();
    EXPECT_EQ(ResetAACDecoder(dec_), HI_SUCCESS);
    // The order matters to the next test: freeing first would leave the channel without a decoder
    // whenever the new one could not be created.
    EXPECT_EQ(mpi_test::call_names(mpi_test::trace_stop()),
              (std::vector<std::string>{"AACInitDecoder", "AACFreeDecoder"}));
    EXPECT_EQ(decode(), HI_SUCCESS);
}

TEST_F(AacDecode, AFailedResetAnswersAnErrorAndTheChannelDecodesOn) {
    // One frame is decoded first, so the decoder is in use with the stream partly consumed when
    // the reset fails. The decode after the reset then takes the second frame.
    ASSERT_EQ(decode(), HI_SUCCESS);
    mpi_test::fail_call("AACInitDecoder", 1, -1);
    mpi_test::trace_start();
    const Printed p = printed([&] { return ResetAACDecoder(dec_); });
    EXPECT_EQ(p.ret, HI_ERR_ADEC_AAC_DECODER_ERR);
    EXPECT_THAT(p.out, HasSubstr("[Info]:AACResetDecoder failed"));
    EXPECT_EQ(mpi_test::call_names(mpi_test::trace_stop()), (std::vector<std::string>{"AACInitDecoder"}))
        << "the working decoder is not freed";
    EXPECT_EQ(decode(), HI_SUCCESS);
    AAC_FRAME_INFO_S fi{};
    // The channel's frame information must also remain readable, so the failed reset has left the
    // handle usable for more than decoding.
    EXPECT_EQ(GetAACFrmInfo(dec_, &fi), HI_SUCCESS);
}

}  // namespace
