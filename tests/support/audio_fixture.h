// A fresh audio platform for each test: the system started, the audio
// clocks and registrations cleared, the inner codec driver reloaded, and the
// devices' attribute records the tests use.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpi_test.h"
#include "mpi_test_acodec.h"
#include "mpi_test_audio.h"
#include "sample_comm_audio.h"

namespace audio_test {

inline AIO_ATTR_S aio_attr(AUDIO_SAMPLE_RATE_E rate, AUDIO_SOUND_MODE_E mode, HI_U32 points = 1024) {
    AIO_ATTR_S a{};
    a.enSamplerate = rate;
    a.enBitwidth = AUDIO_BIT_WIDTH_16;
    a.enWorkmode = AIO_MODE_I2S_MASTER;
    a.enSoundmode = mode;
    a.u32FrmNum = 30;
    a.u32PtNumPerFrm = points;
    a.u32ChnCnt = 2;
    a.u32ClkSel = 0;
    a.enI2sType = AIO_I2STYPE_INNERCODEC;
    return a;
}

class AudioTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mpi_test::start_system());
        mpi_test::reset_audio_clocks();
        mpi_test::audio_unregister_all();
        mpi_test::acodec_reset();
    }
    void TearDown() override {
        // The system's exit ends the channels first, so that no worker stays
        // blocked in a send.
        mpi_test::reset_platform();
        SAMPLE_COMM_AUDIO_DestoryAllTrd();
        mpi_test::reset_audio_clocks();
        mpi_test::audio_unregister_all();
    }
};

template <class F>
std::string stdout_of(F&& call) {
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}

}  // namespace audio_test
