// The local input's receiver: what reaches the fake "/dev/hi_mipi" driver,
// byte by byte, and how the start and stop end on a refused request.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "hi_device.h"
#include "sample_comm_vi.h"
#include "vi_test_support.h"

namespace {

using mpi_test::MipiRxRequest;
using vi_test::running_config;
using vi_test::stdout_of;

// Fixture for tests that talk to the fake driver. The tests that merely compute attributes use
// plain TEST and need none of this state.
class Receiver : public vi_test::ViFixture {};

// Reduces the log to pairs that compare in one step. An attribute request carries a record instead
// of a number, so the record's device number takes the place of the value.
std::vector<std::pair<uint32_t, int32_t>> codes_and_values(const std::vector<MipiRxRequest>& log) {
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (const MipiRxRequest& r : log) out.emplace_back(r.code, r.attr ? r.attr->devno : r.value);
    return out;
}

// Counts requests by number, the low byte of the code: 0x40046D0C counts under 0x0C. Order and
// arguments are dropped, so use it where just the totals matter.
std::map<int, int> count_by_nr(const std::vector<MipiRxRequest>& log) {
    std::map<int, int> n;
    for (const MipiRxRequest& r : log) ++n[r.nr];
    return n;
}

// Writes v low byte first at offset at, which may be no more than 604.
void put32(std::array<uint8_t, 608>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(Receiver, RunningInputSendsSixteenRequestsWithTheBt1120Record) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    ASSERT_EQ(cfg.astViInfo[0].stSnsInfo.MipiDev, 2);
    ASSERT_EQ(SAMPLE_COMM_VI_StartMIPI(&cfg), HI_SUCCESS);

    const auto log = mpi_test::mipi_rx_log();
    // The codes use the Linux ioctl layout: direction and argument size in the upper half, then
    // the type letter and the number. 0x4004 is a write of 4 bytes, and 0x4260 a write of 0x260 =
    // 608 bytes, the size of the attribute record. The order is clock on, reset, configure,
    // release from reset.
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {0x40046D0B, 7}, {0x40046D0C, 2}, {0x40046D07, 2}, {0x40046D10, 0}, {0x40046D10, 1}, {0x40046D10, 2},
        {0x40046D10, 3}, {0x40046D05, 0}, {0x40046D05, 1}, {0x40046D05, 2}, {0x40046D05, 3}, {0x42606D01, 2},
        {0x40046D08, 2}, {0x40046D06, 0}, {0x40046D06, 1}, {0x40046D06, 2}, {0x40046D06, 3},
    };
    EXPECT_EQ(codes_and_values(log), expected);
    ASSERT_EQ(log.size(), 17u) << "HS mode, then sixteen requests for the device and the sensors";

    // The record, built here byte by byte: devno 2, input mode 8, data rate 0,
    // rectangle 0,0,1920,1080, width code 4, WDR code 0, lanes 0-3 then -1.
    std::array<uint8_t, 608> bytes{};
    // The array starts zeroed, so just the fields with other values are written. Building it by
    // offset rather than through the struct makes a changed field order or padding show up here.
    put32(bytes, 0, 2);
    put32(bytes, 4, 8);
    put32(bytes, 20, 1920);
    put32(bytes, 24, 1080);
    put32(bytes, 28, 4);
    const int16_t lanes[8] = {0, 1, 2, 3, -1, -1, -1, -1};
    for (int i = 0; i < 8; ++i) {
        // Lanes are 16-bit values, low byte first, so an unused lane of -1 becomes two 0xFF bytes.
        bytes[36 + 2 * i] = uint8_t(lanes[i] & 0xFF);
        bytes[37 + 2 * i] = uint8_t((lanes[i] >> 8) & 0xFF);
    }
    // Entry 11 is the twelfth request, the attribute record. The comparison of the whole list
    // above has already placed it there.
    const mpi_test::MipiRxAttr& attr = *log[11].attr;
    EXPECT_EQ(attr.bytes, bytes);
    EXPECT_EQ(attr.devno, 2);
    EXPECT_EQ(attr.input_mode, 8);
    EXPECT_EQ(attr.data_rate, 0);
    EXPECT_EQ((std::array<int32_t, 4>{attr.x, attr.y, attr.width, attr.height}),
              (std::array<int32_t, 4>{0, 0, 1920, 1080}));
    EXPECT_EQ(attr.lanes, (std::array<int16_t, 8>{0, 1, 2, 3, -1, -1, -1, -1}));
    EXPECT_TRUE(attr.rest_zero);

