// The local input's combo receiver, configured through "/dev/hi_mipi": the
// attribute records per input kind and device, the single requests, and the
// receiver start and stop.
#include <fcntl.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "hi_device.h"
#include "sample_comm_vi.h"
#include "sample_comm_vi_entries.h"
#include "securec.h"

namespace {

// with_node opens this node for one group of requests and closes it again, so no descriptor
// outlives a call and the public functions can be called in any order as far as the descriptor is
// concerned.
constexpr const char* kMipiNode = "/dev/hi_mipi";

// One family of attribute records. A family either has one record per device
// in `devices` (the lanes of the nth device are 4n to 4n+3), or, with no
// devices listed, one record for every device with the lanes given.
struct ComboFamily {
    // Both ends are included, so a family covers a run of neighbouring enum values. Renumbering or
    // inserting kinds in the enum changes which family they fall into.
    SAMPLE_SNS_TYPE_E first_kind, last_kind;
    // The position in this list sets the lanes, not the device number. In {0, 1, 4} device 4 is at
    // position 2 and gets lanes 8 to 11.
    std::vector<combo_dev_t> devices;
    combo_dev_t devno;  // stored device of a single record
    input_mode_t mode;
    // Starting value for the record; SetMipiAttr raises it to 1 for the parallel master pipe
    // modes.
    HI_S32 data_rate;
    img_rect_t rect;
    // Both codes go to the driver unchanged, in the MIPI or the SLVS part of the record depending
    // on the mode.
    HI_S32 width_code, wdr_code;
    // Copied for SLVS families; make_record ignores them in the other modes.
    HI_S32 slvs_word0, slvs_word1;
    // Read when `devices` is empty. A family with listed devices has its lanes computed in
    // records(), and its row carries kNoLanes as a filler.
    HI_S16 lanes[MIPI_LANE_NUM];
};

// Filler for rows whose lanes are computed; -1 marks a slot without a lane.
constexpr HI_S16 kNoLanes[MIPI_LANE_NUM] = {-1, -1, -1, -1, -1, -1, -1, -1};
constexpr HI_S16 kLanes0to3[MIPI_LANE_NUM] = {0, 1, 2, 3, -1, -1, -1, -1};
// The index is the slot and the value is the lane, so slot 0 takes lane 6 and slot 3 takes lane 0.
// The order matters and must not be sorted.
constexpr HI_S16 kSlvs8Lanes[MIPI_LANE_NUM] = {6, 4, 5, 0, 7, 2, 1, 3};
// The same order as the 8-lane table for the first six slots, with the last two left empty.
constexpr HI_S16 kSlvs6Lanes[MIPI_LANE_NUM] = {6, 4, 5, 0, 7, 2, -1, -1};

// An array member cannot be initialised from another array, so the macro spells out the eight
// elements.
#define LANES(l) {l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]}
// Must stay above kFamilies, which copies it during initialisation; objects in one source file are
// initialised in the order they are defined.
const std::vector<combo_dev_t> kChn0246 = {0, 2, 4, 6};

// A row's index is its family number and half of the key in records(), so both lookups must walk
// this same table. Kind ranges should stay disjoint, because find_combo_attr stops at the first
// family that contains the kind. The device stored in a single-record row, 6 or 2, is replaced by
// the entry's own device in SetMipiAttr.
const ComboFamily kFamilies[] = {
    // MIPI_4lane_CHN{0,2,4,6}_SENSOR_IMX477_12BIT_12M_NOWDR_ATTR
    {SONY_IMX477_MIPI_12M_30FPS_12BIT, SONY_IMX477_MIPI_12M_30FPS_12BIT, kChn0246, 0, INPUT_MODE_MIPI, 0,
     {0, 0, 4000, 3000}, 2, 0, 0, 0, LANES(kNoLanes)},
    // MIPI_4lane_CHN{0,2,4,6}_SENSOR_IMX477_10BIT_9M_NOWDR_ATTR
    {SONY_IMX477_MIPI_9M_50FPS_10BIT, SONY_IMX477_MIPI_9M_60FPS_10BIT, kChn0246, 0, INPUT_MODE_MIPI, 0,
     {0, 0, 3000, 3000}, 1, 0, 0, 0, LANES(kNoLanes)},
    // MIPI_4lane_CHN{0,2,4,6}_SENSOR_IMX477_10BIT_8M_NOWDR_ATTR
    {SONY_IMX477_MIPI_8M_60FPS_10BIT, SONY_IMX477_MIPI_8M_60FPS_10BIT, kChn0246, 0, INPUT_MODE_MIPI, 0,
     {0, 0, 3840, 2160}, 1, 0, 0, 0, LANES(kNoLanes)},
    // MIPI_4lane_CHN{0,2,4,6}_SENSOR_IMX477_12BIT_8M_NOWDR_ATTR
    {SONY_IMX477_MIPI_8M_30FPS_12BIT, SONY_IMX477_MIPI_8M_30FPS_12BIT, kChn0246, 0, INPUT_MODE_MIPI, 0,
     {0, 0, 3840, 2160}, 2, 0, 0, 0, LANES(kNoLanes)},
    // MIPI_4lane_CHN{0,1,4}_SENSOR_IMX290_12BIT_2M_NOWDR_ATTR
    {SONY_IMX290_MIPI_2M_30FPS_12BIT, SONY_IMX290_MIPI_2M_30FPS_12BIT, {0, 1, 4}, 0, INPUT_MODE_MIPI, 0,
     {0, 0, 1920, 1080}, 2, 0, 0, 0, LANES(kNoLanes)},
    // MIPI_4lane_CHN0_SENSOR_IMX290_10BIT_2M_WDR3to1_ATTR
    {SONY_IMX290_MIPI_2M_30FPS_12BIT_WDR3TO1, SONY_IMX290_MIPI_2M_30FPS_12BIT_WDR3TO1, {}, 0, INPUT_MODE_MIPI, 0,
     {0, 0, 1920, 1080}, 1, 3, 0, 0, LANES(kLanes0to3)},
    // MIPI_4lane_CHN{0,2,4,6}_SENSOR_IMX334_12BIT_8M_NOWDR_ATTR
    {SONY_IMX334_SLAVE_MIPI_8M_30FPS_12BIT, SONY_IMX334_MIPI_8M_30FPS_12BIT, kChn0246, 0, INPUT_MODE_MIPI, 0,
     {0, 0, 3840, 2160}, 2, 0, 0, 0, LANES(kNoLanes)},
    // MIPI_4lane_CHN{0,2,4,6}_SENSOR_IMX334_12BIT_8M_WDR2to1_ATTR
    {SONY_IMX334_MIPI_8M_30FPS_12BIT_WDR2TO1, SONY_IMX334_MIPI_8M_30FPS_12BIT_WDR2TO1, kChn0246, 0,
     INPUT_MODE_MIPI, 0, {0, 0, 3840, 2160}, 2, 0, 0, 0, LANES(kNoLanes)},
    // SLVS_8lane_CHN0_SENSOR_IMX277_10BIT_8M_NOWDR_ATTR
    {SONY_IMX277_SLVS_8M_120FPS_10BIT, SONY_IMX277_SLVS_8M_120FPS_10BIT, {}, 6, INPUT_MODE_SLVS, 1,
     {164, 24, 3840, 2160}, 1, 0, 1, 4200, LANES(kSlvs8Lanes)},
    // SLVS_6lane_CHN0_SENSOR_IMX277_12BIT_8M_NOWDR_ATTR
    {SONY_IMX277_SLVS_8M_30FPS_12BIT, SONY_IMX277_SLVS_8M_60FPS_12BIT, {}, 6, INPUT_MODE_SLVS, 1,
     {48, 24, 3840, 2160}, 2, 0, 1, 3936, LANES(kSlvs6Lanes)},
    // SLVS_6lane_CHN0_SENSOR_IMX277_12BIT_12M_NOWDR_ATTR
    {SONY_IMX277_SLVS_12M_30FPS_12BIT, SONY_IMX277_SLVS_12M_30FPS_12BIT, {}, 6, INPUT_MODE_SLVS, 1,
     {54, 38, 4000, 3000}, 2, 0, 1, 4104, LANES(kSlvs6Lanes)},
    // SLVS_6lane_CHN0_SENSOR_IMX277_12BIT_2M_NOWDR_ATTR
    {SONY_IMX277_SLVS_2M_240FPS_12BIT, SONY_IMX277_SLVS_2M_240FPS_12BIT, {}, 6, INPUT_MODE_SLVS, 1,
     {24, 18, 1920, 1080}, 2, 0, 1, 1968, LANES(kSlvs6Lanes)},
    // MIPI_BT1120_ATTR
    {BT1120_2M_30FPS_8BIT, BT1120_2M_30FPS_8BIT, {}, 2, INPUT_MODE_BT1120, 0, {0, 0, 1920, 1080}, 4, 0, 0, 0,
     LANES(kLanes0to3)},
};
#undef LANES

// `lanes` is passed separately from the family because computed lanes differ from the ones in the
// row.
combo_dev_attr_t make_record(const ComboFamily& f, combo_dev_t devno, const HI_S16* lanes) {
    combo_dev_attr_t a{};
    a.devno = devno;
    a.input_mode = f.mode;
    a.data_rate = f.data_rate;
    a.img_rect = f.rect;
    // The two parts share a union and place their lanes differently, at byte 36 for MIPI and byte
    // 44 for SLVS. Filling the part that does not match input_mode would put the lanes where the
    // driver does not look for them.
    if (f.mode == INPUT_MODE_SLVS) {
        a.slvs_attr.input_data_type = f.width_code;
        a.slvs_attr.wdr_mode = f.wdr_code;
        a.slvs_attr.driver_word0 = f.slvs_word0;
        a.slvs_attr.driver_word1 = f.slvs_word1;
        for (int i = 0; i < MIPI_LANE_NUM; ++i) a.slvs_attr.lane_id[i] = lanes[i];
    } else {
        a.mipi_attr.input_data_type = f.width_code;
        a.mipi_attr.wdr_mode = f.wdr_code;
        for (int i = 0; i < MIPI_LANE_NUM; ++i) a.mipi_attr.lane_id[i] = lanes[i];
    }
    return a;
}

// Every record, by (family, device); a single record under device -1.
const std::map<std::pair<int, combo_dev_t>, combo_dev_attr_t>& records() {
    // Built on the first call and kept until the program ends, so pointers into it stay valid. C++
    // makes this first initialisation thread-safe, and nothing changes the map afterwards.
    static const auto table = [] {
        std::map<std::pair<int, combo_dev_t>, combo_dev_attr_t> t;
        for (int fi = 0; fi < int(std::size(kFamilies)); ++fi) {
            const ComboFamily& f = kFamilies[fi];
            if (f.devices.empty()) {
                // -1 stands for every device here; find_combo_attr swaps the caller's device for
                // -1 when the family lists none.
                t[{fi, -1}] = make_record(f, f.devno, f.lanes);
                continue;
            }
            for (size_t n = 0; n < f.devices.size(); ++n) {
                // Slots 4 to 7 keep -1, since each listed device uses four lanes.
                HI_S16 lanes[MIPI_LANE_NUM] = {-1, -1, -1, -1, -1, -1, -1, -1};
                // For kChn0246, device 2 is at n = 1 and gets lanes 4 to 7, and device 6 is at n =
                // 3 and gets lanes 12 to 15.
                for (int i = 0; i < 4; ++i) lanes[i] = HI_S16(4 * n + i);
                t[{fi, f.devices[n]}] = make_record(f, f.devices[n], lanes);
            }
        }
        return t;
    }();
    return table;
}

// The cast turns a negative kind into a very large number, so one comparison rejects values on
// both sides of the range. It relies on the BT.1120 kind being the last real one in the enum.
bool known_kind(SAMPLE_SNS_TYPE_E kind) { return static_cast<unsigned>(kind) <= BT1120_2M_30FPS_8BIT; }

// The record of a kind on a device; null when the kind's family has no record
// for the device. An unknown kind takes the kind-0, device-0 record.
const combo_dev_attr_t* find_combo_attr(SAMPLE_SNS_TYPE_E kind, combo_dev_t dev) {
    // The kind passed on is itself known, so the call goes one level deep and no further.
    if (!known_kind(kind)) return find_combo_attr(SONY_IMX477_MIPI_12M_30FPS_12BIT, 0);
    for (int fi = 0; fi < int(std::size(kFamilies)); ++fi) {
        const ComboFamily& f = kFamilies[fi];
        if (kind < f.first_kind || kind > f.last_kind) continue;
        // A single-record family accepts any device, while a family with a list accepts just those
        // listed. Device 1 has a record for the IMX290 linear kind but gives null for the IMX477
        // kinds.
        auto it = records().find({fi, f.devices.empty() ? -1 : dev});
        return it == records().end() ? nullptr : &it->second;
    }
    return nullptr;
}

// True when every working entry's (kind, device) pair has a record; prints
// the first that has none.
bool combo_attrs_known(SAMPLE_VI_CONFIG_S* config) {
    for (HI_S32 i = 0; i < config->s32WorkingViNum; ++i) {
        const SAMPLE_SENSOR_INFO_S& s = vi_working_entry(config, i).stSnsInfo;
        // An unknown kind passes this test, because the lookup falls back to the first record
        // instead of returning null.
        if (!find_combo_attr(s.enSnsType, s.MipiDev)) {
            SAMPLE_PRT("unsupported mipi dev :%d for SnsType :%d\n", s.MipiDev, s.enSnsType);
            return false;
        }
    }
    return true;
}

// Opens the node, runs `body` with it and closes it again.
template <class Body>
HI_S32 with_node(const char* func, int line, Body body) {
    // The descriptor belongs to this function; `body` borrows it and must not close or keep it.
    const int fd = mpi_dev_open(kMipiNode, O_RDWR);
    if (fd < 0) {
        vi_print_at(func, line, "open hi_mipi dev failed\n");
        return HI_FAILURE;
    }
    // The status of the body is what the caller gets, and the node is closed whether the body
    // succeeded or failed.
    const HI_S32 ret = body(fd);
    mpi_dev_close(fd);
    return ret;
}

// Sends one 4-byte request; prints `fail` (with the value) when it fails.
HI_S32 send_value(int fd, unsigned long request, HI_S32 value, const char* func, int line, const char* fail) {
    // The driver reads the argument through a pointer, four bytes as encoded in the request code.
    // `value` is this function's own copy, so the caller can pass a constant or a loop index.
    const int ret = mpi_dev_ioctl(fd, request, &value);
    // Some messages have a %d for the value and some do not; printf ignores an argument the format
    // does not use.
    if (ret != HI_SUCCESS) vi_print_at(func, line, fail, value);
    return ret;
}

// `func` and `line` travel down from the public function, so messages name it and not this helper.
HI_S32 send_one(unsigned long request, HI_S32 value, const char* func, int line, const char* fail) {
    return with_node(func, line, [&](int fd) { return send_value(fd, request, value, func, line, fail); });
}

// One request per working entry with its combo device: `mipi` for MIPI and
// BT.1120 receivers, `slvs` for SLVS ones.
HI_S32 send_per_device(SAMPLE_VI_CONFIG_S* config, unsigned long mipi, unsigned long slvs, const char* func,
                       int line, const char* fail) {
    // Checked before the node is opened, and reported under the public function's name. With zero
    // working entries the node is opened and closed, nothing is sent and the result is success.
    if (!vi_config_usable(config, func, line)) return HI_FAILURE;
    return with_node(func, line, [&](int fd) {
        for (HI_S32 i = 0; i < config->s32WorkingViNum; ++i) {
            const SAMPLE_SENSOR_INFO_S& s = vi_working_entry(config, i).stSnsInfo;
            // The kind alone decides the request code, so a configuration may mix SLVS and MIPI
            // inputs.
            const bool is_slvs = SAMPLE_COMM_VI_GetSnsInputMode(s.enSnsType) == INPUT_MODE_SLVS;
            // The first failure ends the walk, and devices handled before it keep what was sent to
            // them.
            if (HI_S32 ret = send_value(fd, is_slvs ? slvs : mipi, s.MipiDev, func, line, fail)) return ret;
        }
        return HI_S32(HI_SUCCESS);
    });
}

// One request for each of sensors 0-3.
HI_S32 send_per_sensor(unsigned long request, const char* func, int line, const char* fail) {
    // The index runs over all four sensors whatever the configuration says. Sensors used by
    // another configuration are therefore reset or clocked as well.
    return with_node(func, line, [&](int fd) {
        for (HI_S32 sensor = 0; sensor < MIPI_SENSOR_NUM; ++sensor)
            if (HI_S32 ret = send_value(fd, request, sensor, func, line, fail)) return ret;
        return HI_S32(HI_SUCCESS);
    });
}

}  // namespace

