// The MIPI DSI panel output: transmitter configuration per timing, the
// panels' initialisation sequences, and the transmitter enable.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "hi_device.h"
#include "hi_mipi_tx.h"
#include "sample_comm_vo.h"

namespace {

// ---- transmitter configurations ------------------------------------------

constexpr combo_dev_cfg_t panel_config(sync_info_t sync, HI_U32 data_rate, HI_U32 pixel_clk) {
    return combo_dev_cfg_t{0, {0, 1, 2, 3}, OUTPUT_MODE_DSI_VIDEO, BURST_MODE, OUT_FORMAT_RGB_24_BIT,
                           sync, data_rate, pixel_clk};
}

// Timing fields: active pixels, h sync, h back porch, line total, v sync,
// v back porch, v front porch, active lines.
constexpr combo_dev_cfg_t MIPI_TX_720X576_50_CONFIG =
    panel_config({720, 64, 68, 864, 5, 39, 5, 576, 0, 0}, 459, 27000);
constexpr combo_dev_cfg_t MIPI_TX_1280X720_60_CONFIG =
    panel_config({1280, 40, 220, 1650, 5, 20, 5, 720, 0, 0}, 459, 74250);
constexpr combo_dev_cfg_t MIPI_TX_1024X768_60_CONFIG =
    panel_config({1024, 136, 160, 1344, 6, 29, 3, 768, 0, 0}, 495, 65000);
constexpr combo_dev_cfg_t MIPI_TX_1280x1024_60_CONFIG =
    panel_config({1280, 112, 248, 1688, 3, 38, 1, 1024, 0, 0}, 495, 108000);
constexpr combo_dev_cfg_t MIPI_TX_1920X1080_60_CONFIG =
    panel_config({1920, 44, 148, 2200, 5, 36, 4, 1080, 0, 0}, 945, 148500);
constexpr combo_dev_cfg_t MIPI_TX_720X1280_60_CONFIG =
    panel_config({720, 24, 99, 943, 4, 20, 8, 1280, 0, 0}, 459, 74250);
constexpr combo_dev_cfg_t MIPI_TX_1080X1920_60_CONFIG =
    panel_config({1080, 8, 20, 1238, 10, 26, 16, 1920, 0, 0}, 945, 148500);

const combo_dev_cfg_t& config_for(VO_INTF_SYNC_E sync) {
    switch (sync) {
        case VO_OUTPUT_720P60: return MIPI_TX_1280X720_60_CONFIG;
        case VO_OUTPUT_1080P60: return MIPI_TX_1920X1080_60_CONFIG;
        case VO_OUTPUT_576P50: return MIPI_TX_720X576_50_CONFIG;
        case VO_OUTPUT_1024x768_60: return MIPI_TX_1024X768_60_CONFIG;
        case VO_OUTPUT_1280x1024_60: return MIPI_TX_1280x1024_60_CONFIG;
        case VO_OUTPUT_720x1280_60: return MIPI_TX_720X1280_60_CONFIG;
        default: return MIPI_TX_1080X1920_60_CONFIG;
    }
}

// ---- panel commands -------------------------------------------------------

struct PanelCmd {
    HI_U16 type;
    HI_U16 size;           // short writes: the parameter bytes, the first in the low byte
    HI_U8 reg;             // long writes: the register ...
    const HI_U8* params;   // ... and its parameters
    HI_U8 param_count;
    HI_U16 wait_ms;        // after the command
};

constexpr PanelCmd short_write(HI_U16 size, HI_U16 wait_ms = 1) {
    return {MIPI_DSI_GENERIC_SHORT_WRITE_2_PARAM, size, 0, nullptr, 0, wait_ms};
}
constexpr PanelCmd long_write(HI_U8 reg, const HI_U8* params, HI_U8 count, HI_U16 wait_ms = 1) {
    return {MIPI_DSI_GENERIC_LONG_WRITE, 0, reg, params, count, wait_ms};
}
constexpr PanelCmd dcs(HI_U16 type, HI_U16 size, HI_U16 wait_ms) { return {type, size, 0, nullptr, 0, wait_ms}; }

// A write of register 0x00: the address offset of the register write after it.
constexpr PanelCmd offset(HI_U8 value) { return short_write(HI_U16(value << 8)); }

const PanelCmd k1080x1920[] = {
    short_write(0xEEFF, 1), short_write(0x4018, 10), short_write(0x0018, 20), short_write(0x00FF, 10),
    short_write(0x01FB, 10), short_write(0x0135, 10), short_write(0xFF51, 1), short_write(0x2C53, 1),
    short_write(0x0155, 1), short_write(0x24D3, 10), short_write(0x10D4, 10),
    dcs(MIPI_DSI_DCS_SHORT_WRITE, 0x0011, 200),  // exit sleep mode
    dcs(MIPI_DSI_DCS_SHORT_WRITE, 0x0029, 0),    // set display on
};

// ---- 720x1280 panel: values from its datasheet, to be supplied -------------
// The structure of rows 11-106 of the sequence is fixed (order, data types,
// sizes, register pairing, waits); these bytes of it are not known here and
// stay zero until the panel's datasheet values are filled in.
constexpr int kC7Groups = 16, kC7Params = 18;
constexpr HI_U8 kDatasheetC7[kC7Groups][kC7Params] = {};  // register C7 of each group
constexpr HI_U8 kDatasheetOffsets[15] = {};               // register-0x00 writes of rows 75-103
constexpr HI_U16 kDatasheetShorts[8] = {};                // short writes of rows 76-104 (register in the low byte)
constexpr HI_U8 kDatasheetD6Long[4][15] = {};             // rows 78, 82, 86, 90
constexpr HI_U8 kDatasheetD6Short[2][7] = {};             // rows 94, 98
constexpr HI_U8 kDatasheetD9[3] = {};                     // row 102
// ---------------------------------------------------------------------------

constexpr HI_U8 kGamma[] = {0x00, 0x22, 0x31, 0x43, 0x54, 0x63, 0x68, 0x96, 0x88, 0xA2,
                            0x61, 0x4C, 0x5F, 0x41, 0x42, 0x37, 0x2E, 0x26, 0x21, 0x1F};
constexpr HI_U8 kEnableCmd2[] = {0x12, 0x87, 0x01};
constexpr HI_U8 kEnableOrise[] = {0x12, 0x87};
constexpr HI_U8 kPwmFirst[] = {0xE8, 0xFF, 0xA3, 0xFF, 0xA3, 0xFF, 0x05, 0x03, 0x05, 0x03, 0x05, 0x03};
constexpr HI_U8 kPwmLast[] = {0x7F, 0x87, 0x8F, 0x97, 0x9F, 0xA7, 0xAF, 0xB7,
                              0xBF, 0xC7, 0xCF, 0xD7, 0xDF, 0xE7, 0xEF, 0xF7};
constexpr HI_U8 kDisableCmd2[] = {0xFF, 0xFF, 0xFF};

std::vector<PanelCmd> sequence_720x1280() {
    std::vector<PanelCmd> s = {
        offset(0x00), long_write(0xFF, kEnableCmd2, sizeof kEnableCmd2),
        offset(0x80), long_write(0xFF, kEnableOrise, sizeof kEnableOrise),
        offset(0x00), long_write(0xE1, kGamma, sizeof kGamma),
        offset(0x00), long_write(0xE2, kGamma, sizeof kGamma),
        offset(0x91), long_write(0xCA, kPwmFirst, sizeof kPwmFirst),
    };
    for (int g = 0; g < kC7Groups; ++g) {  // rows 11-74
        s.push_back(offset(0x00));
        s.push_back(short_write(HI_U16(((0x10 + g) << 8) | 0xC6)));
        s.push_back(offset(0x00));
        s.push_back(long_write(0xC7, kDatasheetC7[g], kC7Params));
    }
    // Rows 75-106: fifteen register writes, each after its offset, then two offsets.
    const PanelCmd mid[] = {
        short_write(kDatasheetShorts[0]), long_write(0xD6, kDatasheetD6Long[0], 15),
        short_write(kDatasheetShorts[1]), long_write(0xD6, kDatasheetD6Long[1], 15),
        short_write(kDatasheetShorts[2]), long_write(0xD6, kDatasheetD6Long[2], 15),
        short_write(kDatasheetShorts[3]), long_write(0xD6, kDatasheetD6Long[3], 15),
        short_write(kDatasheetShorts[4]), long_write(0xD6, kDatasheetD6Short[0], 7),
        short_write(kDatasheetShorts[5]), long_write(0xD6, kDatasheetD6Short[1], 7),
        short_write(kDatasheetShorts[6]), long_write(0xD9, kDatasheetD9, 3),
        short_write(kDatasheetShorts[7]),
    };
    for (size_t i = 0; i < sizeof mid / sizeof mid[0]; ++i) {
        s.push_back(offset(kDatasheetOffsets[i]));
        s.push_back(mid[i]);
    }
    const PanelCmd tail[] = {
        offset(0x00), offset(0x00),                                 // rows 105, 106
        long_write(0xCA, kPwmLast, sizeof kPwmLast),                // 107
        offset(0x00), long_write(0xFF, kDisableCmd2, sizeof kDisableCmd2),
        offset(0x00), short_write(0x0081),                          // 110, 111
        short_write(0xFF51), short_write(0x2453), short_write(0x0155), short_write(0x285E),
        dcs(MIPI_DSI_DCS_SHORT_WRITE, 0x0011, 200),                 // exit sleep mode
        dcs(MIPI_DSI_DCS_SHORT_WRITE, 0x0029, 10),                  // set display on
        dcs(MIPI_DSI_DCS_SHORT_WRITE_PARAM, 0x0035, 10),            // set tear on
    };
    s.insert(s.end(), std::begin(tail), std::end(tail));
    return s;
}

// ---- sending ----------------------------------------------------------------

// Long-write payloads are built here: register bytes, zeros to the next
// multiple of four, and the count of register bytes.
constexpr size_t kScratchSize = 32;

void default_sleep(HI_U32 us) { usleep(us); }

// The transmitter's device while the panel output runs, else -1.
HI_S32 g_mipi_tx_fd = -1;
SAMPLE_VO_SLEEP_FN g_sleep = default_sleep;

// Fills the command record; false when a long write does not fit the scratch buffer.
bool fill_command(const PanelCmd& c, HI_U8 (&scratch)[kScratchSize], cmd_info_t* info) {
    *info = cmd_info_t{};
    info->devno = 0;
    info->data_type = c.type;
    if (c.type != MIPI_DSI_GENERIC_LONG_WRITE) {
        info->cmd_size = c.size;
        info->cmd = 0;
        return true;
    }
    const size_t count = size_t(c.param_count) + 1;
    const size_t padded = (count + 3) / 4 * 4;
    if (padded + 1 > kScratchSize) return false;
    memset(scratch, 0, sizeof scratch);
    scratch[0] = c.reg;
    if (c.param_count) memcpy(scratch + 1, c.params, c.param_count);
    scratch[padded] = HI_U8(count);
    info->cmd_size = HI_U16(padded + 1);
    info->cmd = HI_U64(reinterpret_cast<uintptr_t>(scratch));
    return true;
}

HI_S32 send_sequence(HI_S32 fd, const PanelCmd* cmds, size_t count) {
    HI_U8 scratch[kScratchSize];
    for (size_t i = 0; i < count; ++i) {
        cmd_info_t info;
        if (!fill_command(cmds[i], scratch, &info) || mpi_dev_ioctl(fd, HI_MIPI_TX_SET_CMD, &info) < 0) {
            SAMPLE_PRT("MIPI_TX SET CMD failed");
            return HI_FAILURE;
        }
        if (cmds[i].wait_ms) g_sleep(HI_U32(cmds[i].wait_ms) * 1000);
    }
    return HI_SUCCESS;
}

}  // namespace