    const mpi_test::MipiRxDevice dev = mpi_test::mipi_rx_device(2);
    // After a full start the device is clocked, out of reset and configured, and the same holds
    // for the clocks and resets of sensors 0 to 3.
    EXPECT_TRUE(dev.mipi_clock);
    EXPECT_FALSE(dev.mipi_reset);
    EXPECT_TRUE(dev.attr.has_value());
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(mpi_test::mipi_rx_sensor(s).clock);
        EXPECT_FALSE(mpi_test::mipi_rx_sensor(s).reset);
    }
    EXPECT_EQ(mpi_test::mipi_rx_hs_mode(), 7);
    EXPECT_EQ(mpi_test::mipi_rx_open_descriptors(), 0) << "every request function closes the node";
}

TEST(InputKinds, InputModeAndSensorInput) {
    for (int kind = 0; kind <= 16; ++kind) {
        const auto k = static_cast<SAMPLE_SNS_TYPE_E>(kind);
        // Kinds 10 to 14 give mode 4, kind 15 gives mode 8 and the others give 0, including 16,
        // which is also the one kind here that does not count as a sensor input.
        const HI_S32 expected = kind >= 10 && kind <= 14 ? 4 : kind == 15 ? 8 : 0;
        EXPECT_EQ(SAMPLE_COMM_VI_GetSnsInputMode(k), expected) << "kind " << kind;
        EXPECT_EQ(IsSensorInput(k), kind == 16 ? HI_FALSE : HI_TRUE) << "kind " << kind;
    }
}

// One kind and device pair with the record it must produce. device is the argument and devno the
// stored number, and they can differ: kind 11 asked for device 3 stores 6.
struct ComboCase {
    int kind;
    combo_dev_t device;
    combo_dev_t devno;  // as stored in the table
    int mode, rate;
    img_rect_t rect;
    int width_code, wdr_code;
    int word0, word1;  // SLVS only
    std::array<int16_t, 8> lanes;
};

