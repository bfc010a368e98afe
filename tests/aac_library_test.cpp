// The AAC library beneath the audio units: configuration refusals, one frame
// per call in every transport, decoding back to the input, the stream cursor,
// and the two-channel bound of the decoder.
#include "mpi_test_aac.h"
#include "aac_decoder.h"
#include "aac_encoder.h"
#include "support/audio_signal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the AAC encoder and decoder through their calls and checks the bytes and samples that
// come out. config() fills a valid setup, encode() turns PCM into one byte vector per frame,
// joined() lays these end to end, and decode() walks them with a cursor that the library moves.
// The round trip chains all four, the framing tests read header bits or call the frame writer
// directly, and the decoder tests cut or pollute a stream and check where the cursor and the
// remaining count stand. The helpers use EXPECT, so a failure inside them is recorded and the test
// runs on.
constexpr int kFrame = AAC_ENC_SAMPLES_PER_FRAME;
// Encoder priming plus the silent frame fed at open.
constexpr size_t kCodecLag = 2 * kFrame;

// Input and output channels are set alike because the encoder refuses a mismatch. The tests use
// transport 0 for ADTS, 1 for LOAS and 2 for bare LATM.
AACENC_CONFIG config(int channels, int transport, int rate = 48000, int bit_rate = 128000) {
    AACENC_CONFIG c;
    EXPECT_EQ(AACInitDefaultConfig(&c), AAC_ENC_OK);
    c.sampleRate = rate;
    c.bitRate = bit_rate;
    c.nChannelsIn = c.nChannelsOut = static_cast<HI_S16>(channels);
    c.transtype = transport;
    return c;
}

// Encodes pcm frame by frame; each call must hand back one bounded frame.
std::vector<std::vector<uint8_t>> encode(const AACENC_CONFIG& c, std::vector<int16_t> pcm) {
    AAC_ENCODER_S* enc = nullptr;
    EXPECT_EQ(AACEncoderOpen(&enc, &c), AAC_ENC_OK);
    std::vector<std::vector<uint8_t>> frames;
    if (!enc) return frames;
    // A step counts samples over all channels, so stereo takes 2 * kFrame values per call. The
    // loop leaves out a tail shorter than one step, which the encoder could not read in full.
    const size_t step = static_cast<size_t>(kFrame) * static_cast<size_t>(c.nChannelsIn);
    for (size_t at = 0; at + step <= pcm.size(); at += step) {
        // The 64 bytes past the capacity are a guard: the first of them must still be 0xEE after
        // the call.
        std::vector<uint8_t> out(AAC_ENC_MAX_FRAME_BYTES + 64, 0xEE);
        // Starting at -1 makes a call that succeeds without setting the length fail the check for
        // a positive one.
        HI_S32 len = -1;
        EXPECT_EQ(AACEncoderFrame(enc, pcm.data() + at, out.data(), &len), AAC_ENC_OK);
        EXPECT_GT(len, 0);
        EXPECT_LE(len, AAC_ENC_MAX_FRAME_BYTES);
        EXPECT_EQ(out[AAC_ENC_MAX_FRAME_BYTES], 0xEE);
        // EXPECT does not stop the loop, and a negative length cast to size_t would ask for a huge
        // vector, so it becomes 0.
        out.resize(static_cast<size_t>(std::max(len, 0)));
        frames.push_back(out);
    }
    AACEncoderClose(enc);
    return frames;
}

std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> all;
    for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
    return all;
}

