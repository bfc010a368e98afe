// The audio module's unit operations: the inner codec's requests, the input
// and output start and stop sequences, the codec attributes of the encoder and
// decoder channels, and the bindings.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "audio_aac_adp.h"
#include "support/audio_fixture.h"

namespace {

using audio_test::aio_attr;
using audio_test::AudioTest;
using audio_test::stdout_of;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;

struct Traced {
    std::string name;
    std::vector<int64_t> args;
    bool operator==(const Traced&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Traced& t) {
    os << t.name << "(";
    for (size_t i = 0; i < t.args.size(); ++i) os << (i ? "," : "") << t.args[i];
    return os << ")";
}

// The trace without GetFd, GetPubAttr and the like that the sequences do not
// call themselves.
std::vector<Traced> traced(const std::vector<mpi_test::Call>& calls) {
    std::vector<Traced> out;
    for (const auto& c : calls) out.push_back({c.name, c.args});
    return out;
}

// ---- inner codec --------------------------------------------------------------

class InnerCodec : public AudioTest {};

TEST_F(InnerCodec, RequestSequencesByRate) {
    struct Row {
        AUDIO_SAMPLE_RATE_E rate;
        int32_t code;
        HI_S32 ret;
    };
    const Row rows[] = {
        {AUDIO_SAMPLE_RATE_44100, 26, 0}, {AUDIO_SAMPLE_RATE_22050, 25, 0}, {AUDIO_SAMPLE_RATE_96000, 27, 0},
        {AUDIO_SAMPLE_RATE_8000, 24, 0},  {static_cast<AUDIO_SAMPLE_RATE_E>(50000), 0, -1},
    };
    for (const Row& r : rows) {
        mpi_test::acodec_reset();
        HI_S32 ret = 0;
        const std::string out = stdout_of([&] { ret = SAMPLE_INNER_CODEC_CfgAudio(r.rate); });
        EXPECT_EQ(ret, r.ret) << r.rate;
        const auto log = mpi_test::acodec_log();
        ASSERT_EQ(log.size(), 3u) << r.rate;
        EXPECT_EQ(log[0].code, 0x4100u);
        EXPECT_EQ(log[1].code, 0xC0044105u);
        EXPECT_EQ(log[1].value, r.code) << r.rate;
        EXPECT_EQ(log[2].code, 0xC0044106u);
        EXPECT_EQ(log[2].value, 0);
        for (const auto& req : log) EXPECT_EQ(req.error, 0) << r.rate;
        EXPECT_EQ(mpi_test::acodec_open_descriptors(), 0) << r.rate;
        if (r.code == 0) {
            EXPECT_EQ(out, "SAMPLE_INNER_CODEC_CfgAudio: not support enSample:50000\n");
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(InnerCodec, FailedRequestsAndAMissingNode) {
    // A failed reset alone leaves the result 0.
    mpi_test::acodec_fail(0, 1, EIO);
    std::string out = stdout_of([] { EXPECT_EQ(SAMPLE_INNER_CODEC_CfgAudio(AUDIO_SAMPLE_RATE_48000), 0); });
    EXPECT_EQ(out, "Reset audio codec error\n");

    // A failed rate request goes on to the input request.
    mpi_test::acodec_reset();
    mpi_test::acodec_fail(5, 1, EIO);
    out = stdout_of([] { EXPECT_EQ(SAMPLE_INNER_CODEC_CfgAudio(AUDIO_SAMPLE_RATE_48000), -1); });
    EXPECT_EQ(out, "SAMPLE_INNER_CODEC_CfgAudio: set acodec sample rate failed\n");
    EXPECT_EQ(mpi_test::acodec_log().size(), 3u);

    mpi_test::acodec_reset();
    mpi_test::acodec_fail(6, 1, EIO);
    out = stdout_of([] { EXPECT_EQ(SAMPLE_INNER_CODEC_CfgAudio(AUDIO_SAMPLE_RATE_48000), -1); });
    EXPECT_EQ(out, "SAMPLE_INNER_CODEC_CfgAudio: select acodec input_mode failed\n");
    EXPECT_EQ(mpi_test::acodec_open_descriptors(), 0);

    mpi_test::acodec_reset();
    mpi_test::acodec_set_present(false);
    const AIO_ATTR_S attr = aio_attr(AUDIO_SAMPLE_RATE_48000, AUDIO_SOUND_MODE_STEREO);
    out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_AUDIO_CfgAcodec(&attr), -1); });
    EXPECT_EQ(out,
              "SAMPLE_INNER_CODEC_CfgAudio: can't open Acodec,/dev/acodec\n"
              "SAMPLE_COMM_AUDIO_CfgAcodec:SAMPLE_INNER_CODEC_CfgAudio failed\n");
    EXPECT_TRUE(mpi_test::acodec_log().empty());
    mpi_test::acodec_set_present(true);
    EXPECT_EQ(SAMPLE_COMM_AUDIO_CfgAcodec(&attr), 0);
    EXPECT_EQ(mpi_test::acodec_state().rate_code, 26);
}

// ---- input and output devices -----------------------------------------------------

class AudioDevices : public AudioTest {};

TEST_F(AudioDevices, InputStartAndStopSequences) {
    AI_RECORDVQE_CONFIG_S vqe{};
    vqe.u32OpenMask = VQE_MASK_HPF;
    vqe.s32WorkSampleRate = 48000;
    vqe.s32FrameSample = 1024;
    vqe.s32InChNum = vqe.s32OutChNum = 2;
    // Stereo, two slots: one pass, on channel 0.
    AIO_ATTR_S stereo = aio_attr(AUDIO_SAMPLE_RATE_48000, AUDIO_SOUND_MODE_STEREO);
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAi(0, 2, &stereo, AUDIO_SAMPLE_RATE_16000, HI_TRUE, &vqe, 1), 0);
    EXPECT_THAT(traced(mpi_test::trace_stop()),
                ElementsAre(Traced{"HI_MPI_AI_SetPubAttr", {0, 48000, 1, 1024, 2}}, Traced{"HI_MPI_AI_Enable", {0}},
                            Traced{"HI_MPI_AI_EnableChn", {0, 0}}, Traced{"HI_MPI_AI_EnableReSmp", {0, 0, 16000}},
                            Traced{"HI_MPI_AI_SetRecordVqeAttr", {0, 0, VQE_MASK_HPF}},
                            Traced{"HI_MPI_AI_EnableVqe", {0, 0}}));
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAi(0, 1, HI_TRUE, HI_TRUE), 0);
    EXPECT_THAT(traced(mpi_test::trace_stop()),
                ElementsAre(Traced{"HI_MPI_AI_DisableReSmp", {0, 0}}, Traced{"HI_MPI_AI_DisableVqe", {0, 0}},
                            Traced{"HI_MPI_AI_DisableChn", {0, 0}}, Traced{"HI_MPI_AI_Disable", {0}}));
    EXPECT_FALSE(mpi_test::ai_device(0).enabled);