void vi_print_at(const char* func, int line, const char* fmt, ...) {
    printf("[%s]-%d: ", func, line);
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    // Messages come with and without a trailing newline. One is added when it is missing, so each
    // message ends its line; an empty format also gets one.
    const size_t n = strlen(fmt);
    if (n == 0 || fmt[n - 1] != '\n') printf("\n");
}

// Duplicate indices are accepted, and an entry named twice is then handled twice by the walks over
// working entries.
bool vi_config_usable(const SAMPLE_VI_CONFIG_S* config, const char* func, int line) {
    if (!config) {
        vi_print_at(func, line, "%s: null ptr\n", func);
        return false;
    }
    // The count is tested before any index is read. A count of 9 makes `ok` false, the loop does
    // not run, and the index array is not read past its end.
    bool ok = config->s32WorkingViNum >= 0 && config->s32WorkingViNum <= VI_MAX_SENSOR_NUM;
    for (HI_S32 i = 0; ok && i < config->s32WorkingViNum; ++i)
        ok = config->as32WorkingViId[i] >= 0 && config->as32WorkingViId[i] < VI_MAX_SENSOR_NUM;
    if (!ok) vi_print_at(func, line, "%s: invalid working entries\n", func);
    return ok;
}

int hi_memset(void* dest, size_t destMax, int c, size_t count) { return memset_s(dest, destMax, c, count); }

