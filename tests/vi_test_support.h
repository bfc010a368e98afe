// What the video-input tests share: the switcher's running input
// configuration, a started media system, and captured console output.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "mpi_test.h"
#include "mpi_test_isp.h"
#include "mpi_test_mipi_rx.h"
#include "mpi_test_vi.h"
#include "output_fixture.h"
#include "sample_comm_vi.h"

namespace vi_test {

// The pipeline build's input: entry 0 the BT.1120 input on combo device 2,
// VI device 3, pipe 0, channel 0, the only working entry.
inline SAMPLE_VI_CONFIG_S running_config() {
    SAMPLE_VI_CONFIG_S cfg{};
    SAMPLE_COMM_VI_GetSensorInfo(&cfg);
    SAMPLE_VI_INFO_S& e = cfg.astViInfo[0];
    e.stSnsInfo.enSnsType = BT1120_2M_30FPS_8BIT;
    e.stSnsInfo.MipiDev = SAMPLE_COMM_VI_GetComboDevBySensor(BT1120_2M_30FPS_8BIT, 0);
    e.stDevInfo.ViDev = 3;
    e.stDevInfo.enWDRMode = WDR_MODE_NONE;
    e.stPipeInfo.aPipe[0] = 0;
    e.stPipeInfo.aPipe[1] = e.stPipeInfo.aPipe[2] = e.stPipeInfo.aPipe[3] = -1;
    e.stPipeInfo.enMastPipeMode = VI_OFFLINE_VPSS_OFFLINE;
    e.stChnInfo.ViChn = 0;
    e.stChnInfo.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    e.stChnInfo.enDynamicRange = DYNAMIC_RANGE_SDR8;
    e.stChnInfo.enVideoFormat = VIDEO_FORMAT_LINEAR;
    e.stChnInfo.enCompressMode = COMPRESS_MODE_NONE;
    cfg.as32WorkingViId[0] = 0;
    cfg.s32WorkingViNum = 1;
    return cfg;
}

// A raw sensor input of `kind` on entry `slot` with the given pipes.
inline SAMPLE_VI_INFO_S sensor_entry(SAMPLE_SNS_TYPE_E kind, int slot, VI_DEV dev, VI_PIPE p0, VI_PIPE p1 = -1) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    SAMPLE_VI_INFO_S e = cfg.astViInfo[slot];
    e.stSnsInfo.enSnsType = kind;
    e.stSnsInfo.MipiDev = SAMPLE_COMM_VI_GetComboDevBySensor(kind, slot);
    e.stDevInfo.ViDev = dev;
    e.stDevInfo.enWDRMode = WDR_MODE_NONE;
    e.stPipeInfo.aPipe[0] = p0;
    e.stPipeInfo.aPipe[1] = p1;
    e.stPipeInfo.aPipe[2] = e.stPipeInfo.aPipe[3] = -1;
    e.stPipeInfo.enMastPipeMode = VI_OFFLINE_VPSS_OFFLINE;
    e.stChnInfo = cfg.astViInfo[0].stChnInfo;
    return e;
}

// Starts VB (one small common pool) and SYS.
using output_test::start_system;

// What `f` printed on standard output.
template <class F>
std::string stdout_of(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// Whether `out` holds `text` as printed: a text with its own line end is found
// whole, one without is not followed by a line end.
inline ::testing::AssertionResult printed_exactly(const std::string& out, const std::string& text) {
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
        const size_t end = at + text.size();
        if (text.back() == '\n' || end == out.size() || out[end] != '\n') return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << text << "\" not printed as is in:\n" << out;
}

// Platform and receiver driver as freshly started, before and after each test.
class ViFixture : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::reset_platform();
        mpi_test::mipi_rx_reset();
    }
    void TearDown() override {
        mpi_test::reset_platform();
        mpi_test::mipi_rx_reset();
    }
};

}  // namespace vi_test
