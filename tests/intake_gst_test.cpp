// The stream intake against the GStreamer RTSP test server: sessions set up,
// units routed into the rings, hidden sources, BYE and the end of the process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/h264_colour.h"
#include "support/intake_harness.h"
#include "support/temp_dir.h"
#include "support/test_rtsp_server_process.h"
#include "test_stream_colours.h"

namespace {

constexpr double kColourTolerance = 14;
constexpr int kIdrUnit = 5;

bool ringHasData(IntakeHarness& h, int k) { return h.msg()->writerindex[k] > 0; }

void expectColour(IntakeHarness& h, int k) {
    const MeanColour c = decodeMeanColour(h.msg()->buff[k], h.msg()->writerindex[k]);
    ASSERT_GT(c.frames, 0) << "ring " << k << " did not decode";
    const TestStreamColour& want = testStreamColour(k + 1);
    double y, u, v;
    rgbToYuv601(want.r, want.g, want.b, y, u, v);
    EXPECT_NEAR(c.y, y, kColourTolerance) << "ring " << k << " should be " << want.name;
    EXPECT_NEAR(c.u, u, kColourTolerance) << "ring " << k << " should be " << want.name;
    EXPECT_NEAR(c.v, v, kColourTolerance) << "ring " << k << " should be " << want.name;
}

TEST(IntakeAgainstGStreamer, NineSourcesLandInTheirRingsAndDecodeToTheirColours) {
    TestRtspServerProcess server({"--streams", "9"});
    IntakeHarness h;
    h.setSlots(server.urls());
    h.open();
    EXPECT_EQ(rtspClientCount, 9);
    h.runFor(15000, [&] {
        for (int k = 0; k < 9; ++k) {
            if (!h.hasUnitType(k, kIdrUnit)) return false;
        }
        return true;
    });
    h.runFor(200);
    EXPECT_EQ(rtspClientCount, 9);

    // Ring 0 starts with the session description's parameter sets.
    const auto units0 = h.units(0);
    ASSERT_GE(units0.size(), 3u);
    EXPECT_EQ(units0[0][0] & 0x1f, 7) << "SPS first";
    EXPECT_EQ(units0[1][0] & 0x1f, 8) << "PPS second";
    EXPECT_EQ(firststream[0], 0);
    const uint8_t* ring0 = h.msg()->buff[0];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ring0), 5), std::string("\0\0\0\1\x67", 5));

    for (int k = 0; k < 9; ++k) {
        ASSERT_TRUE(ringHasData(h, k)) << "ring " << k;
        expectColour(h, k);
    }
}

TEST(IntakeAgainstGStreamer, HiddenSourceRingIsEmptiedThenRefilledFromItsStart) {
    TestRtspServerProcess server({"--streams", "2"});
    IntakeHarness h;
    h.setSlots(server.urls());
    h.open();
    h.runFor(5000, [&] { return ringHasData(h, 1); });
    ASSERT_TRUE(ringHasData(h, 1));

    setSourceVisibility(h.msg(), 1, 1);
    const uint32_t generation = h.msg()->generation[1];
    h.runFor(600);
    EXPECT_EQ(h.msg()->writerindex[1], 0u);
    EXPECT_EQ(h.msg()->readerindex[1], 0u);
    EXPECT_GT(h.msg()->generation[1], generation) << "each dropped frame empties the ring";
    EXPECT_TRUE(ringHasData(h, 0)) << "the other source goes on";

    setSourceVisibility(h.msg(), 1, -1);
    h.runFor(3000, [&] { return h.msg()->writerindex[1] > 2000; });
    ASSERT_TRUE(ringHasData(h, 1));
    const uint8_t* ring = h.msg()->buff[1];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ring), 4), std::string("\0\0\0\1", 4))
        << "writing restarts at the ring's start";
}

