// Shared set-up of the title tests: a running media system, no titles and no
// title settings left from an earlier test, and standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hi_region.h"
#include "output_fixture.h"
#include "mpi_test.h"
#include "mpi_test_rgn.h"
#include "qv_osd.h"
#include "qv_osd_api.h"

// Releases every title record and the settings, as a fresh program has none.
inline void forget_titles() {
    for (OsdLogo*& slot : pGOsdLog) {
        if (slot) free(slot->pBitmap);
        free(slot);
        slot = nullptr;
    }
    QV_OSD_unInit();
    QV_OSD_SetTimeSource(nullptr);
    ipc_conf[0] = ipc_conf[1] = 0;
    nOsdRebuild = 0;
}

inline size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class TitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::reset_platform();
        output_test::start_system();
        forget_titles();
    }
    void TearDown() override {
        forget_titles();
        mpi_test::reset_platform();
    }

    // Runs `body` and returns what it printed on standard output.
    template <class Body>
    static std::string printed(Body body) {
        ::testing::internal::CaptureStdout();
        body();
        return ::testing::internal::GetCapturedStdout();
    }

    static std::vector<HI_U16> region_pixels(RGN_HANDLE h) {
        auto r = mpi_test::rgn_region(h);
        return r ? r->pixels : std::vector<HI_U16>{};
    }
};