int hi_memcpy(void* dest, size_t destMax, const void* src, size_t count) {
    return memcpy_s(dest, destMax, src, count);
}

HI_S32 SAMPLE_COMM_VI_GetSnsInputMode(SAMPLE_SNS_TYPE_E enSnsType) {
    // A range test that depends on the SLVS kinds being neighbours in the enum. A new SLVS kind
    // outside this range would be treated as MIPI and get the MIPI requests.
    if (enSnsType >= SONY_IMX277_SLVS_8M_120FPS_10BIT && enSnsType <= SONY_IMX277_SLVS_2M_240FPS_12BIT)
        return INPUT_MODE_SLVS;
    if (enSnsType == BT1120_2M_30FPS_8BIT) return INPUT_MODE_BT1120;
    return INPUT_MODE_MIPI;
}

HI_BOOL IsSensorInput(SAMPLE_SNS_TYPE_E enSnsType) {
    // Any value other than the end marker counts as a sensor, including the BT.1120 kind and
    // values outside the enum.
    return enSnsType == SAMPLE_SNS_TYPE_BUTT ? HI_FALSE : HI_TRUE;
}

HI_S32 SAMPLE_COMM_VI_GetComboAttrBySns(SAMPLE_SNS_TYPE_E enSnsType, combo_dev_t MipiDev,
                                        combo_dev_attr_t* pstComboAttr) {
    // This reports the kind but does not end the call; the lookup below then supplies the kind-0,
    // device-0 record whatever MipiDev is.
    if (!known_kind(enSnsType)) SAMPLE_PRT("not support enSnsType: %d\n", enSnsType);
    const combo_dev_attr_t* table = find_combo_attr(enSnsType, MipiDev);
    if (!table) {
        SAMPLE_PRT("unsupported mipi dev :%d for SnsType :%d\n", MipiDev, enSnsType);
        return HI_SUCCESS;
    }
    // The caller gets a private copy it may alter, as SetMipiAttr does, without touching the
    // shared table.
    hi_memcpy(pstComboAttr, sizeof(combo_dev_attr_t), table, sizeof(combo_dev_attr_t));
    return HI_SUCCESS;
}