TEST(ComboAttr, TableOfKindsAndDevices) {
    // Lane lists shared by the rows, with -1 for an unused slot. The first four take consecutive
    // groups of four lanes, and the two s lists belong to the SLVS kinds.
    const std::array<int16_t, 8> l0{0, 1, 2, 3, -1, -1, -1, -1}, l4{4, 5, 6, 7, -1, -1, -1, -1},
        l8{8, 9, 10, 11, -1, -1, -1, -1}, l12{12, 13, 14, 15, -1, -1, -1, -1}, s8{6, 4, 5, 0, 7, 2, 1, 3},
        s6{6, 4, 5, 0, 7, 2, -1, -1};
    // Where a kind appears with two devices, the device changes the lanes and not the picture:
    // kind 5 gives lanes 4 to 7 on device 1 and 8 to 11 on device 4, both at 1920 by 1080. An
    // unknown kind falls back to the first row whatever the device, so kind 99 with device 6
    // stores device 0.
    const ComboCase cases[] = {
        {0, 0, 0, 0, 0, {0, 0, 4000, 3000}, 2, 0, 0, 0, l0},
        {0, 6, 6, 0, 0, {0, 0, 4000, 3000}, 2, 0, 0, 0, l12},
        {1, 2, 2, 0, 0, {0, 0, 3000, 3000}, 1, 0, 0, 0, l4},
        {2, 4, 4, 0, 0, {0, 0, 3000, 3000}, 1, 0, 0, 0, l8},
        {3, 0, 0, 0, 0, {0, 0, 3840, 2160}, 1, 0, 0, 0, l0},
        {4, 6, 6, 0, 0, {0, 0, 3840, 2160}, 2, 0, 0, 0, l12},
        {5, 1, 1, 0, 0, {0, 0, 1920, 1080}, 2, 0, 0, 0, l4},
        {5, 4, 4, 0, 0, {0, 0, 1920, 1080}, 2, 0, 0, 0, l8},
        {6, 5, 0, 0, 0, {0, 0, 1920, 1080}, 1, 3, 0, 0, l0},
        {7, 2, 2, 0, 0, {0, 0, 3840, 2160}, 2, 0, 0, 0, l4},
        {8, 0, 0, 0, 0, {0, 0, 3840, 2160}, 2, 0, 0, 0, l0},
        {9, 6, 6, 0, 0, {0, 0, 3840, 2160}, 2, 0, 0, 0, l12},
        {10, 0, 6, 4, 1, {164, 24, 3840, 2160}, 1, 0, 1, 4200, s8},
        {11, 3, 6, 4, 1, {48, 24, 3840, 2160}, 2, 0, 1, 3936, s6},
        {12, 6, 6, 4, 1, {48, 24, 3840, 2160}, 2, 0, 1, 3936, s6},
        {13, 0, 6, 4, 1, {54, 38, 4000, 3000}, 2, 0, 1, 4104, s6},
        {14, 0, 6, 4, 1, {24, 18, 1920, 1080}, 2, 0, 1, 1968, s6},
        {15, 7, 2, 8, 0, {0, 0, 1920, 1080}, 4, 0, 0, 0, l0},
        {16, 0, 0, 0, 0, {0, 0, 4000, 3000}, 2, 0, 0, 0, l0},  // unknown: kind 0, device 0
        {99, 6, 0, 0, 0, {0, 0, 4000, 3000}, 2, 0, 0, 0, l0},
    };
    for (const ComboCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " device " << c.device);
        combo_dev_attr_t a;
        // The record is filled with a nonzero pattern first, so a field or trailing byte that the
        // call leaves alone shows up in the checks below.
        std::memset(&a, 0xAB, sizeof a);
        EXPECT_EQ(SAMPLE_COMM_VI_GetComboAttrBySns(static_cast<SAMPLE_SNS_TYPE_E>(c.kind), c.device, &a), 0);
        EXPECT_EQ(a.devno, c.devno);
        EXPECT_EQ(a.input_mode, c.mode);
        EXPECT_EQ(a.data_rate, c.rate);
        EXPECT_EQ(std::memcmp(&a.img_rect, &c.rect, sizeof c.rect), 0);
        // Input mode 4 selects the SLVS part of the record. Its fields must then be read through
        // slvs_attr, and those of other modes through mipi_attr.
        const bool slvs = c.mode == 4;
        EXPECT_EQ(slvs ? a.slvs_attr.input_data_type : a.mipi_attr.input_data_type, c.width_code);
        EXPECT_EQ(slvs ? a.slvs_attr.wdr_mode : a.mipi_attr.wdr_mode, c.wdr_code);
        if (slvs) {
            EXPECT_EQ(a.slvs_attr.driver_word0, c.word0);
            EXPECT_EQ(a.slvs_attr.driver_word1, c.word1);
        }
        const HI_S16* lanes = slvs ? a.slvs_attr.lane_id : a.mipi_attr.lane_id;
        EXPECT_EQ((std::array<int16_t, 8>{lanes[0], lanes[1], lanes[2], lanes[3], lanes[4], lanes[5], lanes[6],
                                          lanes[7]}),
                  c.lanes);
        // The SLVS fields end 8 bytes later than the others because of the two extra driver words.
        // From there to the end of the record each byte must be zero.
        const size_t tail = slvs ? 60 : 52;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&a);
        for (size_t i = tail; i < sizeof a; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
}

// A refused pair still returns 0, so a caller cannot tell from the return value. What shows the
// refusal is the printed line and a record with its bytes unchanged.
TEST(ComboAttr, RefusedDeviceLeavesTheRecordAndSaysSo) {
    const std::pair<int, combo_dev_t> refused[] = {{0, 1}, {3, 7}, {5, 2}, {9, 3}, {1, -1}};
    for (auto [kind, dev] : refused) {
        combo_dev_attr_t a;
        std::memset(&a, 0xAB, sizeof a);
        HI_S32 ret = -2;
        // kind and dev are structured bindings, which C++17 does not let a lambda capture by
        // default, hence the explicit copies.
        const std::string out =
            stdout_of([&, kind = kind, dev = dev] { ret = SAMPLE_COMM_VI_GetComboAttrBySns(static_cast<SAMPLE_SNS_TYPE_E>(kind), dev, &a); });
        EXPECT_EQ(ret, 0);
        EXPECT_NE(out.find("unsupported mipi dev :" + std::to_string(dev) + " for SnsType :" + std::to_string(kind)),
                  std::string::npos)
            << out;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&a);
        for (size_t i = 0; i < sizeof a; ++i) ASSERT_EQ(bytes[i], 0xAB);
    }
    const std::string out = stdout_of([] {
        combo_dev_attr_t a{};
        SAMPLE_COMM_VI_GetComboAttrBySns(static_cast<SAMPLE_SNS_TYPE_E>(17), 0, &a);
    });
    EXPECT_NE(out.find("not support enSnsType: 17"), std::string::npos);
}

