// A started VPSS group whose channel 0 hands on, at a given size, what is
// injected into the group: the source of the encoder tests and benchmarks.
#pragma once

#include "pipeline_build.h"
#include "sample_comm_vpss.h"

inline bool start_vpss_source(VPSS_GRP grp, HI_U32 width, HI_U32 height) {
    VPSS_GRP_ATTR_S g;
    VPSS_CHN_ATTR_S c[4] = {};
    fillVpssRecords(&g, c, {width, height});
    const HI_S32 enable[4] = {1, 0, 0, 0};
    return SAMPLE_COMM_VPSS_Start(grp, enable, &g, c) == HI_SUCCESS;
}