    // Mono, two slots: channels 0 and 1; VQE kind 0 sets nothing.
    AIO_ATTR_S mono = aio_attr(AUDIO_SAMPLE_RATE_48000, AUDIO_SOUND_MODE_MONO);
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAi(1, 2, &mono, AUDIO_SAMPLE_RATE_48000, HI_FALSE, &vqe, 0), 0);
    EXPECT_THAT(mpi_test::call_names(mpi_test::trace_stop()),
                ElementsAre("HI_MPI_AI_SetPubAttr", "HI_MPI_AI_Enable", "HI_MPI_AI_EnableChn", "HI_MPI_AI_EnableChn"));
    EXPECT_TRUE(mpi_test::ai_channel(1, 0).enabled);
    EXPECT_TRUE(mpi_test::ai_channel(1, 1).enabled);
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAi(1, 2, HI_FALSE, HI_FALSE), 0);
    EXPECT_THAT(traced(mpi_test::trace_stop()),
                ElementsAre(Traced{"HI_MPI_AI_DisableChn", {1, 0}}, Traced{"HI_MPI_AI_DisableChn", {1, 1}},
                            Traced{"HI_MPI_AI_Disable", {1}}));
}

TEST_F(AudioDevices, InputStartFailures) {
    AIO_ATTR_S mono = aio_attr(AUDIO_SAMPLE_RATE_16000, AUDIO_SOUND_MODE_MONO);
    AI_RECORDVQE_CONFIG_S vqe{};
    std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAi(0, 2, &mono, AUDIO_SAMPLE_RATE_16000, HI_FALSE, &vqe, 3), -1); });
    EXPECT_EQ(out, "SAMPLE_COMM_AUDIO_StartAi: SetAiVqe3(0,0) failed with 0xffffffff\n");
    EXPECT_TRUE(mpi_test::ai_channel(0, 0).enabled) << "what was started stays started";
    SAMPLE_COMM_AUDIO_StopAi(0, 2, HI_FALSE, HI_FALSE);

    const HI_S32 code = HI_DEF_ERR(HI_ID_AI, HI_ERRNO_BUSY);
    mpi_test::fail_call("HI_MPI_AI_EnableChn", 2, code);
    out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAi(0, 2, &mono, AUDIO_SAMPLE_RATE_16000, HI_FALSE, nullptr, 0), code); });
    EXPECT_EQ(out, "SAMPLE_COMM_AUDIO_StartAi: HI_MPI_AI_EnableChn(0,1) failed with 0xa0158012\n");
    SAMPLE_COMM_AUDIO_StopAi(0, 1, HI_FALSE, HI_FALSE);

    mpi_test::fail_call("HI_MPI_AI_DisableChn", 1, code);
    SAMPLE_COMM_AUDIO_StartAi(0, 1, &mono, AUDIO_SAMPLE_RATE_16000, HI_FALSE, nullptr, 0);
    out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAi(0, 1, HI_FALSE, HI_FALSE), code); });
    EXPECT_THAT(out, HasSubstr("[Func]:SAMPLE_COMM_AUDIO_StopAi [Line]:"));
    EXPECT_THAT(out, HasSubstr(" [Info]:failed\n"));
}