TEST(IntakeAgainstGStreamer, ByeClosesOnlyItsSource) {
    TestRtspServerProcess ending({"--streams", "1", "--bye-after", "1"});
    TestRtspServerProcess going({"--streams", "1"});
    IntakeHarness h;
    h.setSlots({ending.urls()[0], going.urls()[0]});
    h.open();
    h.runFor(6000, [] { return rtspClientCount == 1; });
    ASSERT_EQ(rtspClientCount, 1) << "the BYE closed the first client";
    const uint32_t closedRing = h.msg()->writerindex[0];
    const uint32_t liveRing = h.msg()->writerindex[1];
    EXPECT_GT(closedRing, 0u);
    h.runFor(700);
    EXPECT_EQ(h.msg()->writerindex[0], closedRing) << "a closed source's ring receives nothing more";
    EXPECT_GT(h.msg()->writerindex[1], liveRing);
}

// Either a Content-Base of the URL plus "/", or none, and a slot that keeps a
// configuration file's CR: the units find their slot.
struct RoutingCase {
    const char* contentBase;
    const char* slotSuffix;
};

// Test names and failure messages show a case by what it sets, not by its bytes.
void PrintTo(const RoutingCase& c, std::ostream* os) {
    *os << "content base " << c.contentBase << (c.slotSuffix[0] ? ", slot URL ending in CR" : "");
}

class IntakeRouting : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(IntakeRouting, UnitsFindTheirSlot) {
    TestRtspServerProcess server({"--streams", "2", "--content-base", GetParam().contentBase});
    IntakeHarness h;
    h.setSlots({server.urls()[0] + GetParam().slotSuffix, server.urls()[1] + GetParam().slotSuffix});
    h.open();
    h.runFor(15000, [&] { return h.hasUnitType(0, kIdrUnit) && h.hasUnitType(1, kIdrUnit); });
    h.runFor(200);
    expectColour(h, 0);
    expectColour(h, 1);
}

INSTANTIATE_TEST_SUITE_P(ContentBaseAndLineEnds, IntakeRouting,
                         ::testing::Values(RoutingCase{"keep", ""}, RoutingCase{"none", ""},
                                           RoutingCase{"keep", "\r"}, RoutingCase{"none", "\r"}),
                         [](const ::testing::TestParamInfo<RoutingCase>& info) {
                             return std::string(info.param.contentBase) + (info.param.slotSuffix[0] ? "_CR" : "");
                         });

TEST(IntakeEndDeathTest, LastCloseEndsTheProcessWithStatus1) {
    TestRtspServerProcess server({"--streams", "2", "--bye-after", "1"});
    EXPECT_EXIT(
        {
            IntakeHarness h;
            h.setSlots(server.urls());
            h.open();
            h.runFor(10000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Received RTCP \"BYE\"");
}

TEST(IntakeEndDeathTest, StatedRangeClosesTheSessionTwoSecondsAfterItsEnd) {
    TestRtspServerProcess server({"--streams", "1", "--range", "1"});
    EXPECT_EXIT(
        {
            IntakeHarness h;
            h.setSlots(server.urls());
            h.open();
            h.runFor(2500);
            if (rtspClientCount != 1) std::exit(2);  // not before the timer
            h.runFor(5000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "for up to 3\\.0+ seconds");
}

// openall in `dir`, holding the given configuration file (none: no file).
// The test's own process owns the directory and removes it.
void runOpenallIn(const TempDir& dir, const char* configuration) {
    if (!dir.ok() || chdir(dir.path().c_str()) != 0) std::exit(3);
    if (configuration != nullptr) std::ofstream(SOURCE_CONFIGURE_FILE) << configuration;
    forgetEarlierClients();
    openall(new message_info);
    std::exit(0);
}

TEST(IntakeEndDeathTest, MissingConfigurationEndsTheProcessAtStart) {
    TempDir dir("mosaro_intake_");
    EXPECT_EXIT(runOpenallIn(dir, nullptr), ::testing::ExitedWithCode(1), "fialed open configure file");
}

TEST(IntakeEndDeathTest, UnusableFirstSlotEndsTheProcessAtStart) {
    TestRtspServerProcess server({"--streams", "1"});
    const std::string configuration = "# rtsp://example/commented\n" + server.urls()[0] + "\n";
    TempDir dir("mosaro_intake_");
    EXPECT_EXIT(runOpenallIn(dir, configuration.c_str()), ::testing::ExitedWithCode(1),
                "Failed to get a SDP description");
    EXPECT_TRUE(std::ifstream(dir.file(SOURCE_CONFIGURE_FILE)).good()) << "the run used the test's own directory";
}

}  // namespace