TEST_F(Receiver, RefusedPairFailsBeforeAnythingIsSent) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    cfg.astViInfo[0].stSnsInfo.enSnsType = SONY_IMX477_MIPI_12M_30FPS_12BIT;
    cfg.astViInfo[0].stSnsInfo.MipiDev = 1;
    std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_StartMIPI(&cfg), HI_FAILURE); });
    EXPECT_NE(out.find("unsupported mipi dev :1 for SnsType :0"), std::string::npos) << out;
    EXPECT_NE(out.find("SAMPLE_COMM_VI_SetMipiAttr failed!"), std::string::npos) << out;
    // The first request would normally be the HS mode. An empty log shows that the pair is checked
    // before that, even though the message names the attribute step.
    EXPECT_TRUE(mpi_test::mipi_rx_log().empty());
    EXPECT_EQ(SAMPLE_COMM_VI_SetMipiAttr(&cfg), HI_FAILURE);
    EXPECT_TRUE(mpi_test::mipi_rx_log().empty());
}

// The attribute step's two trace lines: the fixed field list runs on into the
// next message.
TEST_F(Receiver, AttributeStepPrintsItsTraceLines) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    // The driver refuses attributes for a device without a clock, so a test that calls the
    // attribute step on its own has to switch the clock on first.
    ASSERT_EQ(SAMPLE_COMM_VI_EnableMipiClock(&cfg), 0);
    HI_S32 result = -1;
    const std::string out = stdout_of([&] { result = SAMPLE_COMM_VI_SetMipiAttr(&cfg); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find(": stcomboDevAttr.devno,stcomboDevAttr.input_mode, stcomboDevAttr.data_rate, "
                       "stcomboDevAttr.img_rect.x, stcomboDevAttr.img_rect.y, stcomboDevAttr.img_rect.width, "
                       "stcomboDevAttr.img_rect.height[SAMPLE_COMM_VI_SetMipiAttr]-"),
              std::string::npos)
        << out;
    EXPECT_TRUE(vi_test::printed_exactly(out, ": ============= MipiDev 2, SetMipiAttr enWDRMode: 0\n"));
}

TEST_F(Receiver, DoubleRateModesSendDataRateOne) {
    for (VI_VPSS_MODE_E mode : {VI_OFFLINE_VPSS_OFFLINE, VI_ONLINE_VPSS_ONLINE, VI_PARALLEL_VPSS_OFFLINE,
                                VI_PARALLEL_VPSS_PARALLEL}) {
        // Clears the log and the device state between modes, which is why the clock is enabled
        // again in each round.
        mpi_test::mipi_rx_reset();
        SAMPLE_VI_CONFIG_S cfg = running_config();
        cfg.astViInfo[0].stPipeInfo.enMastPipeMode = mode;
        ASSERT_EQ(SAMPLE_COMM_VI_EnableMipiClock(&cfg), 0);
        ASSERT_EQ(SAMPLE_COMM_VI_SetMipiAttr(&cfg), 0);
        const auto log = mpi_test::mipi_rx_log();
        ASSERT_TRUE(log.back().attr);
        // The comparison relies on the enum order: the two parallel modes come after the offline
        // and online ones. Those two send 1, and the other two send 0.
        EXPECT_EQ(log.back().attr->data_rate, mode >= VI_PARALLEL_VPSS_OFFLINE ? 1 : 0) << "mode " << mode;
    }
}

