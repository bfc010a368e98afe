// What the encoder pipeline tests share: a private working directory (the
// encoder services write into the working directory), file contents, and the
// output of ffprobe and ffmpeg.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mpi_test.h"
#include "support/command_output.h"
#include "support/temp_dir.h"
#include "support/vpss_source.h"
#include "vi_test_support.h"

namespace venc_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using vi_test::stdout_of;

// Runs the test in a fresh directory of its own, removed afterwards.
class WorkDir : public TempWorkDir {
public:
    WorkDir() : TempWorkDir("mosaro_venc_") {}
    // The names of the files in the directory, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

inline Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using ::start_vpss_source;

// Picture i of a moving test sequence: a diagonal gradient sliding by four
// pixels a picture, with a bright block crossing it.
inline mpi_test::PictureRef moving_picture(uint32_t width, uint32_t height, int i) {
    return mpi_test::make_picture(width, height, [&](mpi_test::ImageView& img) {
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = 0; x < img.width; ++x) {
                const bool block = x / 32 == uint32_t(i) % (img.width / 32) && y / 32 == 2;
                img.plane[0][y * img.stride[0] + x] = block ? 235 : uint8_t(16 + (x + y + 4 * i) % 200);
            }
        for (int p = 1; p < 3; ++p)
            for (uint32_t y = 0; y < img.chroma_height(); ++y)
                for (uint32_t x = 0; x < img.chroma_width(); ++x)
                    img.plane[p][y * img.stride[p] + x] = uint8_t(128 + (p == 1 ? 1 : -1) * int((x + 2 * i) % 64) / 2);
    });
}

// Waits up to `ms` for `done`; its last answer.
template <typename F>
bool wait_for(F&& done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        usleep(5000);
    }
    return done();
}

}  // namespace venc_test
