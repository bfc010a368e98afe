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

#include "sample_comm_vpss.h"
#include "vi_test_support.h"

namespace venc_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using vi_test::stdout_of;

// Runs the test in a fresh directory of its own, removed afterwards.
class WorkDir {
public:
    WorkDir() {
        char tmpl[] = "/tmp/mosaro_vencXXXXXX";
        dir_ = mkdtemp(tmpl) ? tmpl : "";
        old_ = fs::current_path();
        if (!dir_.empty()) fs::current_path(dir_);
    }
    ~WorkDir() {
        fs::current_path(old_);
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }
    // The names of the files in the directory, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path dir_, old_;
};

inline Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Standard output of a shell command.
inline std::string command_output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// VPSS group `grp` with channel 0 enabled at width x height, started; pictures
// injected into the group come out of channel 0.
inline bool start_vpss(VPSS_GRP grp, HI_U32 width, HI_U32 height) {
    VPSS_GRP_ATTR_S g{};
    g.u32MaxW = width;
    g.u32MaxH = height;
    g.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    g.stFrameRate = {-1, -1};
    VPSS_CHN_ATTR_S c[4] = {};
    c[0].enChnMode = VPSS_CHN_MODE_USER;
    c[0].u32Width = width;
    c[0].u32Height = height;
    c[0].enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    c[0].stFrameRate = {-1, -1};
    const HI_S32 enable[4] = {1, 0, 0, 0};
    return SAMPLE_COMM_VPSS_Start(grp, enable, &g, c) == HI_SUCCESS;
}

}  // namespace venc_test