HI_S32 SAMPLE_COMM_VI_SetMipiHsMode(HI_S32 s32HsMode) {
    return send_one(HI_MIPI_SET_HS_MODE, s32HsMode, __FUNCTION__, __LINE__, "HI_MIPI_SET_HS_MODE failed");
}

// Acts on the one sensor given, unlike ResetSensor, which goes through all four.
HI_S32 SAMPLE_COMM_VI_ResetSns(HI_S32 s32SnsId) {
    return send_one(HI_MIPI_RESET_SENSOR, s32SnsId, __FUNCTION__, __LINE__, "HI_MIPI_RESET_SENSOR failed");
}

// The clock has to run before the receiver is reset and configured, which is why StartMIPI calls
// this ahead of both.
HI_S32 SAMPLE_COMM_VI_EnableMipiClock(SAMPLE_VI_CONFIG_S* pstViConfig) {
    return send_per_device(pstViConfig, HI_MIPI_ENABLE_MIPI_CLOCK, HI_MIPI_ENABLE_SLVS_CLOCK, __FUNCTION__,
                           __LINE__, "MIPI_ENABLE_CLOCK %d failed\n");
}

HI_S32 SAMPLE_COMM_VI_DisableMipiClock(SAMPLE_VI_CONFIG_S* pstViConfig) {
    return send_per_device(pstViConfig, HI_MIPI_DISABLE_MIPI_CLOCK, HI_MIPI_DISABLE_SLVS_CLOCK, __FUNCTION__,
                           __LINE__, "MIPI_DISABLE_CLOCK %d failed\n");
}

