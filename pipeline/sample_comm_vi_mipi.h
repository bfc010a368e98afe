// What the program sends to the combo receiver's driver "/dev/hi_mipi": the
// request codes and the 608-byte combo device attribute record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hi_types.h"

typedef HI_S32 combo_dev_t;
typedef HI_S32 sns_rst_source_t;
typedef HI_S32 sns_clk_source_t;

#define MIPI_LANE_NUM 8
#define COMBO_DEV_ATTR_SIZE 608

typedef enum {
    INPUT_MODE_MIPI = 0,
    INPUT_MODE_SLVS = 4,
    INPUT_MODE_BT1120 = 8,
} input_mode_t;

typedef struct {
    HI_S32 x;
    HI_S32 y;
    HI_U32 width;
    HI_U32 height;
} img_rect_t;

// MIPI and BT.1120 receivers.
typedef struct {
    HI_S32 input_data_type;  // sample width code
    HI_S32 wdr_mode;         // WDR link code
    HI_S16 lane_id[MIPI_LANE_NUM];  // -1: no lane in this slot
} mipi_dev_attr_t;

// SLVS receivers.
typedef struct {
    HI_S32 input_data_type;
    HI_S32 wdr_mode;
    HI_S32 driver_word0;  // two values whose meaning the driver defines
    HI_S32 driver_word1;
    HI_S16 lane_id[MIPI_LANE_NUM];
} slvs_dev_attr_t;

typedef struct {
    combo_dev_t devno;
    input_mode_t input_mode;
    HI_S32 data_rate;  // 0 single rate, 1 double
    img_rect_t img_rect;
    union {
        mipi_dev_attr_t mipi_attr;
        slvs_dev_attr_t slvs_attr;
        HI_U8 mode_bytes[COMBO_DEV_ATTR_SIZE - 28];
    };
} combo_dev_attr_t;

static_assert(sizeof(combo_dev_attr_t) == COMBO_DEV_ATTR_SIZE, "the attribute record is 608 bytes");
static_assert(offsetof(combo_dev_attr_t, mipi_attr) == 28, "the mode-dependent part starts at byte 28");
static_assert(offsetof(mipi_dev_attr_t, lane_id) == 8, "MIPI lanes at byte 36");
static_assert(offsetof(slvs_dev_attr_t, lane_id) == 16, "SLVS lanes at byte 44");

// Requests: write-only, type 'm', the argument's size in bits 29-16.
#define HI_MIPI_IOC_MAGIC 'm'
#define HI_MIPI_IOW(nr, size) ((unsigned long)((1u << 30) | ((uint32_t)(size) << 16) | (HI_MIPI_IOC_MAGIC << 8) | (nr)))

#define HI_MIPI_SET_DEV_ATTR HI_MIPI_IOW(0x01, sizeof(combo_dev_attr_t))
#define HI_MIPI_RESET_SENSOR HI_MIPI_IOW(0x05, sizeof(sns_rst_source_t))
#define HI_MIPI_UNRESET_SENSOR HI_MIPI_IOW(0x06, sizeof(sns_rst_source_t))
#define HI_MIPI_RESET_MIPI HI_MIPI_IOW(0x07, sizeof(combo_dev_t))
#define HI_MIPI_UNRESET_MIPI HI_MIPI_IOW(0x08, sizeof(combo_dev_t))
#define HI_MIPI_RESET_SLVS HI_MIPI_IOW(0x09, sizeof(combo_dev_t))
#define HI_MIPI_UNRESET_SLVS HI_MIPI_IOW(0x0A, sizeof(combo_dev_t))
#define HI_MIPI_SET_HS_MODE HI_MIPI_IOW(0x0B, sizeof(HI_S32))
#define HI_MIPI_ENABLE_MIPI_CLOCK HI_MIPI_IOW(0x0C, sizeof(combo_dev_t))
#define HI_MIPI_DISABLE_MIPI_CLOCK HI_MIPI_IOW(0x0D, sizeof(combo_dev_t))
#define HI_MIPI_ENABLE_SLVS_CLOCK HI_MIPI_IOW(0x0E, sizeof(combo_dev_t))
#define HI_MIPI_DISABLE_SLVS_CLOCK HI_MIPI_IOW(0x0F, sizeof(combo_dev_t))
#define HI_MIPI_ENABLE_SENSOR_CLOCK HI_MIPI_IOW(0x10, sizeof(sns_clk_source_t))
#define HI_MIPI_DISABLE_SENSOR_CLOCK HI_MIPI_IOW(0x11, sizeof(sns_clk_source_t))
#define HI_MIPI_CLEAR HI_MIPI_IOW(0x12, sizeof(combo_dev_t))

static_assert(HI_MIPI_SET_DEV_ATTR == 0x42606D01ul, "request 0x01 carries the 608-byte record");
static_assert(HI_MIPI_RESET_SENSOR == 0x40046D05ul, "4-byte requests");
static_assert(HI_MIPI_CLEAR == 0x40046D12ul, "4-byte requests");

#define MIPI_HS_MODE 7  // the HS mode the layer always sets
#define MIPI_SENSOR_NUM 4  // sensors 0-3, reset and clocked by index
