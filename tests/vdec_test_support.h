// Test support for the decoder: stream clips made with the installed encoder,
// NAL unit splitting, and a platform started with the decoders' module pools.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "hi_sys.h"
#include "hi_vb.h"
#include "hi_vdec.h"
#include "mpi_test.h"
#include "support/temp_dir.h"

namespace vdec_test {

using Bytes = std::vector<uint8_t>;

// Encodes `frames` frames of a lavfi `source` with ffmpeg; `codec_args` picks
// the encoder and its options, `format` the container.
inline Bytes encode_clip(const std::string& source, int frames, const std::string& codec_args,
                         const std::string& format) {
    const TempDir dir("vdec_clip_");
    if (!dir.ok()) return {};
    const std::string path = dir.file("clip");
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i " + source + " -frames:v " +
                            std::to_string(frames) + " " + codec_args + " -f " + format + " -y " + path;
    Bytes out;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(path, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// A moving test picture with noise, so that every picture is large.
inline std::string noisy_source(const std::string& size = "320x240") {
    return "testsrc2=size=" + size + ":rate=25 -vf noise=alls=30:allf=t";
}

// H.264 with in-band parameter sets, B pictures and one slice per picture.
inline Bytes h264_clip(int frames, const std::string& size = "320x240") {
    return encode_clip(noisy_source(size), frames, "-c:v libx264 -preset veryfast -g 12 -x264-params slices=1:scenecut=0",
                       "h264");
}

// The payloads of the NAL units of an Annex B stream, start codes removed.
inline std::vector<Bytes> split_nal_units(const Bytes& s) {
    std::vector<size_t> starts;  // first payload byte of each unit
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    std::vector<Bytes> units;
    for (size_t n = 0; n < starts.size(); ++n) {
        size_t end = n + 1 < starts.size() ? starts[n + 1] - 3 : s.size();
        while (end > starts[n] && s[end - 1] == 0) --end;  // the zero byte of a 4-byte start code
        units.emplace_back(s.begin() + static_cast<long>(starts[n]), s.begin() + static_cast<long>(end));
    }
    return units;
}

// The sequence parameter set x264 writes for one grey picture of `size`.
inline Bytes encoder_sps(const std::string& size, const std::string& options = "") {
    const Bytes clip = encode_clip("color=c=gray:size=" + size, 1, "-c:v libx264 -preset ultrafast " + options, "h264");
    for (const Bytes& nal : split_nal_units(clip))
        if ((nal[0] & 0x1F) == 7) return nal;
    return {};
}

// Pictures in an H.264 stream: slices with first_mb_in_slice 0.
inline int count_pictures(const std::vector<Bytes>& units) {
    int n = 0;
    for (const Bytes& u : units) {
        const int type = u[0] & 0x1F;
        if ((type == 1 || type == 5) && (u[1] & 0x80)) ++n;
    }
    return n;
}

// The NAL units grouped into access units: a unit begins at a parameter set,
// SEI or delimiter, or at a picture's first slice, once the one before holds
// a slice.
inline std::vector<std::vector<Bytes>> access_units(const std::vector<Bytes>& units) {
    std::vector<std::vector<Bytes>> out;
    bool has_slice = false;
    for (const Bytes& u : units) {
        const int type = u[0] & 0x1F;
        const bool slice = type == 1 || type == 5;
        const bool first = slice && (u[1] & 0x80);
        if (out.empty() || (has_slice && (first || type == 6 || type == 7 || type == 8 || type == 9))) {
            out.emplace_back();
            has_slice = false;
        }
        out.back().push_back(u);
        has_slice = has_slice || slice;
    }
    return out;
}

// SYS and the common pools started; the decoders' module pools made with
// `pools` (block size, count) pairs.
inline void start_platform(const std::vector<std::pair<uint64_t, uint32_t>>& pools) {
    VB_CONFIG_S common{};
    common.u32MaxPoolCnt = 1;
    common.astCommPool[0] = {4096, 2, VB_REMAP_MODE_NONE, {}};
    ASSERT_EQ(HI_MPI_VB_SetConfig(&common), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_Init(), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Init(), HI_SUCCESS);
    if (pools.empty()) return;
    VB_CONFIG_S mod{};
    mod.u32MaxPoolCnt = static_cast<HI_U32>(pools.size());
    for (size_t i = 0; i < pools.size(); ++i) mod.astCommPool[i] = {pools[i].first, pools[i].second, VB_REMAP_MODE_NONE, {}};
    ASSERT_EQ(HI_MPI_VB_SetModPoolConfig(VB_UID_VDEC, &mod), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VB_InitModCommPool(VB_UID_VDEC), HI_SUCCESS);
}

// Attributes of a channel that decodes H.264 up to width x height.
inline VDEC_CHN_ATTR_S h264_attr(HI_U32 width, HI_U32 height, HI_U32 frame_bufs = 4, HI_U32 refs = 4) {
    VDEC_CHN_ATTR_S a{};
    a.enType = PT_H264;
    a.enMode = VIDEO_MODE_FRAME;
    a.u32PicWidth = width;
    a.u32PicHeight = height;
    a.u32StreamBufSize = width * height;
    a.u32FrameBufSize = width * height * 2;
    a.u32FrameBufCnt = frame_bufs;
    a.stVdecVideoAttr = {refs, HI_FALSE, 0};
    return a;
}

// Polls `done` for up to `seconds`.
inline bool eventually(const std::function<bool()>& done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

inline VDEC_CHN_STATUS_S status_of(VDEC_CHN chn) {
    VDEC_CHN_STATUS_S s{};
    EXPECT_EQ(HI_MPI_VDEC_QueryStatus(chn, &s), HI_SUCCESS);
    return s;
}

// Sends stream; `end_of_frame` tells a frame-mode channel that the bytes are
// whole access units.
inline HI_S32 send(VDEC_CHN chn, const Bytes& bytes, HI_S32 milli_sec = -1, bool end_of_stream = false,
                   bool end_of_frame = true) {
    VDEC_STREAM_S s{};
    s.u32Len = static_cast<HI_U32>(bytes.size());
    s.pu8Addr = const_cast<uint8_t*>(bytes.data());
    s.bEndOfFrame = end_of_frame ? HI_TRUE : HI_FALSE;
    s.bEndOfStream = end_of_stream ? HI_TRUE : HI_FALSE;
    s.bDisplay = HI_TRUE;
    return HI_MPI_VDEC_SendStream(chn, &s, milli_sec);
}

inline HI_S32 send_end_of_stream(VDEC_CHN chn) { return send(chn, {}, -1, true); }

// How often `what` occurs in `text`.
inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace vdec_test