TEST_F(Receiver, SlvsInputUsesSlvsRequestsAndLayout) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    SAMPLE_VI_INFO_S& e = cfg.astViInfo[0];
    e.stSnsInfo.enSnsType = SONY_IMX277_SLVS_8M_30FPS_12BIT;
    // The combo device is looked up from the sensor kind and its index. Here it is 0, which
    // differs from the number in the attribute table.
    e.stSnsInfo.MipiDev = SAMPLE_COMM_VI_GetComboDevBySensor(SONY_IMX277_SLVS_8M_30FPS_12BIT, 0);
    ASSERT_EQ(SAMPLE_COMM_VI_StartMIPI(&cfg), 0);
    const auto n = count_by_nr(mpi_test::mipi_rx_log());
    // Requests 0x0E, 0x09 and 0x0A take the place of 0x0C, 0x07 and 0x08, which must not appear at
    // all. at() throws on a missing number, so an absent request fails the test too.
    EXPECT_EQ(n.at(0x0E), 1);
    EXPECT_EQ(n.at(0x09), 1);
    EXPECT_EQ(n.at(0x0A), 1);
    EXPECT_EQ(n.count(0x0C) + n.count(0x07) + n.count(0x08), 0u);
    const mpi_test::MipiRxAttr attr = *mpi_test::mipi_rx_device(0).attr;
    EXPECT_EQ(attr.devno, 0) << "the entry's combo device, not the table's 6";
    EXPECT_EQ(attr.input_mode, 4);
    EXPECT_EQ(attr.data_rate, 1);
    EXPECT_EQ(attr.slvs_word0, 1);
    EXPECT_EQ(attr.slvs_word1, 3936);
    EXPECT_EQ(attr.lanes, (std::array<int16_t, 8>{6, 4, 5, 0, 7, 2, -1, -1}));
    EXPECT_TRUE(attr.rest_zero);
}

TEST_F(Receiver, TwoInputsAndNoInputs) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    // Entries 1 and 2 are put on the working list at positions 0 and 1. Entry 0 keeps its settings
    // but is not listed, so it adds no requests.
    for (int slot : {1, 2}) {
        cfg.astViInfo[slot] = vi_test::sensor_entry(SONY_IMX334_MIPI_8M_30FPS_12BIT, slot, slot, slot);
        cfg.as32WorkingViId[slot - 1] = slot;
    }
    cfg.s32WorkingViNum = 2;
    ASSERT_EQ(SAMPLE_COMM_VI_StartMIPI(&cfg), 0);
    auto n = count_by_nr(mpi_test::mipi_rx_log());
    for (int nr : {0x0C, 0x07, 0x01, 0x08}) EXPECT_EQ(n[nr], 2) << "one per input, request " << nr;
    // The sensor requests go to sensors 0 to 3 however many inputs are listed, so two inputs still
    // give four of each.
    for (int nr : {0x10, 0x05, 0x06}) EXPECT_EQ(n[nr], 4) << "sensors 0-3, request " << nr;
    EXPECT_TRUE(mpi_test::mipi_rx_device(2).attr && mpi_test::mipi_rx_device(4).attr);

    mpi_test::mipi_rx_reset();
    cfg.s32WorkingViNum = 0;
    ASSERT_EQ(SAMPLE_COMM_VI_StartMIPI(&cfg), 0);
    n = count_by_nr(mpi_test::mipi_rx_log());
    // Without inputs the HS mode and the three sensor steps remain: 1 + 3 * 4 = 13.
    EXPECT_EQ(mpi_test::mipi_rx_log().size(), 13u);
    EXPECT_EQ(n[0x0B], 1);
    EXPECT_EQ(n[0x10] + n[0x05] + n[0x06], 12);
}

// One injected fault and its expected trace. A fault prints twice, once from the function that
// sends the request and once from StartMIPI, which names the step.
struct StepFault {
    int nr;
    int nth;                 // occurrence of that request that fails
    size_t sent;             // requests in the log, the failing one included
    const char* request_msg;
    const char* step_msg;
};