// Puts the receivers into reset, where they stay until UnresetMipi; StartMIPI sends the attributes
// in between.
HI_S32 SAMPLE_COMM_VI_ResetMipi(SAMPLE_VI_CONFIG_S* pstViConfig) {
    return send_per_device(pstViConfig, HI_MIPI_RESET_MIPI, HI_MIPI_RESET_SLVS, __FUNCTION__, __LINE__,
                           "RESET_MIPI %d failed\n");
}

HI_S32 SAMPLE_COMM_VI_UnresetMipi(SAMPLE_VI_CONFIG_S* pstViConfig) {
    return send_per_device(pstViConfig, HI_MIPI_UNRESET_MIPI, HI_MIPI_UNRESET_SLVS, __FUNCTION__, __LINE__,
                           "UNRESET_MIPI %d failed\n");
}

HI_S32 SAMPLE_COMM_VI_ClearMipi(SAMPLE_VI_CONFIG_S* pstViConfig) {
    // Clearing has one request code for both receiver types, so it is passed twice.
    return send_per_device(pstViConfig, HI_MIPI_CLEAR, HI_MIPI_CLEAR, __FUNCTION__, __LINE__,
                           "MIPI_CLEAR %d failed\n");
}

// The configuration is not read, so it may be null. The parameter gives the function the signature
// a ViStep needs; the same holds for the three sensor functions below.
HI_S32 SAMPLE_COMM_VI_EnableSensorClock(SAMPLE_VI_CONFIG_S* pstViConfig) {
    (void)pstViConfig;
    return send_per_sensor(HI_MIPI_ENABLE_SENSOR_CLOCK, __FUNCTION__, __LINE__, "HI_MIPI_ENABLE_SENSOR_CLOCK failed");
}