TEST_F(AudioDevices, OutputStartAndStopSequences) {
    // Stereo, count 2: channel 0 twice (1 / 2 is 0), then channel 2.
    AIO_ATTR_S stereo = aio_attr(AUDIO_SAMPLE_RATE_48000, AUDIO_SOUND_MODE_STEREO);
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAo(0, 2, &stereo, AUDIO_SAMPLE_RATE_48000, HI_FALSE), 0);
    EXPECT_THAT(traced(mpi_test::trace_stop()),
                ElementsAre(Traced{"HI_MPI_AO_SetPubAttr", {0, 48000, 1, 1024, 2}}, Traced{"HI_MPI_AO_Enable", {0}},
                            Traced{"HI_MPI_AO_EnableChn", {0, 0}}, Traced{"HI_MPI_AO_EnableChn", {0, 0}},
                            Traced{"HI_MPI_AO_EnableChn", {0, 2}}));
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAo(0, 2, HI_FALSE), 0);
    EXPECT_THAT(traced(mpi_test::trace_stop()),
                ElementsAre(Traced{"HI_MPI_AO_DisableChn", {0, 0}}, Traced{"HI_MPI_AO_DisableChn", {0, 1}},
                            Traced{"HI_MPI_AO_Disable", {0}}));

    // Mono with resampling and talk VQE: every channel resampled and enhanced.
    AIO_ATTR_S mono = aio_attr(AUDIO_SAMPLE_RATE_16000, AUDIO_SOUND_MODE_MONO);
    AO_VQE_CONFIG_S vqe{};
    vqe.u32OpenMask = VQE_MASK_AGC;
    vqe.s32WorkSampleRate = 16000;
    vqe.s32FrameSample = 1024;
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAoWithVQE(1, 2, &mono, AUDIO_SAMPLE_RATE_48000, HI_TRUE, &vqe, 2), 0);
    EXPECT_THAT(traced(mpi_test::trace_stop()),
                ElementsAre(Traced{"HI_MPI_AO_SetPubAttr", {1, 16000, 0, 1024, 2}}, Traced{"HI_MPI_AO_Enable", {1}},
                            Traced{"HI_MPI_AO_EnableChn", {1, 0}}, Traced{"HI_MPI_AO_DisableReSmp", {1, 0}},
                            Traced{"HI_MPI_AO_EnableReSmp", {1, 0, 48000}}, Traced{"HI_MPI_AO_SetVqeAttr", {1, 0, VQE_MASK_AGC}},
                            Traced{"HI_MPI_AO_EnableVqe", {1, 0}}, Traced{"HI_MPI_AO_EnableChn", {1, 1}},
                            Traced{"HI_MPI_AO_DisableReSmp", {1, 1}}, Traced{"HI_MPI_AO_EnableReSmp", {1, 1, 48000}},
                            Traced{"HI_MPI_AO_SetVqeAttr", {1, 1, VQE_MASK_AGC}}, Traced{"HI_MPI_AO_EnableVqe", {1, 1}},
                            Traced{"HI_MPI_AO_EnableChn", {1, 2}}));
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAo(1, 2, HI_TRUE), 0);
    EXPECT_THAT(traced(mpi_test::trace_stop()),
                ElementsAre(Traced{"HI_MPI_AO_DisableReSmp", {1, 0}}, Traced{"HI_MPI_AO_DisableChn", {1, 0}},
                            Traced{"HI_MPI_AO_DisableReSmp", {1, 1}}, Traced{"HI_MPI_AO_DisableChn", {1, 1}},
                            Traced{"HI_MPI_AO_Disable", {1}}));

    // VQE kind 1 on an output sets nothing.
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAoWithVQE(2, 1, &mono, AUDIO_SAMPLE_RATE_16000, HI_FALSE, &vqe, 1), 0);
    EXPECT_THAT(mpi_test::call_names(mpi_test::trace_stop()),
                ElementsAre("HI_MPI_AO_SetPubAttr", "HI_MPI_AO_Enable", "HI_MPI_AO_EnableChn", "HI_MPI_AO_EnableChn"));
    EXPECT_FALSE(mpi_test::ao_channel(2, 0).vqe_set);
}

