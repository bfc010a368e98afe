// The stages of the pipeline build. Their messages carry the build's own name.
#include "pipeline_stages.h"

#include <string.h>

#include "command_gate.h"
#include "do_switch.h"
#include "pipeline_build.h"
#include "qv_osd.h"
#include "sample_comm.h"
#include "sample_comm_vi.h"
#include "sample_comm_vpss.h"

#define BUILD_PRT(fmt, ...) SAMPLE_PRT_IN("SAMPLE_H264_VDEC_VPSS_VO", fmt, ##__VA_ARGS__)

namespace {

constexpr HI_U32 enVoIntfTypebt1120 = VO_INTF_HDMI;

// Notes the code of a failed step; false, for the stage to answer.
bool failed(PipelineRun& run, HI_S32 ret) {
    run.status.note(ret);
    return false;
}

void traceLine(const char* tail) {
    char line[20 + 96 + 2 + 1];
    line[0] = 's';
    memset(line + 1, 'm', 20);
    line[21] = 's';
    memset(line + 22, 'm', 96);
    line[118] = '\0';
    BUILD_PRT("%s%s\n", line, tail);
}

// Display size, system and common pools.
bool startSystem(PipelineRun& run) {
    HI_S32 ret = SAMPLE_COMM_SYS_GetPicSize(run.pic_size, &run.display);
    if (ret != HI_SUCCESS) {
        BUILD_PRT("sys get pic size fail for %#x!\n", ret);
        return failed(run, ret);
    }
    fillPoolConfig(&run.vb, run.display);
    BUILD_PRT("stVbConfig.astCommPool[0].u64BlkSize=%d\n", static_cast<int>(run.vb.astCommPool[0].u64BlkSize));
    BUILD_PRT("stVbConfig.astCommPool[1].u64BlkSize=%d\n", static_cast<int>(run.vb.astCommPool[1].u64BlkSize));
    ret = SAMPLE_COMM_SYS_Init(&run.vb);
    if (ret != HI_SUCCESS) {
        BUILD_PRT("init sys fail for %#x!\n", ret);
        return failed(run, ret);
    }
    return true;
}
void stopSystem(PipelineRun&) { SAMPLE_COMM_SYS_Exit(); }

bool startDecoderPools(PipelineRun& run) {
    fillDecoderAttributes(run.vdec);
    const HI_S32 ret = SAMPLE_COMM_VDEC_InitVBPool(kPipelineChannels, run.vdec);
    if (ret != HI_SUCCESS) {
        BUILD_PRT("init mod common vb fail for %#x!\n", ret);
        return failed(run, ret);
    }
    return true;
}
void stopDecoderPools(PipelineRun&) { SAMPLE_COMM_VDEC_ExitVBPool(); }

bool startDecoders(PipelineRun& run) {
    const HI_S32 ret = SAMPLE_COMM_VDEC_Start(kPipelineChannels, run.vdec);
    if (ret != HI_SUCCESS) {
        BUILD_PRT("start VDEC fail for %#x!\n", ret);
        return failed(run, ret);
    }
    return true;
}
void stopDecoders(PipelineRun&) { SAMPLE_COMM_VDEC_Stop(kPipelineChannels); }

// The local input; the build goes on without it, and nothing stops it.
bool startLocalInput(PipelineRun& run) {
    run.status.note(SAMPLE_VIO_8K30_PARALLEL(enVoIntfTypebt1120));
    return true;
}

bool startGroups(PipelineRun& run) {
    run.chn_enable[0] = 1;
    fillVpssRecords(&run.grp, run.chn, run.display);
    for (HI_U32 g = 0; g < kPipelineGroups; ++g) {
        run.last_group = static_cast<HI_S32>(g);
        const HI_S32 ret = SAMPLE_COMM_VPSS_Start(g, run.chn_enable, &run.grp, run.chn);
        if (ret != HI_SUCCESS) {
            BUILD_PRT("start VPSS fail for %#x!\n", ret);
            return failed(run, ret);
        }
    }
    return true;
}
// From the last group tried down to 0, a group that failed to start included.
void stopGroups(PipelineRun& run) {
    for (HI_S32 g = run.last_group; g >= 0; --g) SAMPLE_COMM_VPSS_Stop(g, run.chn_enable);
}

// Output device, layer, the ten windows of the 9+1 layout, HDMI.
bool startOutput(PipelineRun& run) {
    fillOutputConfig(&run.vo, run.display, run.pic_size, g_enIntfSync);
    const HI_S32 ret = SAMPLE_COMM_VO_StartVO(&run.vo);
    if (ret != HI_SUCCESS) {
        BUILD_PRT("start VO fail for %#x!\n", ret);
        return failed(run, ret);
    }
    return true;
}
void stopOutput(PipelineRun& run) { SAMPLE_COMM_VO_StopVO(&run.vo); }

// Local input to VPSS group 0; the build goes on without it, and the binding
// stays until the system exits.
bool bindLocalInput(PipelineRun& run) {
    traceLine("");
    const HI_S32 ret = SAMPLE_COMM_VI_Bind_VPSS(0, 0, 0);
    if (ret != HI_SUCCESS) {
        BUILD_PRT("SAMPLE_COMM_VI_Bind_VPSS failed with %d!\n", ret);
        run.status.note(ret);
    }
    traceLine("1");
    return true;
}

// Decoder channel g-1 to VPSS group g.
bool bindDecoders(PipelineRun& run) {
    for (HI_U32 g = 1; g < kPipelineGroups; ++g) {
        const HI_S32 ret = SAMPLE_COMM_VDEC_Bind_VPSS(g - 1, g);
        if (ret != HI_SUCCESS) {
            BUILD_PRT("vdec bind vpss fail for %#x!\n", ret);
            return failed(run, ret);
        }
    }
    return true;
}
// Every decoder binding, made or not.
void unbindDecoders(PipelineRun& run) {
    for (HI_U32 k = 0; k < kPipelineChannels; ++k) {
        const HI_S32 ret = SAMPLE_COMM_VDEC_UnBind_VPSS(k, k + 1);
        if (ret != HI_SUCCESS) {
            BUILD_PRT("vdec unbind vpss fail for %#x!\n", ret);
            run.status.note(ret);
        }
    }
}

// VPSS group w to window w.
bool bindWindows(PipelineRun& run) {
    for (HI_U32 w = 0; w < kPipelineGroups; ++w) {
        const HI_S32 ret = SAMPLE_COMM_VPSS_Bind_VO(w, 0, run.vo.VoDev, w);
        if (ret != HI_SUCCESS) {
            BUILD_PRT("vpss bind vo fail for %#x!\n", ret);
            return failed(run, ret);
        }
    }
    return true;
}
// The bindings of the layout shown now, which commands may have changed.
void unbindWindows(PipelineRun& run) {
    for (const auto& [group, window] : layoutBindings()) {
        const HI_S32 ret = SAMPLE_COMM_VPSS_UnBind_VO(group, 0, run.vo.VoDev, window);
        if (ret != HI_SUCCESS) {
            BUILD_PRT("vpss unbind vo fail for %#x!\n", ret);
            run.status.note(ret);
        }
    }
}

// The ten titles and the layout state; the system's exit removes the titles.
bool drawTitles(PipelineRun&) {
    for (int w = 0; w < 9; ++w) QV_OSD_Init(w, 9, 190 + w, 0);
    QV_OSD_Init(9, 10, 199, 0);
    previous_mode_all = 199;
    current_vdeio_display_mode = 9;
    who_in_pos9 = 9;
    return true;
}

// The stream-sending threads; commands are handled while they run.
bool startSending(PipelineRun& run) {
    fillThreadRecords(run.send, run.vdec, run.msg);
    SAMPLE_COMM_VDEC_StartSendStream(kPipelineChannels, run.send, run.threads);
    commandGateOpen();
    return true;
}
void stopSending(PipelineRun& run) {
    commandGateStop();
    SAMPLE_COMM_VDEC_StopSendStream(kPipelineChannels, run.send, run.threads);
}

}  // namespace

const PipelineStage kPipelineStages[] = {
    {startSystem, stopSystem},         {startDecoderPools, stopDecoderPools},
    {startDecoders, stopDecoders},     {startLocalInput, nullptr},
    {startGroups, stopGroups},         {startOutput, stopOutput},
    {bindLocalInput, nullptr},         {bindDecoders, unbindDecoders},
    {bindWindows, unbindWindows},      {drawTitles, nullptr},
    {startSending, stopSending},
};
const size_t kPipelineStageCount = sizeof kPipelineStages / sizeof kPipelineStages[0];
