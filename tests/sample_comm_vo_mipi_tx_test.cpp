// The MIPI DSI panel output: configuration and sequence per timing, the
// encoding of the command records, the waits, and refused requests.
#include <fcntl.h>
#include <gmock/gmock.h>

#include <map>
#include <numeric>

#include "hi_device.h"
#include "mpi_test.h"
#include "mpi_test_mipi_tx.h"
#include "sample_comm_vo.h"

namespace {

using mpi_test::MipiTxEvent;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Starts and stops the MIPI panel against a simulated driver and checks what that driver logged.
// Opens, configurations, commands, enables and closes go into one event log, and this hook adds
// the sample's waits to it in place of real sleeping, so the order of commands and waits can be
// compared. The fixture's start helper copies the log and the printed text, and the filters read
// that copy, so a test has to start the panel before it inspects events. The log, the open device
// and the sleep hook outlive a single test, which is why the fixture resets them around each one.
void record_wait(HI_U32 us) { mpi_test::mipi_tx_record_wait(us); }

// Keeps two snapshots, the printed text and the event log, both replaced by each call of the start
// helper. Events that happen later are not in the snapshot and have to be read from the live log.
class MipiTx : public ::testing::Test {
protected:
    void SetUp() override {
        mpi_test::mipi_tx_reset();
        SAMPLE_COMM_VO_SetSleepFn(record_wait);
    }
    void TearDown() override {
        // The panel keeps its device open after a successful start, so it is stopped here. The
        // stop comes before the reset so that its Close event is wiped with the rest of the log.
        SAMPLE_COMM_VO_StopMipiTx();
        SAMPLE_COMM_VO_SetSleepFn(nullptr);
        mpi_test::mipi_tx_reset();
    }
    // Returns the result unchecked, so that refused starts can use the same helper. Standard
    // output is captured only around the one call, which lets tests match the end of the text
    // exactly.
    HI_S32 start(VO_INTF_SYNC_E sync) {
        testing::internal::CaptureStdout();
        const HI_S32 r = SAMPLE_COMM_VO_StartMipiTx(sync);
        output_ = testing::internal::GetCapturedStdout();
        log_ = mpi_test::mipi_tx_log();
        return r;
    }
    // Filters the snapshot by kind and keeps the order of events, so index n in the result is the
    // nth event of that kind.
    std::vector<MipiTxEvent> of(MipiTxEvent::Kind kind) const {
        std::vector<MipiTxEvent> out;
        for (const auto& e : log_)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    std::vector<MipiTxEvent::Kind> kinds() const {
        std::vector<MipiTxEvent::Kind> out;
        for (const auto& e : log_) out.push_back(e.kind);
        return out;
    }
    std::string output_;
    std::vector<MipiTxEvent> log_;
};

// The portrait and landscape codes do not map one to one: 1080P30 yields 1080 by 1920 like the
// portrait timing, while 1080P60 yields 1920 by 1080. Only the two 720p timings select the
// 118-command sequence; the other rows, even 576P50, use the one with 13 commands.
TEST_F(MipiTx, TimingChoosesConfigurationAndPanelSequence) {
    struct Case {
        VO_INTF_SYNC_E sync;
        HI_U16 active, lines;
        HI_U32 data_rate, pixel_clk;
        size_t commands;
        const char* panel;
    } cases[] = {
        {VO_OUTPUT_720x1280_60, 720, 1280, 459, 74250, 118, "Init 720p screen."},
        {VO_OUTPUT_1080x1920_60, 1080, 1920, 945, 148500, 13, "Init 1080p screen."},
        {VO_OUTPUT_1080P30, 1080, 1920, 945, 148500, 13, "Init 1080p screen."},
        {VO_OUTPUT_1080P60, 1920, 1080, 945, 148500, 13, "Init 1080p screen."},
        {VO_OUTPUT_720P60, 1280, 720, 459, 74250, 118, "Init 720p screen."},
        {VO_OUTPUT_576P50, 720, 576, 459, 27000, 13, "Init 1080p screen."},
        {VO_OUTPUT_1024x768_60, 1024, 768, 495, 65000, 13, "Init 1080p screen."},
        {VO_OUTPUT_1280x1024_60, 1280, 1024, 495, 108000, 13, "Init 1080p screen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sync);
        // The previous round left its device open. Stopping first and resetting second removes
        // that device and its Close event, so the checks for one descriptor and no Close at the
        // end of the loop see this round alone.
        SAMPLE_COMM_VO_StopMipiTx();
        mpi_test::mipi_tx_reset();
        ASSERT_EQ(start(c.sync), HI_SUCCESS);
        EXPECT_THAT(output_, ::testing::HasSubstr(c.panel));
        const auto configs = of(MipiTxEvent::Config);
        ASSERT_EQ(configs.size(), 1u);
        const combo_dev_cfg_t& cfg = configs[0].config;
        EXPECT_EQ(cfg.sync_info.vid_pkt_size, c.active);
        EXPECT_EQ(cfg.sync_info.vid_active_lines, c.lines);
        EXPECT_EQ(cfg.phy_data_rate, c.data_rate);
        EXPECT_EQ(cfg.pixel_clk, c.pixel_clk);
        EXPECT_EQ(of(MipiTxEvent::Command).size(), c.commands);
        EXPECT_TRUE(mpi_test::mipi_tx_enabled());
        EXPECT_EQ(mpi_test::mipi_tx_open_descriptors(), 1) << "the device stays open while the panel runs";
        EXPECT_TRUE(of(MipiTxEvent::Close).empty());
    }
}

// The output's start opens the panel's device and keeps it open; the output's
// stop closes it. A second start lets the first device go.
TEST_F(MipiTx, DeviceOpenFromTheOutputsStartToItsStop) {
    ASSERT_TRUE(mpi_test::start_system());
    SAMPLE_VO_CONFIG_S cfg;
    ASSERT_EQ(SAMPLE_COMM_VO_GetDefConfig(&cfg), HI_SUCCESS);
    cfg.enVoIntfType = VO_INTF_MIPI;
    cfg.enIntfSync = VO_OUTPUT_1080x1920_60;
    testing::internal::CaptureStdout();
    ASSERT_EQ(SAMPLE_COMM_VO_StartVO(&cfg), HI_SUCCESS);
    EXPECT_TRUE(mpi_test::mipi_tx_enabled());
    EXPECT_EQ(mpi_test::mipi_tx_open_descriptors(), 1);
    // The explicit second start runs while the output's own start still holds a device. The count
    // staying at one shows that the first descriptor is released rather than leaked.
    ASSERT_EQ(SAMPLE_COMM_VO_StartMipiTx(cfg.enIntfSync), HI_SUCCESS);
    EXPECT_EQ(mpi_test::mipi_tx_open_descriptors(), 1) << "one device at a time";
    EXPECT_EQ(SAMPLE_COMM_VO_StopVO(&cfg), HI_SUCCESS);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mpi_test::mipi_tx_open_descriptors(), 0);
    // Read from the live log, since this test does not go through the start helper and its
    // snapshot is empty.
    EXPECT_EQ(mpi_test::mipi_tx_log().back().kind, MipiTxEvent::Close);
    mpi_test::reset_platform();
}

// Checks byte offsets rather than field names, because the driver receives this record as raw
// memory: a reordered or resized field would still compile but would move the values behind it.
TEST_F(MipiTx, ConfigurationRecordWireFormat) {
    ASSERT_EQ(start(VO_OUTPUT_720x1280_60), HI_SUCCESS);
    const combo_dev_cfg_t cfg = of(MipiTxEvent::Config).at(0).config;
    uint8_t bytes[52];
    memcpy(bytes, &cfg, sizeof bytes);
    // Builds the number from its lowest byte upwards, so the expected layout is little-endian. A
    // width of 720 is 0x02D0 and lies in memory as D0 02.
    auto u32 = [&](int at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
    auto u16 = [&](int at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(u32(0), 0u);
    EXPECT_THAT((std::vector<int>{u16(4), u16(6), u16(8), u16(10)}), ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(u32(12), 1u);
    EXPECT_EQ(u32(16), 0u);
    EXPECT_EQ(u32(20), 2u);
    std::vector<int> timing;
    // Ten 16-bit values fill bytes 24 to 43. The active width 720 is the first and the line count
    // 1280 the eighth, at byte 38; the data rate and pixel clock follow at 44 and 48 and end the
    // 52 bytes.
    for (int at = 24; at < 44; at += 2) timing.push_back(u16(at));
    EXPECT_THAT(timing, ElementsAre(720, 24, 99, 943, 4, 20, 8, 1280, 0, 0));
    EXPECT_EQ(u32(44), 459u);
    EXPECT_EQ(u32(48), 74250u);
}

TEST_F(MipiTx, Panel1080x1920SequenceAndWaits) {
    ASSERT_EQ(start(VO_OUTPUT_1080x1920_60), HI_SUCCESS);
    std::vector<std::tuple<int, int>> cmds;
    for (const auto& e : of(MipiTxEvent::Command)) {
        EXPECT_EQ(e.command.cmd, 0u) << "short writes carry no payload address";
        EXPECT_EQ(e.command.devno, 0u);
        // A short write has no payload, so its size field carries the data itself: the low byte is
        // the register and the high byte the value. 0xEEFF therefore writes 0xEE to register 0xFF.
        cmds.emplace_back(e.command.data_type, e.command.cmd_size);
    }
    EXPECT_THAT(cmds, ElementsAre(std::tuple(0x23, 0xEEFF), std::tuple(0x23, 0x4018), std::tuple(0x23, 0x0018),
                                  std::tuple(0x23, 0x00FF), std::tuple(0x23, 0x01FB), std::tuple(0x23, 0x0135),
                                  std::tuple(0x23, 0xFF51), std::tuple(0x23, 0x2C53), std::tuple(0x23, 0x0155),
                                  std::tuple(0x23, 0x24D3), std::tuple(0x23, 0x10D4), std::tuple(0x05, 0x0011),
                                  std::tuple(0x05, 0x0029)));
    std::vector<uint32_t> waits;
    for (const auto& e : of(MipiTxEvent::Wait)) waits.push_back(e.wait_us / 1000);
    EXPECT_THAT(waits, ElementsAre(1, 10, 20, 10, 10, 10, 1, 1, 1, 10, 10, 200, 10));
    // The last wait belongs to the start and is left out of the sum. The other twelve add up to
    // 284 ms, of which 200 ms pass just before the final command.
    EXPECT_EQ(std::accumulate(waits.begin(), waits.end() - 1, 0u), 284u);
    // The start's own 10 ms comes after the last command and before the enable;
    // the device stays open.
    const auto k = kinds();
    EXPECT_THAT(std::vector(k.end() - 3, k.end()),
                ElementsAre(MipiTxEvent::Command, MipiTxEvent::Wait, MipiTxEvent::Enable));
    EXPECT_EQ(k.front(), MipiTxEvent::Open);
}

// Checks the long sequence by structure instead of listing it in full. The type counts account for
// every row: 85 short writes of type 0x23 and 30 long writes leave three, which are the last three
// commands.
TEST_F(MipiTx, Panel720x1280SequenceStructure) {
    ASSERT_EQ(start(VO_OUTPUT_720x1280_60), HI_SUCCESS);
    const auto cmds = of(MipiTxEvent::Command);
    ASSERT_EQ(cmds.size(), 118u);
    std::map<int, int> types, long_sizes, long_regs;
    for (size_t i = 0; i < cmds.size(); ++i) {
        const cmd_info_t& c = cmds[i].command;
        ++types[c.data_type];
        if (c.data_type != MIPI_DSI_GENERIC_LONG_WRITE) continue;
        ++long_sizes[c.cmd_size];
        ++long_regs[cmds[i].payload.at(0)];
        ASSERT_GT(i, 0u);
        // A long write is expected to have a predecessor that sets register 0x00, so inserting a
        // command between such a pair breaks the sequence. The row in the messages counts from
        // one, the index from zero.
        const cmd_info_t& before = cmds[i - 1].command;
        EXPECT_EQ(before.data_type, 0x23) << "row " << i + 1;
        EXPECT_EQ(before.cmd_size & 0xFF, 0x00) << "row " << i + 1 << " follows a register-0x00 write";
        // Payload: register bytes, zero padding to a multiple of four, their count.
        const auto& p = cmds[i].payload;
        ASSERT_EQ(p.size(), c.cmd_size);
        EXPECT_EQ((p.size() - 1) % 4, 0u);
        // The last byte counts the data bytes, register included, and at most three zeros may pad
        // them. In a 25-byte payload the count must exceed 20; with 21, the bytes at 21, 22 and 23
        // are the padding the loop below checks.
        EXPECT_GT(p.back(), p.size() - 5);
        for (size_t b = p.back(); b + 1 < p.size(); ++b) EXPECT_EQ(p[b], 0) << "padding of row " << i + 1;
    }
    EXPECT_EQ(types[0x23], 85);
    EXPECT_EQ(types[0x29], 30);
    EXPECT_THAT(long_sizes, ElementsAre(std::pair(5, 4), std::pair(9, 2), std::pair(17, 5), std::pair(21, 17),
                                        std::pair(25, 2)));
    EXPECT_EQ(long_regs[0xD6], 6);
    EXPECT_EQ(long_regs[0xD9], 1);
    EXPECT_EQ(long_regs[0xC7], 16);
    // Sixteen groups of four rows start at index 10. The second row of a group writes a selector
    // to register 0xC6 that rises from 0x10 to 0x1F, so for g = 15 it is index 71 with 0x1FC6.
    for (int g = 0; g < 16; ++g) {
        EXPECT_EQ(cmds[10 + 4 * g].command.cmd_size, 0x0000);
        EXPECT_EQ(cmds[11 + 4 * g].command.cmd_size, ((0x10 + g) << 8) | 0xC6);
        EXPECT_EQ(cmds[13 + 4 * g].command.cmd_size, 21);
    }
    EXPECT_THAT(cmds[5].payload, ElementsAreArray({0xE1, 0x00, 0x22, 0x31, 0x43, 0x54, 0x63, 0x68, 0x96,
                                                   0x88, 0xA2, 0x61, 0x4C, 0x5F, 0x41, 0x42, 0x37, 0x2E,
                                                   0x26, 0x21, 0x1F, 0x00, 0x00, 0x00, 0x15}));
    // Both tables hold the same bytes once the leading register byte is skipped, so a change to
    // one has to be made in the other as well.
    EXPECT_EQ(std::vector(cmds[7].payload.begin() + 1, cmds[7].payload.end()),
              std::vector(cmds[5].payload.begin() + 1, cmds[5].payload.end()));
    EXPECT_THAT(cmds[1].payload, ElementsAre(0xFF, 0x12, 0x87, 0x01, 0x04));
    EXPECT_THAT(cmds[3].payload, ElementsAre(0xFF, 0x12, 0x87, 0x00, 0x03));
    // A count of 13 needs three zeros to reach 16, which makes this payload 17 bytes long with the
    // count.
    EXPECT_EQ(cmds[9].payload.back(), 0x0D);
    EXPECT_EQ(cmds[106].payload.size(), 21u);
    EXPECT_THAT(cmds[108].payload, ElementsAre(0xFF, 0xFF, 0xFF, 0xFF, 0x04));
    std::vector<std::tuple<int, int>> last;
    for (size_t i = 109; i < 118; ++i) last.emplace_back(cmds[i].command.data_type, cmds[i].command.cmd_size);
    EXPECT_THAT(last, ElementsAre(std::tuple(0x23, 0x0000), std::tuple(0x23, 0x0081), std::tuple(0x23, 0xFF51),
                                  std::tuple(0x23, 0x2453), std::tuple(0x23, 0x0155), std::tuple(0x23, 0x285E),
                                  std::tuple(0x05, 0x0011), std::tuple(0x05, 0x0029), std::tuple(0x15, 0x0035)));
    uint32_t total_ms = 0;
    for (const auto& e : of(MipiTxEvent::Wait)) total_ms += e.wait_us / 1000;
    // The sequence waits 335 ms by itself, and the start adds its own 10 ms before the enable.
    EXPECT_EQ(total_ms, 335u + 10u);
}

TEST_F(MipiTx, RefusedCommandStopsTheSequenceWithOneClose) {
    // The eleventh command request is refused. The driver logs accepted commands only, hence ten
    // in the log, and the failed start closes the device itself, leaving nothing for a later stop.
    mpi_test::mipi_tx_fail(_IOC_NR(HI_MIPI_TX_SET_CMD), 11, EIO);
    EXPECT_EQ(start(VO_OUTPUT_1080x1920_60), HI_FAILURE);
    EXPECT_THAT(output_, ::testing::EndsWith(": MIPI_TX SET CMD failed"));
    EXPECT_EQ(of(MipiTxEvent::Command).size(), 10u) << "nothing after the refused eleventh";
    EXPECT_EQ(of(MipiTxEvent::Close).size(), 1u);
    EXPECT_EQ(kinds().back(), MipiTxEvent::Close);
    EXPECT_TRUE(of(MipiTxEvent::Enable).empty());
    EXPECT_EQ(mpi_test::mipi_tx_open_descriptors(), 0);
}

// The command counts show where each request sits: configuration comes before the first command,
// so none are sent, while enable comes after all 13. No stop is needed between rounds because a
// failed start has already closed its device.
TEST_F(MipiTx, RefusedConfigurationOrEnableClosesTheDevice) {
    struct Case {
        unsigned nr;
        const char* message;
        size_t commands;
    } cases[] = {{_IOC_NR(HI_MIPI_TX_SET_DEV_CFG), "MIPI_TX SET_DEV_CONFIG failed", 0},
                 {_IOC_NR(HI_MIPI_TX_ENABLE), "MIPI_TX enable failed", 13}};
    for (const Case& c : cases) {
        mpi_test::mipi_tx_reset();
        mpi_test::mipi_tx_fail(c.nr, 1, EIO);
        EXPECT_EQ(start(VO_OUTPUT_1080x1920_60), HI_FAILURE);
        EXPECT_THAT(output_, ::testing::EndsWith(std::string(": ") + c.message));
        EXPECT_EQ(of(MipiTxEvent::Command).size(), c.commands);
        EXPECT_EQ(of(MipiTxEvent::Close).size(), 1u);
        EXPECT_FALSE(mpi_test::mipi_tx_enabled());
    }
    // With the device missing, the start fails at the open, before any request could be made.
    mpi_test::set_device_present(MIPI_TX_DEV_NAME, false);
    EXPECT_EQ(start(VO_OUTPUT_1080x1920_60), HI_FAILURE);
    EXPECT_THAT(output_, ::testing::EndsWith(": open hi_mipi_tx dev failed"));
}

// Talks to the simulated driver directly, without the sample code, to pin down the errors the
// other tests rely on. The error number is read right after each call, before another call can
// replace it.
TEST_F(MipiTx, DriverChecksRequestSizesAndPayloadAddresses) {
    const int fd = mpi_dev_open(MIPI_TX_DEV_NAME, O_RDWR);
    ASSERT_GE(fd, 0);
    combo_dev_cfg_t cfg{};
    // The request code has the argument size built in, so number 1 combined with the size of the
    // command record no longer matches the configuration request and is refused as invalid.
    EXPECT_EQ(mpi_dev_ioctl(fd, _IOW('t', 1, cmd_info_t), &cfg), -1) << "number 1 with a 16-byte argument";
    EXPECT_EQ(errno, EINVAL);
    // Announces five payload bytes but gives address zero, so the driver has nothing to copy from
    // and reports a bad address.
    cmd_info_t cmd{0, MIPI_DSI_GENERIC_LONG_WRITE, 5, 0};
    EXPECT_EQ(mpi_dev_ioctl(fd, HI_MIPI_TX_SET_CMD, &cmd), -1) << "a long write without its payload";
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(mpi_dev_ioctl(fd, _IO('t', 9), nullptr), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(mpi_dev_close(fd), 0);
    EXPECT_TRUE(of(MipiTxEvent::Command).empty());
}

}  // namespace