TEST_F(AudioDevices, OutputStartAnswersMinusOneWhateverFailed) {
    AIO_ATTR_S mono = aio_attr(AUDIO_SAMPLE_RATE_16000, AUDIO_SOUND_MODE_MONO);
    const HI_S32 code = HI_DEF_ERR(HI_ID_AO, HI_ERRNO_BUSY);
    struct Row {
        const char* call;
        int nth;
        const char* text;
    };
    const Row rows[] = {
        {"HI_MPI_AO_SetPubAttr", 1, "SAMPLE_COMM_AUDIO_StartAo: HI_MPI_AO_SetPubAttr(0) failed with 0xa0168012!\n"},
        {"HI_MPI_AO_Enable", 1, "SAMPLE_COMM_AUDIO_StartAo: HI_MPI_AO_Enable(0) failed with 0xa0168012!\n"},
        {"HI_MPI_AO_EnableChn", 1, "SAMPLE_COMM_AUDIO_StartAo: HI_MPI_AO_EnableChn(0) failed with 0xa0168012!\n"},
        {"HI_MPI_AO_EnableChn", 2, "SAMPLE_COMM_AUDIO_StartAo: HI_MPI_AO_EnableChn(1) failed with 0xa0168012!\n"},
        // channel 2 names the count in place of the pass
        {"HI_MPI_AO_EnableChn", 3, "SAMPLE_COMM_AUDIO_StartAo: HI_MPI_AO_EnableChn(2) failed with 0xa0168012!\n"},
        {"HI_MPI_AO_EnableReSmp", 1,
         "SAMPLE_COMM_AUDIO_StartAo: HI_MPI_AO_EnableReSmp(0,0) failed with 0xa0168012!\n"},
    };
    for (const Row& r : rows) {
        mpi_test::clear_faults();
        SAMPLE_COMM_AUDIO_StopAo(0, 2, HI_FALSE);
        mpi_test::fail_call(r.call, r.nth, code);
        const std::string out = stdout_of(
            [&] { EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAo(0, 2, &mono, AUDIO_SAMPLE_RATE_48000, HI_TRUE), -1) << r.call; });
        EXPECT_EQ(out, r.text) << r.call << " #" << r.nth;
    }
}

// ---- encoder and decoder channels ---------------------------------------------

// Records the codec attribute an encoder or decoder channel is created with.
struct SeenAttr {
    static inline AENC_ATTR_AAC_S enc{};
    static inline ADEC_ATTR_AAC_S dec{};
    static inline int opens = 0;
    static HI_S32 open_enc(HI_VOID* attr, HI_VOID** inst) {
        enc = *static_cast<AENC_ATTR_AAC_S*>(attr);
        ++opens;
        *inst = &enc;
        return 0;
    }
    static HI_S32 open_dec(HI_VOID* attr, HI_VOID** inst) {
        dec = *static_cast<ADEC_ATTR_AAC_S*>(attr);
        ++opens;
        *inst = &dec;
        return 0;
    }
    static HI_S32 encode(HI_VOID*, const AUDIO_FRAME_S*, HI_U8*, HI_U32*) { return -1; }
    static HI_S32 decode(HI_VOID*, HI_U8**, HI_S32*, HI_U16*, HI_U32*, HI_U32*) { return -1; }
    static HI_S32 info(HI_VOID*, HI_VOID*) { return 0; }
    static HI_S32 close(HI_VOID*) { return 0; }
};

class AudioChannels : public AudioTest {};