TEST_F(Receiver, StartStopsAtTheFailingStepAndUndoesNothing) {
    // sent follows from the start order. The third sensor clock request comes after HS mode,
    // device clock and device reset, so 3 + 3 = 6 requests are logged, the refused one included.
    const StepFault faults[] = {
        {0x0B, 1, 1, "HI_MIPI_SET_HS_MODE failed", "SAMPLE_COMM_VI_SetMipiHsMode failed!"},
        {0x0C, 1, 2, "MIPI_ENABLE_CLOCK 2 failed", "SAMPLE_COMM_VI_EnableMipiClock failed!"},
        {0x07, 1, 3, "RESET_MIPI 2 failed", "SAMPLE_COMM_VI_ResetMipi failed!"},
        {0x10, 3, 6, "HI_MIPI_ENABLE_SENSOR_CLOCK failed", "SAMPLE_COMM_VI_EnableSensorClock failed!"},
        {0x05, 1, 8, "HI_MIPI_RESET_SENSOR failed", "SAMPLE_COMM_VI_ResetSensor failed!"},
        {0x01, 1, 12, "MIPI_SET_DEV_ATTR failed", "SAMPLE_COMM_VI_SetMipiAttr failed!"},
        {0x08, 1, 13, "UNRESET_MIPI 2 failed", "SAMPLE_COMM_VI_UnresetMipi failed!"},
        {0x06, 4, 17, "HI_MIPI_UNRESET_SENSOR failed", "SAMPLE_COMM_VI_UnresetSensor failed!"},
    };
    for (const StepFault& f : faults) {
        SCOPED_TRACE(f.step_msg);
        mpi_test::mipi_rx_reset();
        mpi_test::mipi_rx_fail(f.nr, f.nth, EIO);
        SAMPLE_VI_CONFIG_S cfg = running_config();
        const std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_StartMIPI(&cfg), HI_FAILURE); });
        EXPECT_NE(out.find(f.request_msg), std::string::npos) << out;
        EXPECT_NE(out.find(f.step_msg), std::string::npos) << out;
        const auto log = mpi_test::mipi_rx_log();
        ASSERT_EQ(log.size(), f.sent);
        EXPECT_EQ(log.back().nr, f.nr);
        EXPECT_EQ(log.back().error, EIO);
        EXPECT_EQ(mpi_test::mipi_rx_open_descriptors(), 0);
    }
    // Nothing was undone: the last case left the clocks on and the device configured.
    EXPECT_TRUE(mpi_test::mipi_rx_device(2).mipi_clock);
    // The last row fails at the very last request, so all earlier steps took effect. Anyone who
    // calls the start has to run the stop after a failure.
    EXPECT_TRUE(mpi_test::mipi_rx_device(2).attr.has_value());
}

TEST_F(Receiver, StopSequenceAndItsFailure) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    ASSERT_EQ(SAMPLE_COMM_VI_StartMIPI(&cfg), 0);
    // The log keeps growing over both calls, so the start's length marks where the stop's requests
    // begin.
    const size_t started = mpi_test::mipi_rx_log().size();
    ASSERT_EQ(SAMPLE_COMM_VI_StopMIPI(&cfg), 0);
    auto log = mpi_test::mipi_rx_log();
    std::vector<int> nrs;
    for (size_t i = started; i < log.size(); ++i) nrs.push_back(log[i].nr);
    // Sensors are reset and lose their clocks first, then the device is reset, cleared and has its
    // clock switched off last.
    EXPECT_EQ(nrs, (std::vector<int>{0x05, 0x05, 0x05, 0x05, 0x11, 0x11, 0x11, 0x11, 0x07, 0x12, 0x0D}));
    const mpi_test::MipiRxDevice dev = mpi_test::mipi_rx_device(2);
    EXPECT_FALSE(dev.mipi_clock);
    EXPECT_TRUE(dev.mipi_reset);
    EXPECT_FALSE(dev.attr.has_value());
    EXPECT_EQ(dev.clears, 1);

    // The occurrence counts from this call: the stop above already sent one 0x12, and the next one
    // is the one that fails.
    mpi_test::mipi_rx_fail(0x12, 1, EBUSY);
    const std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_StopMIPI(&cfg), HI_FAILURE); });
    EXPECT_NE(out.find("MIPI_CLEAR 2 failed"), std::string::npos);
    EXPECT_NE(out.find("SAMPLE_COMM_VI_ClearMipi failed!"), std::string::npos);
    EXPECT_EQ(mpi_test::mipi_rx_log().back().nr, 0x12) << "the clock is not disabled after a failed clear";
}

