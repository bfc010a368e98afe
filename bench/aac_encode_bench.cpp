// CPU time per second of sound to encode 60 s of 48 kHz stereo 16-bit PCM to
// an AAC-LC 128 kbit/s ADTS file: through an AENC channel with the AAC codec
// adapter (frames read from the PCM file, packets written to the output
// file), against `ffmpeg -c:a aac -b:a 128k -f adts` on the same PCM file.
// Both sides read the same file, write an ADTS file and run one encoding
// thread; start-up is excluded on both: for the AENC side the channel (and
// encoder) creation, for ffmpeg the CPU time of the same command on a file of
// one frame, which is subtracted. Target: at most 1.0x ffmpeg's CPU time.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_aac_adp.h"
#include "cpu_time.h"
#include "ffmpeg_cpu.h"
#include "mpi_test.h"
#include "mpi_test_audio.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr int kFrame = 1024;

// Interleaved stereo PCM: two tones sweeping slowly, with a little noise, so
// that the encoder has real work.
void write_pcm(const std::filesystem::path& path, size_t frames) {
    std::vector<int16_t> pcm(frames * 2);
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = 300 + 200 * std::sin(t * 0.5);
        noise = noise * 1664525u + 1013904223u;
        const double n = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 0.02;
        pcm[2 * i] = static_cast<int16_t>(std::lround((0.4 * std::sin(2 * M_PI * f * t) + n) * 32767));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround((0.3 * std::sin(2 * M_PI * 1.5 * f * t) + n) * 32767));
    }
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(pcm.data(), sizeof(int16_t), pcm.size(), out);
    fclose(out);
}

// CPU milliseconds of this process encoding the PCM file through AENC
// channel 0 into `out`; -1 on a failure.
double aenc_cpu_ms(const std::filesystem::path& in, const std::filesystem::path& out) {
    AENC_ATTR_AAC_S aac{AAC_TYPE_AACLC, 128000, AUDIO_SAMPLE_RATE_48000, AUDIO_BIT_WIDTH_16, AUDIO_SOUND_MODE_STEREO,
                        AAC_TRANS_TYPE_ADTS, 0};
    AENC_CHN_ATTR_S attr{PT_AAC, kFrame, 30, &aac};
    if (HI_MPI_AENC_CreateChn(0, &attr) != HI_SUCCESS) return -1;

    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    FILE* src = fopen(in.c_str(), "rb");
    FILE* dst = fopen(out.c_str(), "wb");
    std::vector<int16_t> interleaved(kFrame * 2), left(kFrame), right(kFrame);
    AUDIO_FRAME_S frame{};
    frame.enBitwidth = AUDIO_BIT_WIDTH_16;
    frame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
    frame.u64VirAddr[0] = reinterpret_cast<HI_U8*>(left.data());
    frame.u64VirAddr[1] = reinterpret_cast<HI_U8*>(right.data());
    frame.u32Len = kFrame * sizeof(int16_t);
    bool ok = src && dst;
    while (ok && fread(interleaved.data(), sizeof(int16_t), interleaved.size(), src) == interleaved.size()) {
        for (int i = 0; i < kFrame; ++i) {
            left[i] = interleaved[2 * i];
            right[i] = interleaved[2 * i + 1];
        }
        AUDIO_STREAM_S stream{};
        ok = HI_MPI_AENC_SendFrame(0, &frame, nullptr) == HI_SUCCESS &&
             HI_MPI_AENC_GetStream(0, &stream, -1) == HI_SUCCESS;
        if (ok) {
            ok = fwrite(stream.pStream, 1, stream.u32Len, dst) == stream.u32Len;
            HI_MPI_AENC_ReleaseStream(0, &stream);
        }
    }
    if (src) fclose(src);
    if (dst) fclose(dst);
    getrusage(RUSAGE_SELF, &after);
    HI_MPI_AENC_DestroyChn(0);
    return ok ? cpu_ms(after) - cpu_ms(before) : -1;
}

// CPU milliseconds of one ffmpeg run encoding the PCM file; -1 on a failure.
double ffmpeg_encode_cpu_ms(const std::filesystem::path& in, const std::filesystem::path& out) {
    return ffmpeg_cpu_ms({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-f", "s16le", "-ar",
                          std::to_string(kRate), "-ac", "2", "-i", in.string(), "-c:a", "aac", "-b:a", "128k", "-f",
                          "adts", "-y", out.string()});
}

void BM_AacEncodeAencVersusFfmpeg(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("aac_encode_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto pcm = dir / "in.pcm", one_frame = dir / "one.pcm";
    write_pcm(pcm, static_cast<size_t>(kRate) * kSeconds);
    write_pcm(one_frame, kFrame);
    // Registrations last for the process: a later repetition finds it made.
    const bool system = mpi_test::start_system();
    const HI_S32 registered = HI_MPI_AENC_AacInit();
    if (!system || (registered != HI_SUCCESS && registered != HI_ERR_AENC_EXIST)) {
        state.SkipWithError("the audio platform did not start");
        return;
    }
    for (auto _ : state) {
        const double aenc = aenc_cpu_ms(pcm, dir / "aenc.aac");
        const double ffmpeg_all = ffmpeg_encode_cpu_ms(pcm, dir / "ffmpeg.aac");
        const double ffmpeg_start = ffmpeg_encode_cpu_ms(one_frame, dir / "one.aac");
        if (aenc < 0 || ffmpeg_all < 0 || ffmpeg_start < 0) {
            state.SkipWithError("an encoding failed");
            break;
        }
        const double ffmpeg = ffmpeg_all - ffmpeg_start;
        state.SetIterationTime(kSeconds);
        state.counters["aenc_cpu_ms_per_s"] = aenc / kSeconds;
        state.counters["ffmpeg_cpu_ms_per_s"] = ffmpeg / kSeconds;
        state.counters["ffmpeg_startup_cpu_ms"] = ffmpeg_start;
        state.counters["ratio"] = aenc / ffmpeg;
        state.counters["aenc_kbit_s"] = std::filesystem::file_size(dir / "aenc.aac") * 8.0 / kSeconds / 1000;
        state.counters["ffmpeg_kbit_s"] = std::filesystem::file_size(dir / "ffmpeg.aac") * 8.0 / kSeconds / 1000;
    }
    state.SetLabel("aenc: AENC channel + AAC adapter (libavcodec aac, ADTS by hand), file to file, 1 thread; "
                   "ffmpeg: -threads 1 -c:a aac -b:a 128k -f adts, file to file, start-up subtracted");
    mpi_test::reset_platform();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AacEncodeAencVersusFfmpeg)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
