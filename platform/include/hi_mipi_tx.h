/* The MIPI DSI transmitter driver behind "/dev/hi_mipi_tx": its requests and
 * their argument records (a wire format: little-endian, laid out as below). */
#ifndef HI_MIPI_TX_H
#define HI_MIPI_TX_H

#include <sys/ioctl.h>

#include "hi_types.h"

#define MIPI_TX_DEV_NAME "/dev/hi_mipi_tx"
#define MIPI_TX_LANE_NUM 4

typedef enum { OUTPUT_MODE_CSI = 0, OUTPUT_MODE_DSI_VIDEO = 1, OUTPUT_MODE_DSI_CMD = 2 } mipi_output_mode_t;
typedef enum { BURST_MODE = 0, NON_BURST_MODE_SYNC_PULSES = 1, NON_BURST_MODE_SYNC_EVENTS = 2 } mipi_video_mode_t;
typedef enum { OUT_FORMAT_RGB_16_BIT = 0, OUT_FORMAT_RGB_18_BIT = 1, OUT_FORMAT_RGB_24_BIT = 2 } mipi_output_format_t;

/* Line and frame timing of the panel, in pixels and lines. */
typedef struct {
    HI_U16 vid_pkt_size;       /* active pixels per line */
    HI_U16 vid_hsa_pixels;     /* horizontal sync width */
    HI_U16 vid_hbp_pixels;     /* horizontal back porch */
    HI_U16 vid_hline_pixels;   /* total pixels per line */
    HI_U16 vid_vsa_lines;      /* vertical sync lines */
    HI_U16 vid_vbp_lines;      /* vertical back porch */
    HI_U16 vid_vfp_lines;      /* vertical front porch */
    HI_U16 vid_active_lines;   /* active lines */
    HI_U16 edpi_cmd_size;
    HI_U16 reserved;
} sync_info_t;

/* Argument of HI_MIPI_TX_SET_DEV_CFG: 52 bytes. */
typedef struct {
    HI_U32 devno;
    HI_S16 lane_id[MIPI_TX_LANE_NUM];
    HI_U32 output_mode;   /* mipi_output_mode_t */
    HI_U32 video_mode;    /* mipi_video_mode_t */
    HI_U32 output_format; /* mipi_output_format_t */
    sync_info_t sync_info;
    HI_U32 phy_data_rate;
    HI_U32 pixel_clk; /* kHz */
} combo_dev_cfg_t;

/* Argument of HI_MIPI_TX_SET_CMD: 16 bytes. For a short write `cmd_size`
 * carries the parameter bytes themselves (the first in the low byte) and
 * `cmd` is 0; for a long write `cmd_size` counts the payload at `cmd`. */
typedef struct {
    HI_U32 devno;
    HI_U16 data_type;
    HI_U16 cmd_size;
    HI_U64 cmd;
} cmd_info_t;

/* DSI data types. */
#define MIPI_DSI_DCS_SHORT_WRITE 0x05
#define MIPI_DSI_DCS_SHORT_WRITE_PARAM 0x15
#define MIPI_DSI_GENERIC_SHORT_WRITE_2_PARAM 0x23
#define MIPI_DSI_GENERIC_LONG_WRITE 0x29

#define HI_MIPI_TX_IOC_MAGIC 't'
#define HI_MIPI_TX_SET_DEV_CFG _IOW(HI_MIPI_TX_IOC_MAGIC, 0x01, combo_dev_cfg_t)
#define HI_MIPI_TX_SET_CMD _IOW(HI_MIPI_TX_IOC_MAGIC, 0x02, cmd_info_t)
#define HI_MIPI_TX_ENABLE _IO(HI_MIPI_TX_IOC_MAGIC, 0x03)

#ifdef __cplusplus
static_assert(sizeof(combo_dev_cfg_t) == 52, "the configuration record is 52 bytes");
static_assert(sizeof(cmd_info_t) == 16, "the command record is 16 bytes");
static_assert(HI_MIPI_TX_SET_DEV_CFG == 0x40347401, "configuration request");
static_assert(HI_MIPI_TX_SET_CMD == 0x40107402, "command request");
static_assert(HI_MIPI_TX_ENABLE == 0x7403, "enable request");
#endif

#endif
