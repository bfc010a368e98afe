// A running output in the 9+1 layout, as the pipeline build leaves it: VPSS
// group g bound to window g, the ten titles drawn, the layout state 199/9/9,
// the command gate open.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "command_gate.h"
#include "command_reader.h"
#include "do_switch.h"
#include "output_fixture.h"
#include "mpi_test.h"
#include "mpi_test_vo.h"
#include "qv_osd.h"
#include "sample_comm_vo.h"
#include "sample_comm_vpss.h"
#include "support/shared_record.h"
#include "titles_fixture.h"

using BindingSet = std::set<std::pair<int, int>>;  // (VPSS group, window)

// The VPSS-to-window bindings in the platform's table.
inline BindingSet window_bindings() {
    BindingSet out;
    for (const auto& [src, dst] : mpi_test::bindings())
        if (src.enModId == HI_ID_VPSS && dst.enModId == HI_ID_VO) out.emplace(src.s32DevId, dst.s32ChnId);
    return out;
}

inline const char* source_name(int source) {
    static const char* const kNames[10] = {"HDMI",   "ZH-1-1", "ZH-1-2", "ZH-2-1", "ZH-2-2",
                                           "ZC-1-1", "ZC-1-2", "ZC-2-1", "ZC-2-2", "CAMER"};
    return kNames[source];
}

class SwitchingTest : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::reset_platform();
        output_test::start_system();
        forget_titles();
        SAMPLE_VO_CONFIG_S cfg;
        ASSERT_EQ(SAMPLE_COMM_VO_GetDefConfig(&cfg), HI_SUCCESS);
        cfg.enVoMode = VO_MODE_9_1;
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), HI_SUCCESS);
        for (int w = 0; w < 10; ++w) ASSERT_EQ(SAMPLE_COMM_VPSS_Bind_VO(w, 0, 0, w), HI_SUCCESS);
        for (int w = 0; w < 9; ++w) QV_OSD_Init(w, 9, 190 + w, 0);
        QV_OSD_Init(9, 10, 199, 0);
        ::testing::internal::GetCapturedStdout();
        previous_mode_all = 199;
        current_vdeio_display_mode = 9;
        who_in_pos9 = 9;
        cmd_confirm = witch_mode_4 = cmd_response = 0;
        clear_record_fields(msg_.get());
        for (int k = 0; k < RING_COUNT; ++k) msg_->not_show[k] = -1;
        msg_->pos[0] = msg_->pos[1] = 0;
        log_ = std::tmpfile();
        commandGateOpen();
    }
    void TearDown() override {
        if (log_) std::fclose(log_);
        forget_titles();
        mpi_test::reset_platform();
    }

    // Runs a switch, its console output swallowed.
    void switch_to(int mode) {
        ::testing::internal::CaptureStdout();
        do_switch_all(mode, log_);
        last_output_ = ::testing::internal::GetCapturedStdout();
    }

    std::string log_text() {
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        char buf[512];
        while (std::fgets(buf, sizeof buf, log_)) text += buf;
        return text;
    }

    // A record of seven 0x01 bytes and the command.
    static std::array<unsigned char, 8> record(int cmd) {
        std::array<unsigned char, 8> r;
        r.fill(0x01);
        r[7] = static_cast<unsigned char>(cmd);
        return r;
    }

    void send(int cmd) {
        auto r = record(cmd);
        ::testing::internal::CaptureStdout();
        handleCommandRecord(r.data(), msg_.get(), log_, &pending_);
        last_output_ = ::testing::internal::GetCapturedStdout();
    }

    // message_info is large; its rings are never touched by these tests.
    std::unique_ptr<message_info> msg_{new message_info};
    FILE* log_ = nullptr;
    int pending_ = 0;
    std::string last_output_;
};