HI_S32 SAMPLE_COMM_VI_DisableSensorClock(SAMPLE_VI_CONFIG_S* pstViConfig) {
    (void)pstViConfig;
    return send_per_sensor(HI_MIPI_DISABLE_SENSOR_CLOCK, __FUNCTION__, __LINE__,
                           "HI_MIPI_DISABLE_SENSOR_CLOCK failed");
}

HI_S32 SAMPLE_COMM_VI_ResetSensor(SAMPLE_VI_CONFIG_S* pstViConfig) {
    (void)pstViConfig;
    return send_per_sensor(HI_MIPI_RESET_SENSOR, __FUNCTION__, __LINE__, "HI_MIPI_RESET_SENSOR failed");
}

// Releases all four sensors. StartMIPI leaves this to the end, when the receivers are configured
// and out of reset.
HI_S32 SAMPLE_COMM_VI_UnresetSensor(SAMPLE_VI_CONFIG_S* pstViConfig) {
    (void)pstViConfig;
    return send_per_sensor(HI_MIPI_UNRESET_SENSOR, __FUNCTION__, __LINE__, "HI_MIPI_UNRESET_SENSOR failed");
}

HI_S32 SAMPLE_COMM_VI_SetMipiAttr(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    // A pair without a record fails before anything is sent.
    if (!combo_attrs_known(pstViConfig)) return HI_FAILURE;
    const char* const function = __FUNCTION__;  // the messages name this function, not the lambda
    return with_node(__FUNCTION__, __LINE__, [&](int fd) {
        for (HI_S32 i = 0; i < pstViConfig->s32WorkingViNum; ++i) {
            const SAMPLE_VI_INFO_S& entry = vi_working_entry(pstViConfig, i);
            combo_dev_attr_t stcomboDevAttr{};
            // combo_attrs_known has already passed for this entry, so the lookup finds a record.
            SAMPLE_COMM_VI_GetComboAttrBySns(entry.stSnsInfo.enSnsType, entry.stSnsInfo.MipiDev, &stcomboDevAttr);
            // The record may carry another device: a single SLVS record stores 6, and the fallback
            // record stores 0. Without this line the driver would configure that device instead of
            // the entry's.
            stcomboDevAttr.devno = entry.stSnsInfo.MipiDev;
            SAMPLE_PRT_IN(function, "stcomboDevAttr.devno,stcomboDevAttr.input_mode, stcomboDevAttr.data_rate, "
                       "stcomboDevAttr.img_rect.x, stcomboDevAttr.img_rect.y, stcomboDevAttr.img_rect.width, "
                       "stcomboDevAttr.img_rect.height");
            // Table rows for MIPI and BT.1120 start at 0, so this is what switches them to double
            // rate. SLVS rows are 1 already and do not change.
            if (vi_mode_double_rate(entry.stPipeInfo.enMastPipeMode)) stcomboDevAttr.data_rate = 1;
            SAMPLE_PRT_IN(function, "============= MipiDev %d, SetMipiAttr enWDRMode: %d\n", entry.stSnsInfo.MipiDev,
                       entry.stDevInfo.enWDRMode);
            const int ret = mpi_dev_ioctl(fd, HI_MIPI_SET_DEV_ATTR, &stcomboDevAttr);
            if (ret != HI_SUCCESS) {
                SAMPLE_PRT_IN(function, "MIPI_SET_DEV_ATTR failed\n");
                // Returning from the lambda still closes the node. Devices set earlier in the loop
                // keep their new attributes.
                return ret;
            }
        }
        return HI_S32(HI_SUCCESS);
    });
}