HI_VOID SAMPLE_COMM_VO_SetSleepFn(SAMPLE_VO_SLEEP_FN pfnSleep) { g_sleep = pfnSleep ? pfnSleep : default_sleep; }

HI_S32 SAMPLE_PRIVATE_VO_InitScreen1080x1920(HI_S32 fd) {
    return send_sequence(fd, k1080x1920, sizeof k1080x1920 / sizeof k1080x1920[0]);
}

HI_S32 SAMPLE_PRIVATE_VO_InitScreen720x1280(HI_S32 fd) {
    const std::vector<PanelCmd> cmds = sequence_720x1280();
    return send_sequence(fd, cmds.data(), cmds.size());
}

HI_S32 SAMPLE_PRIVATE_VO_InitMipiTxScreen(VO_INTF_SYNC_E enIntfSync, HI_S32 fd) {
    if (enIntfSync == VO_OUTPUT_720P60 || enIntfSync == VO_OUTPUT_720x1280_60) {
        SAMPLE_PRT("%s,%d,Init 720p screen.\n", __FUNCTION__, __LINE__);
        return SAMPLE_PRIVATE_VO_InitScreen720x1280(fd);
    }
    SAMPLE_PRT("%s,%d,Init 1080p screen.\n", __FUNCTION__, __LINE__);
    return SAMPLE_PRIVATE_VO_InitScreen1080x1920(fd);
}

