/* Messages of the display module: "[source, function, line] " before the text,
 * a newline after it, on standard output. */
#ifndef OSD_PRINT_H
#define OSD_PRINT_H

#include <stdio.h>

#include "qv_osd.h"

#define QV_OSD_SRC "osd/qv_osd"     /* the QV_OSD_ operations */
#define HI_OSD_SRC "osd/qv_osd_api" /* HI_Create_Osd and the HI_OSD_ operations */

#define OSD_PRT(src, fmt, ...) printf("[%s, %s, %d] " fmt "\n", src, __FUNCTION__, __LINE__, ##__VA_ARGS__)

/* Refuses a call made while no title settings exist: before the first
 * QV_OSD_Init, or after QV_OSD_unInit. */
#define OSD_NEED_SETTINGS(ret)                                                   \
    do {                                                                         \
        if (!pvideo_osd_status) {                                                \
            OSD_PRT(QV_OSD_SRC, "%s no title settings", __FUNCTION__);           \
            return ret;                                                          \
        }                                                                        \
    } while (0)

/* True for a window number that has a title slot. */
#define OSD_SLOT_VALID(vochn) ((vochn) >= 0 && (vochn) < OSD_MAX_SLOTS)

#endif