// Adapter that gives the fixed HS mode the signature of a ViStep; it is one setting for the
// driver, not one per entry.
static HI_S32 set_hs_mode(SAMPLE_VI_CONFIG_S*) { return SAMPLE_COMM_VI_SetMipiHsMode(MIPI_HS_MODE); }

HI_S32 SAMPLE_COMM_VI_StartMIPI(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    // A configuration the receiver cannot take leaves the receiver untouched.
    if (!combo_attrs_known(pstViConfig)) {
        SAMPLE_PRT("SAMPLE_COMM_VI_SetMipiAttr failed!\n");
        return HI_FAILURE;
    }
    // The attributes are sent while receivers and sensors are both held in reset. The receivers
    // are released first and the sensors last, so a sensor begins to send to a receiver that is
    // already configured.
    static const ViStep steps[] = {
        {set_hs_mode, "SAMPLE_COMM_VI_SetMipiHsMode failed!"},
        {SAMPLE_COMM_VI_EnableMipiClock, "SAMPLE_COMM_VI_EnableMipiClock failed!"},
        {SAMPLE_COMM_VI_ResetMipi, "SAMPLE_COMM_VI_ResetMipi failed!"},
        {SAMPLE_COMM_VI_EnableSensorClock, "SAMPLE_COMM_VI_EnableSensorClock failed!"},
        {SAMPLE_COMM_VI_ResetSensor, "SAMPLE_COMM_VI_ResetSensor failed!"},
        {SAMPLE_COMM_VI_SetMipiAttr, "SAMPLE_COMM_VI_SetMipiAttr failed!"},
        {SAMPLE_COMM_VI_UnresetMipi, "SAMPLE_COMM_VI_UnresetMipi failed!"},
        {SAMPLE_COMM_VI_UnresetSensor, "SAMPLE_COMM_VI_UnresetSensor failed!"},
    };
    return vi_run_steps(pstViConfig, steps, std::size(steps), __FUNCTION__, __LINE__);
}

HI_S32 SAMPLE_COMM_VI_StopMIPI(SAMPLE_VI_CONFIG_S* pstViConfig) {
    VI_CHECK_CONFIG(pstViConfig);
    // The sensors are silenced before the receivers are reset and cleared. The receiver clock goes
    // last, because the steps before it still address the receivers.
    static const ViStep steps[] = {
        {SAMPLE_COMM_VI_ResetSensor, "SAMPLE_COMM_VI_ResetSensor failed!"},
        {SAMPLE_COMM_VI_DisableSensorClock, "SAMPLE_COMM_VI_DisableSensorClock failed!"},
        {SAMPLE_COMM_VI_ResetMipi, "SAMPLE_COMM_VI_ResetMipi failed!"},
        {SAMPLE_COMM_VI_ClearMipi, "SAMPLE_COMM_VI_ClearMipi failed!"},
        {SAMPLE_COMM_VI_DisableMipiClock, "SAMPLE_COMM_VI_DisableMipiClock failed!"},
    };
    return vi_run_steps(pstViConfig, steps, std::size(steps), __FUNCTION__, __LINE__);
}