HI_S32 SAMPLE_COMM_VO_StartMipiTx(VO_INTF_SYNC_E enIntfSync) {
    SAMPLE_COMM_VO_StopMipiTx();  // a panel started before lets its device go first
    const HI_S32 fd = mpi_dev_open(MIPI_TX_DEV_NAME, O_RDWR);
    if (fd < 0) {
        SAMPLE_PRT("open hi_mipi_tx dev failed");
        return HI_FAILURE;
    }
    combo_dev_cfg_t cfg = config_for(enIntfSync);
    if (mpi_dev_ioctl(fd, HI_MIPI_TX_SET_DEV_CFG, &cfg) < 0) {
        SAMPLE_PRT("MIPI_TX SET_DEV_CONFIG failed");
        mpi_dev_close(fd);
        return HI_FAILURE;
    }
    if (SAMPLE_PRIVATE_VO_InitMipiTxScreen(enIntfSync, fd) != HI_SUCCESS) {
        mpi_dev_close(fd);
        return HI_FAILURE;
    }
    g_sleep(10 * 1000);
    if (mpi_dev_ioctl(fd, HI_MIPI_TX_ENABLE, NULL) < 0) {
        SAMPLE_PRT("MIPI_TX enable failed");
        mpi_dev_close(fd);
        return HI_FAILURE;
    }
    g_mipi_tx_fd = fd;  // open while the panel output runs
    return HI_SUCCESS;
}

HI_VOID SAMPLE_COMM_VO_StopMipiTx(void) {
    if (g_mipi_tx_fd < 0) return;
    mpi_dev_close(g_mipi_tx_fd);
    g_mipi_tx_fd = -1;
}