// Decodes a whole byte stream; returns interleaved samples.
std::vector<int16_t> decode(AACDECTransportType transport, std::vector<uint8_t> stream, AACFrameInfo* last = nullptr) {
    HAACDecoder dec = AACInitDecoder(transport);
    EXPECT_NE(dec, nullptr);
    std::vector<int16_t> pcm;
    if (!dec) return pcm;
    HI_U8* cursor = stream.data();
    HI_S32 left = static_cast<HI_S32>(stream.size());
    std::vector<HI_S16> block(AAC_DEC_MAX_OUTPUT_SAMPLES);
    // The search must come first: it moves the cursor to a frame's start and fails when no whole
    // frame follows, which ends the loop on a cut tail. Both calls advance cursor and left, so
    // nothing is added here.
    while (left > 0 && AACDecodeFindSyncHeader(dec, &cursor, &left) >= 0) {
        EXPECT_EQ(AACDecodeFrame(dec, &cursor, &left, block.data()), AAC_DEC_OK);
        AACFrameInfo info{};
        AACGetLastFrameInfo(dec, &info);
        // outputSamps already counts all channels (the round trip expects kFrame * channels), so
        // multiplying by the channel count would read past the decoded samples.
        pcm.insert(pcm.end(), block.begin(), block.begin() + info.outputSamps);
        // This ends up describing the last frame and stays untouched when none is decoded, so the
        // caller zeroes it beforehand.
        if (last) *last = info;
    }
    AACFreeDecoder(dec);
    return pcm;
}

TEST(AacEncoderOpen, RefusesWhatItCannotEncode) {
    struct Case {
        const char* what;
        void (*change)(AACENC_CONFIG&);
        HI_S32 want;
    };
    // Each row spoils one field of an otherwise valid stereo 48000 Hz setup, so the error can come
    // from that field alone. Coder formats give the profile error, the others the parameter error.
    // The band limit of 24001 is one above 48000 / 2.
    const Case cases[] = {
        {"EAAC", [](AACENC_CONFIG& c) { c.coderFormat = 1; }, AAC_ENC_ERR_PROFILE},
        {"EAACPLUS", [](AACENC_CONFIG& c) { c.coderFormat = 2; }, AAC_ENC_ERR_PROFILE},
        {"AAC-LD", [](AACENC_CONFIG& c) { c.coderFormat = 3; }, AAC_ENC_ERR_PROFILE},
        {"AAC-ELD", [](AACENC_CONFIG& c) { c.coderFormat = 4; }, AAC_ENC_ERR_PROFILE},
        {"8-bit samples", [](AACENC_CONFIG& c) { c.bitsPerSample = 8; }, AAC_ENC_ERR_PARAM},
        {"three channels", [](AACENC_CONFIG& c) { c.nChannelsIn = c.nChannelsOut = 3; }, AAC_ENC_ERR_PARAM},
        {"mono in, stereo out", [](AACENC_CONFIG& c) { c.nChannelsIn = 1; }, AAC_ENC_ERR_PARAM},
        {"50000 Hz", [](AACENC_CONFIG& c) { c.sampleRate = 50000; }, AAC_ENC_ERR_PARAM},
        {"transport 3", [](AACENC_CONFIG& c) { c.transtype = 3; }, AAC_ENC_ERR_PARAM},
        {"band above half the rate", [](AACENC_CONFIG& c) { c.bandWidth = 24001; }, AAC_ENC_ERR_PARAM},
    };
    for (const Case& k : cases) {
        AACENC_CONFIG c = config(2, 0);
        k.change(c);
        // The handle starts as a known address that is not null and is never used as an encoder.
        // If a failed open cleared or replaced it, the comparison below would show it.
        AAC_ENCODER_S* enc = reinterpret_cast<AAC_ENCODER_S*>(&c);
        EXPECT_EQ(AACEncoderOpen(&enc, &c), k.want) << k.what;
        EXPECT_EQ(enc, reinterpret_cast<AAC_ENCODER_S*>(&c)) << k.what << ": handle written on failure";
    }
    AAC_ENCODER_S* enc = nullptr;
    EXPECT_EQ(AACEncoderOpen(&enc, nullptr), AAC_ENC_ERR_NULL);
    EXPECT_EQ(AACInitDefaultConfig(nullptr), AAC_ENC_ERR_NULL);
}