TEST_F(AudioChannels, AacChannelsCarryTheModuleSettings) {
    AENC_ENCODER_S e{};
    e.enType = PT_AAC;
    e.u32MaxFrmLen = 1536;
    snprintf(e.aszName, sizeof e.aszName, "seen");
    e.pfnOpenEncoder = SeenAttr::open_enc;
    e.pfnEncodeFrm = SeenAttr::encode;
    e.pfnCloseEncoder = SeenAttr::close;
    HI_S32 handle;
    ASSERT_EQ(HI_MPI_AENC_RegisterEncoder(&handle, &e), 0);
    ADEC_DECODER_S d{};
    d.enType = PT_AAC;
    snprintf(d.aszName, sizeof d.aszName, "seen");
    d.pfnOpenDecoder = SeenAttr::open_dec;
    d.pfnDecodeFrm = SeenAttr::decode;
    d.pfnGetFrmInfo = SeenAttr::info;
    d.pfnCloseDecoder = SeenAttr::close;
    d.pfnResetDecoder = SeenAttr::close;
    ASSERT_EQ(HI_MPI_ADEC_RegisterDecoder(&handle, &d), 0);

    const AIO_ATTR_S mono = aio_attr(AUDIO_SAMPLE_RATE_48000, AUDIO_SOUND_MODE_MONO);
    mpi_test::trace_start();
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAenc(1, &mono, PT_AAC), 0);
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAdec(3, PT_AAC), 0);
    const auto calls = traced(mpi_test::trace_stop());
    EXPECT_THAT(calls, ElementsAre(Traced{"HI_MPI_AENC_CreateChn", {0, PT_AAC, 1024, 30, -1}},
                                   Traced{"HI_MPI_ADEC_CreateChn", {3, PT_AAC, 20, ADEC_MODE_STREAM, -1}}));
    EXPECT_EQ(SeenAttr::enc.enAACType, AAC_TYPE_AACLC);
    EXPECT_EQ(SeenAttr::enc.enBitRate, 128000);
    EXPECT_EQ(SeenAttr::enc.enSmpRate, AUDIO_SAMPLE_RATE_48000);
    EXPECT_EQ(SeenAttr::enc.enBitWidth, AUDIO_BIT_WIDTH_16);
    EXPECT_EQ(SeenAttr::enc.enSoundMode, AUDIO_SOUND_MODE_MONO);
    EXPECT_EQ(SeenAttr::enc.enTransType, AAC_TRANS_TYPE_ADTS);
    EXPECT_EQ(SeenAttr::enc.s16BandWidth, 0);
    EXPECT_EQ(SeenAttr::dec.enTransType, AAC_TRANS_TYPE_ADTS);
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAenc(1), 0);
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAdec(3), 0);
}

TEST_F(AudioChannels, BuiltInPayloadsTheirCodecWordsAndDecoderModes) {
    // The codec word as the trace shows it: G.726 at 40 kbit/s (7), ADPCM
    // DVI4 (0); -1 for the payloads whose record holds no field.
    const std::pair<PAYLOAD_TYPE_E, int64_t> payloads[] = {
        {PT_G711A, -1}, {PT_G711U, -1}, {PT_G726, 7}, {PT_LPCM, -1}, {PT_ADPCMA, 0}};
    const AIO_ATTR_S stereo = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_STEREO, 320);
    for (auto [type, word] : payloads) {
        SCOPED_TRACE(testing::Message() << "payload " << type);
        mpi_test::trace_start();
        EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAenc(2, &stereo, type), 0);
        EXPECT_EQ(mpi_test::aenc_channel(1).attr.enType, type);
        EXPECT_EQ(mpi_test::aenc_channel(1).attr.u32PtNumPerFrm, 320u);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAdec(0, type), 0);
        const ADEC_MODE_E mode = type == PT_LPCM ? ADEC_MODE_PACK : ADEC_MODE_STREAM;
        EXPECT_THAT(traced(mpi_test::trace_stop()),
                    ElementsAre(Traced{"HI_MPI_AENC_CreateChn", {0, type, 320, 30, word}},
                                Traced{"HI_MPI_AENC_CreateChn", {1, type, 320, 30, word}},
                                Traced{"HI_MPI_ADEC_CreateChn", {0, type, 20, mode, word}}));
        EXPECT_EQ(mpi_test::adec_channel(0).attr.enMode, mode);
        EXPECT_EQ(mpi_test::adec_channel(0).attr.u32BufSize, 20u);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAenc(2), 0);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAdec(0), 0);
        EXPECT_FALSE(mpi_test::aenc_channel(0).exists);
    }
}