TEST_F(Receiver, MissingNodeNullConfigAndOneSensorReset) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    mpi_test::mipi_rx_set_present(false);
    std::string out = stdout_of([&] { EXPECT_EQ(SAMPLE_COMM_VI_StartMIPI(&cfg), HI_FAILURE); });
    EXPECT_NE(out.find("open hi_mipi dev failed"), std::string::npos);
    EXPECT_NE(out.find("SAMPLE_COMM_VI_SetMipiHsMode failed!"), std::string::npos);
    // Each request function opens the node itself, so a missing node fails a single step as well
    // as the whole start.
    EXPECT_EQ(SAMPLE_COMM_VI_ResetSensor(&cfg), HI_FAILURE);
    mpi_test::mipi_rx_set_present(true);
    EXPECT_TRUE(mpi_test::mipi_rx_log().empty());

    out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VI_StartMIPI(nullptr), HI_FAILURE); });
    EXPECT_NE(out.find("SAMPLE_COMM_VI_StartMIPI: null ptr"), std::string::npos);
    // The single steps check for null themselves and print their own name, so they can be called
    // without going through StartMIPI or StopMIPI.
    out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VI_ClearMipi(nullptr), HI_FAILURE); });
    EXPECT_NE(out.find("SAMPLE_COMM_VI_ClearMipi: null ptr"), std::string::npos);
    EXPECT_TRUE(mpi_test::mipi_rx_log().empty());

    EXPECT_EQ(SAMPLE_COMM_VI_ResetSns(3), 0);
    ASSERT_EQ(mpi_test::mipi_rx_log().size(), 1u);
    EXPECT_EQ(mpi_test::mipi_rx_log()[0].code, 0x40046D05u);
    EXPECT_EQ(mpi_test::mipi_rx_log()[0].value, 3);
    mpi_test::mipi_rx_fail(0x05, 1, EIO);
    out = stdout_of([] { EXPECT_EQ(SAMPLE_COMM_VI_ResetSns(1), -1); });
    EXPECT_NE(out.find("HI_MIPI_RESET_SENSOR failed"), std::string::npos);
}

// An entry number out of range and a count that is too large are both refused before any request
// goes out, also by a single step.
TEST_F(Receiver, WorkingListNamingNoEntryIsRefused) {
    SAMPLE_VI_CONFIG_S cfg = running_config();
    cfg.as32WorkingViId[0] = 8;
    EXPECT_EQ(SAMPLE_COMM_VI_StartMIPI(&cfg), HI_FAILURE);
    cfg.as32WorkingViId[0] = 0;
    cfg.s32WorkingViNum = 9;
    EXPECT_EQ(SAMPLE_COMM_VI_EnableMipiClock(&cfg), HI_FAILURE);
    EXPECT_TRUE(mpi_test::mipi_rx_log().empty());
}

// The driver itself: the encoding of each request and its argument are checked.
TEST_F(Receiver, DriverChecksRequestsAndArguments) {
    const int fd = mpi_dev_open("/dev/hi_mipi", O_RDWR);
    ASSERT_GE(fd, 0);
    int32_t v = 2;
    struct Case {
        unsigned long request;
        int32_t value;
        int err;
    } cases[] = {
        {0x40046D02, 2, ENOTTY},  // a number the driver does not know
        {0x40046E0C, 2, ENOTTY},  // another type letter
        {0x80046D0C, 2, EINVAL},  // read instead of write
        {0x40086D0C, 2, EINVAL},  // wrong size
        {0x40046D0C, 8, EINVAL},  // combo device 8
        {0x40046D10, 4, EINVAL},  // sensor 4
        {0x40046D0C, 2, 0},
    };
    for (const Case& c : cases) {
        v = c.value;
        // A successful call does not clear errno, so it is zeroed here for the last row to compare
        // equal to 0.
        errno = 0;
        EXPECT_EQ(mpi_dev_ioctl(fd, c.request, &v), c.err ? -1 : 0) << std::hex << c.request;
        EXPECT_EQ(errno, c.err) << std::hex << c.request;
    }
    EXPECT_EQ(mpi_dev_ioctl(fd, HI_MIPI_RESET_MIPI, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);

    combo_dev_attr_t a{};
    SAMPLE_COMM_VI_GetComboAttrBySns(BT1120_2M_30FPS_8BIT, 3, &a);
    // The table stores device 2 for this kind whatever is asked for, so 3 has to be set by hand to
    // reach a device without a clock.
    a.devno = 3;
    EXPECT_EQ(mpi_dev_ioctl(fd, HI_MIPI_SET_DEV_ATTR, &a), -1) << "device 3 is not clocked";
    EXPECT_EQ(errno, EPERM);
    // Device 2 got its clock from the last table row, so the request passes the clock check and
    // fails on the lane number instead.
    a.devno = 2;
    a.mipi_attr.lane_id[0] = 16;
    EXPECT_EQ(mpi_dev_ioctl(fd, HI_MIPI_SET_DEV_ATTR, &a), -1) << "no lane 16";
    EXPECT_EQ(errno, EINVAL);
    mpi_dev_close(fd);
    // Refused requests are logged too: seven from the table, one with the null argument and two
    // attribute records.
    EXPECT_EQ(mpi_test::mipi_rx_log().size(), 10u);
}

}  // namespace