// One case names its transport twice, as the encoder's integer and as the decoder's enum value;
// the two must mean the same format or the decoder finds no frames.
struct RoundTrip {
    int channels;
    int encode_transport;
    AACDECTransportType decode_transport;
};
// Serves as the test name suffix, which googletest wants unique and made of letters, digits and
// underscores: {1, 1} gives MonoLoas. Any nonzero transport reads as Loas, so a LATM case would
// clash with the LOAS one.
std::string round_trip_name(const RoundTrip& p) {
    return (p.channels == 2 ? std::string("Stereo") : std::string("Mono")) + (p.encode_transport ? "Loas" : "Adts");
}
// Googletest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const RoundTrip& p, std::ostream* os) { *os << round_trip_name(p); }

class AacRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(AacRoundTrip, DecodesBackToTheChirpAfterTheDocumentedLag) {
    const RoundTrip p = GetParam();
    const auto chirp = audio_test::chirp(48 * kFrame, 48000, p.channels);
    const auto frames = encode(config(p.channels, p.encode_transport), chirp);
    ASSERT_EQ(frames.size(), 48u);
    AACFrameInfo info{};
    const auto pcm = decode(p.decode_transport, joined(frames), &info);
    // One block comes out for each frame put in, so the sizes match although the sound is late:
    // the lag replaces the start of the output, and the chirp's last 2 * kFrame samples per
    // channel never appear.
    EXPECT_EQ(pcm.size(), chirp.size());
    EXPECT_EQ(info.nChans, p.channels);
    EXPECT_EQ(info.sampRateOut, 48000);
    EXPECT_EQ(info.outputSamps, kFrame * p.channels);
    EXPECT_EQ(info.profile, FF_PROFILE_AAC_LOW);
    // The span compared is 48 - 2 - 1 = 45 frames per channel: the lag has no decoded counterpart
    // at the end, and one more frame is left out.
    EXPECT_GE(audio_test::snr_at_lag(chirp, pcm, p.channels, kCodecLag, 0, chirp.size() / p.channels - kCodecLag - kFrame), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Transports, AacRoundTrip,
                         testing::Values(RoundTrip{2, 0, AACDEC_ADTS}, RoundTrip{1, 0, AACDEC_ADTS},
                                         RoundTrip{2, 1, AACDEC_LOAS}, RoundTrip{1, 1, AACDEC_LOAS}),
                         [](const auto& info) { return round_trip_name(info.param); });

TEST(AacFraming, AdtsHeaderCarriesProfileRateChannelsAndLength) {
    const auto frames = encode(config(2, 0, 44100), audio_test::chirp(2 * kFrame, 44100, 2));
    ASSERT_EQ(frames.size(), 2u);
    const auto& f = frames[1];
    ASSERT_GE(f.size(), 7u);
    EXPECT_EQ(f[0], 0xFF);
    EXPECT_EQ(f[1], 0xF1);                   // MPEG-4, layer 0, no CRC
    EXPECT_EQ(f[2] >> 6, 1);                 // AAC-LC
    EXPECT_EQ((f[2] >> 2) & 0x0F, 4);        // 44100 Hz
    // The three channel bits straddle two bytes, the highest in the low bit of byte 2. Stereo is
    // 010, so byte 2 gives 0 and the top of byte 3 gives 2.
    EXPECT_EQ(((f[2] & 1) << 2) | (f[3] >> 6), 2);  // stereo
    // The 13-bit length counts the header too. It is split 2, 8 and 3 bits: a frame of 300 bytes
    // holds 0, 37 and 4, and 37 * 8 + 4 = 300.
    EXPECT_EQ(((f[3] & 3u) << 11) | (f[4] << 3u) | (f[5] >> 5u), f.size());
}

TEST(AacFraming, LatmIsTheLoasFrameWithoutItsSyncLayer) {
    const auto chirp = audio_test::chirp(4 * kFrame, 48000, 2);
    const auto loas = encode(config(2, 1), chirp);
    const auto latm = encode(config(2, 2), chirp);
    ASSERT_EQ(loas.size(), latm.size());
    for (size_t i = 0; i < loas.size(); ++i) {
        // Both runs encode the same samples with the same settings, so the frames may differ only
        // by the three bytes of the sync layer: an 11-bit sync word and a 13-bit length.
        ASSERT_EQ(loas[i].size(), latm[i].size() + 3);
        EXPECT_EQ(loas[i][0], 0x56);
        // The low five bits of byte 1 are the length's high part; the upper three still belong to
        // the sync word and are masked off. The length leaves out the three sync layer bytes: 300
        // is stored as 1 and 44, 256 + 44.
        EXPECT_EQ(((loas[i][1] & 0x1Fu) << 8) | loas[i][2], latm[i].size());
        EXPECT_TRUE(std::equal(latm[i].begin(), latm[i].end(), loas[i].begin() + 3)) << "frame " << i;
    }
}

TEST(AacFraming, AFrameOverTheCapacityIsRefusedAndNothingWrittenPastIt) {
    const std::vector<uint8_t> raw(1530, 0x33);
    std::vector<uint8_t> out(AAC_ENC_MAX_FRAME_BYTES + 16, 0xEE);
    const mpi_test::StreamFacts facts{2, 3, 2};
    // With the seven header bytes of ADTS, 1529 payload bytes make 1536, which must fill the
    // capacity exactly and still be accepted. One payload byte more must be refused.
    EXPECT_EQ(mpi_test::write_frame(mpi_test::Transport::kAdts, facts, raw.data(), 1529, out.data(), AAC_ENC_MAX_FRAME_BYTES),
              AAC_ENC_MAX_FRAME_BYTES);
    for (auto transport : {mpi_test::Transport::kAdts, mpi_test::Transport::kLoas, mpi_test::Transport::kLatm}) {
        EXPECT_EQ(mpi_test::write_frame(transport, facts, raw.data(), raw.size(), out.data(), AAC_ENC_MAX_FRAME_BYTES), -1);
        // Only the guard is checked, since the bytes before it still hold the frame accepted
        // above.
        for (size_t i = AAC_ENC_MAX_FRAME_BYTES; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
    }
}

TEST(AacDecoder, RefusesBareLatmWhichHasNoFrameDelimiter) {
    EXPECT_EQ(AACInitDecoder(AACDEC_LATM), nullptr);
}

TEST(AacDecoder, FindsFramesBehindGarbageAndWaitsForWholeFrames) {
    auto stream = joined(encode(config(2, 0), audio_test::chirp(3 * kFrame, 48000, 2)));
    // The two trailing 0xFF bytes are a trap: FF FF matches the 12 sync bits, but its layer bits
    // are 3 where ADTS has 0. The search must go on to the real FF F1 at offset 5.
    const std::vector<uint8_t> garbage = {0x00, 0xFF, 0x12, 0xFF, 0xFF};
    stream.insert(stream.begin(), garbage.begin(), garbage.end());
    HAACDecoder dec = AACInitDecoder(AACDEC_ADTS);
    ASSERT_NE(dec, nullptr);
    std::vector<HI_S16> out(AAC_DEC_MAX_OUTPUT_SAMPLES);

    // A cut through the first frame: the cursor stops at its sync, and the
    // frame is not found (nor decoded) until it is whole.
    HI_U8* cursor = stream.data();
    // Twenty bytes of the frame are enough to read its seven-byte header and learn its length, but
    // not enough to hold it.
    HI_S32 left = static_cast<HI_S32>(garbage.size() + 20);
    EXPECT_EQ(AACDecodeFindSyncHeader(dec, &cursor, &left), AAC_DEC_ERR_NO_SYNC);
    EXPECT_EQ(cursor, stream.data() + garbage.size());
    EXPECT_EQ(left, 20);
    // An underflow leaves the cursor in place, so a caller can append data and try the same frame
    // again.
    EXPECT_EQ(AACDecodeFrame(dec, &cursor, &left, out.data()), AAC_DEC_ERR_UNDERFLOW);
    EXPECT_EQ(cursor, stream.data() + garbage.size());

    // With the whole stream every frame comes out.
    cursor = stream.data();
    left = static_cast<HI_S32>(stream.size());
    // The result is the number of bytes skipped, here 5. The cursor now stands on the frame, so
    // the loop's first search returns 0, and a later result above 0 would mean a gap between
    // frames.
    EXPECT_EQ(AACDecodeFindSyncHeader(dec, &cursor, &left), static_cast<HI_S32>(garbage.size()));
    int decoded = 0;
    while (left > 0 && AACDecodeFindSyncHeader(dec, &cursor, &left) == 0) {
        ASSERT_EQ(AACDecodeFrame(dec, &cursor, &left, out.data()), AAC_DEC_OK);
        ++decoded;
    }
    EXPECT_EQ(decoded, 3);
    EXPECT_EQ(left, 0);

    // No sync at all: the cursor keeps only what could begin a header.
    std::vector<uint8_t> noise(100, 0x11);
    noise.back() = 0xFF;
    cursor = noise.data();
    left = 100;
    EXPECT_EQ(AACDecodeFindSyncHeader(dec, &cursor, &left), AAC_DEC_ERR_NO_SYNC);
    // Six is one less than the seven-byte ADTS header: for any earlier start the whole header was
    // there and could be ruled out. So the cursor stops at 100 - 6 = 94.
    EXPECT_EQ(left, 6);
    EXPECT_EQ(cursor, noise.data() + 94);
    AACFreeDecoder(dec);
}

// One ADTS frame of six channels (5.1), made with libavcodec directly.
std::vector<uint8_t> six_channel_frame() {
    // The library's own encoder refuses more than two channels, so the test has to make this frame
    // without it.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = 48000;
    av_channel_layout_default(&ctx->ch_layout, 6);
    ctx->bit_rate = 256000;
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVFrame* frame = av_frame_alloc();
    // Format, sample count and layout must be set before av_frame_get_buffer(), which sizes the
    // six planes from them.
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = kFrame;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
    AVPacket* packet = av_packet_alloc();
    std::vector<uint8_t> out;
    // The encoder holds back its first input, so a packet may come only after several frames. The
    // loop stops at the first packet; if four frames bring none, the result stays empty and the
    // caller's assertion fails.
    for (int i = 0; i < 4 && out.empty(); ++i) {
        for (int ch = 0; ch < 6; ++ch) {
            auto* p = reinterpret_cast<float*>(frame->data[ch]);
            // Each channel gets a sawtooth from 0 to just under 0.1, climbing ch + 1 steps per
            // sample, so the channels differ.
            for (int s = 0; s < kFrame; ++s) p[s] = 0.1f * static_cast<float>((s * (ch + 1)) % 64) / 64.0f;
        }
        avcodec_send_frame(ctx, frame);
        if (avcodec_receive_packet(ctx, packet) == 0) {
            // More than the 8191 bytes that a 13-bit ADTS length can state.
            out.resize(8192);
            const int n = mpi_test::write_frame(mpi_test::Transport::kAdts, {2, 3, 6}, packet->data,
                                                static_cast<size_t>(packet->size), out.data(), out.size());
            out.resize(static_cast<size_t>(std::max(n, 0)));
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

TEST(AacDecoder, RefusesMoreThanTwoChannelsWithoutTouchingTheOutput) {
    auto frame = six_channel_frame();
    ASSERT_FALSE(frame.empty());
    HAACDecoder dec = AACInitDecoder(AACDEC_ADTS);
    ASSERT_NE(dec, nullptr);
    std::vector<HI_S16> out(AAC_DEC_MAX_OUTPUT_SAMPLES, 0x5A5A);
    HI_U8* cursor = frame.data();
    HI_S32 left = static_cast<HI_S32>(frame.size());
    // The frame starts at its sync, so no search is needed. The refusal still consumes it, which
    // lets a decoding loop go on with the next frame.
    EXPECT_EQ(AACDecodeFrame(dec, &cursor, &left, out.data()), AAC_DEC_ERR_CHANNELS);
    EXPECT_EQ(left, 0) << "the refused frame is skipped";
    for (HI_S16 s : out) ASSERT_EQ(s, 0x5A5A);
    AACFreeDecoder(dec);
}

}  // namespace