TEST_F(AudioChannels, UnlistedPayloadsAndPlatformFailures) {
    const AIO_ATTR_S mono = aio_attr(AUDIO_SAMPLE_RATE_8000, AUDIO_SOUND_MODE_MONO, 320);
    mpi_test::trace_start();
    std::string out = stdout_of([&] {
        EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAenc(1, &mono, PT_H264), -1);
        EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAdec(0, PT_H264), -1);
    });
    EXPECT_TRUE(mpi_test::trace_stop().empty());
    EXPECT_EQ(out,
              "SAMPLE_COMM_AUDIO_StartAenc: invalid aenc payload type:96\n"
              "SAMPLE_COMM_AUDIO_StartAdec: invalid aenc payload type:96\n");

    // The second channel fails: the first stays.
    const HI_S32 code = HI_DEF_ERR(HI_ID_AENC, HI_ERRNO_NOMEM);
    mpi_test::fail_call("HI_MPI_AENC_CreateChn", 2, code);
    out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAenc(3, &mono, PT_G711A), code); });
    EXPECT_EQ(out, "SAMPLE_COMM_AUDIO_StartAenc: HI_MPI_AENC_CreateChn(1) failed with 0xa017800c!\n");
    EXPECT_TRUE(mpi_test::aenc_channel(0).exists);
    out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAenc(2), HI_ERR_AENC_UNEXIST); });
    EXPECT_EQ(out, "SAMPLE_COMM_AUDIO_StopAenc: HI_MPI_AENC_DestroyChn(1) failed with 0xa0178005!\n");
    out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_AUDIO_StopAdec(4), HI_ERR_ADEC_UNEXIST); });
    EXPECT_EQ(out, "SAMPLE_COMM_AUDIO_StopAdec: HI_MPI_ADEC_DestroyChn(4) failed with 0xa0188005!\n");
    EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAdec(4, PT_G711A), 0);
    out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_AUDIO_StartAdec(4, PT_G711A), HI_ERR_ADEC_EXIST); });
    EXPECT_EQ(out, "SAMPLE_COMM_AUDIO_StartAdec: HI_MPI_ADEC_CreateChn(4) failed with 0xa0188004!\n");
}

// ---- bindings ---------------------------------------------------------------------

TEST_F(AudioDevices, BindingsAddressTheFourUnits) {
    using Pair = std::pair<MPP_CHN_S, MPP_CHN_S>;
    auto has = [](const MPP_CHN_S& src, const MPP_CHN_S& dst) {
        for (const Pair& p : mpi_test::bindings()) {
            if (p.first.enModId == src.enModId && p.first.s32DevId == src.s32DevId &&
                p.first.s32ChnId == src.s32ChnId && p.second.enModId == dst.enModId &&
                p.second.s32DevId == dst.s32DevId && p.second.s32ChnId == dst.s32ChnId) {
                return true;
            }
        }
        return false;
    };
    struct Row {
        const char* what;
        HI_S32 (*bind)();
        HI_S32 (*unbind)();
        MPP_CHN_S src, dst;
    };
    const Row rows[] = {
        {"AO <- ADEC", [] { return SAMPLE_COMM_AUDIO_AoBindAdec(1, 2, 5); },
         [] { return SAMPLE_COMM_AUDIO_AoUnbindAdec(1, 2, 5); }, {HI_ID_ADEC, 0, 5}, {HI_ID_AO, 1, 2}},
        {"AO <- AI", [] { return SAMPLE_COMM_AUDIO_AoBindAi(1, 3, 0, 1); },
         [] { return SAMPLE_COMM_AUDIO_AoUnbindAi(1, 3, 0, 1); }, {HI_ID_AI, 1, 3}, {HI_ID_AO, 0, 1}},
        {"AENC <- AI", [] { return SAMPLE_COMM_AUDIO_AencBindAi(0, 4, 7); },
         [] { return SAMPLE_COMM_AUDIO_AencUnbindAi(0, 4, 7); }, {HI_ID_AI, 0, 4}, {HI_ID_AENC, 0, 7}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.bind(), 0) << r.what;
        EXPECT_TRUE(has(r.src, r.dst)) << r.what;
        EXPECT_EQ(r.unbind(), 0) << r.what;
        EXPECT_FALSE(has(r.src, r.dst)) << r.what;
        EXPECT_NE(r.unbind(), 0) << r.what << ": the binder's code passes unchanged";
    }
}

}  // namespace
