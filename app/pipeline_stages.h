// The pipeline build as stages, each with its teardown: walked forward to
// build the chain and backward to take it down.
#pragma once

#include <pthread.h>
#include <stddef.h>

#include "hi_vpss.h"
#include "pipeline_records.h"

// The status of a run: the code of the first step that failed.
class BuildStatus {
public:
    void note(HI_S32 ret) {
        if (code_ == HI_SUCCESS) code_ = ret;
    }
    HI_S32 code() const { return code_; }

private:
    HI_S32 code_ = HI_SUCCESS;
};

// The records of one run, owned by the build while the chain exists, and
// how far it got.
struct PipelineRun {
    message_info* msg = nullptr;
    PIC_SIZE_E pic_size = PIC_1080P;
    SIZE_S display = {};
    VB_CONFIG_S vb = {};
    SAMPLE_VDEC_ATTR_S vdec[kPipelineChannels] = {};
    HI_S32 chn_enable[VPSS_MAX_CHN_NUM] = {};  // only channel 0
    VPSS_GRP_ATTR_S grp = {};
    VPSS_CHN_ATTR_S chn[VPSS_MAX_PHY_CHN_NUM] = {};
    HI_S32 last_group = -1;  // the last VPSS group whose start was tried
    SAMPLE_VO_CONFIG_S vo = {};
    VDEC_THREAD_PARAM_S send[kPipelineChannels] = {};
    pthread_t threads[VDEC_MAX_THREAD_NUM] = {};
    BuildStatus status;
};

// One stage. `up` starts its part, false when the build cannot go on;
// `down` (null when there is nothing to take down) undoes whatever `up` did,
// all of it or part: once a stage's `up` has run, its `down` runs too.
struct PipelineStage {
    bool (*up)(PipelineRun& run);
    void (*down)(PipelineRun& run);
};

// The stages in build order.
extern const PipelineStage kPipelineStages[];
extern const size_t kPipelineStageCount;
