/*
 * Starts the sensor input and, separately, runs the staged pipeline from build to teardown.
 * SAMPLE_H264_VDEC_VPSS_VO takes the stages of kPipelineStages up in order, runs the console once
 * all are up, and takes them down in reverse. One PipelineRun is handed to each stage and carries
 * the shared data, including the status returned at the end.
 */
#include "pipeline_build.h"

#include <string.h>

#include "pipeline_stages.h"
#include "sample_comm.h"
#include "sample_comm_sys.h"
#include "sample_comm_vdec.h"
#include "sample_comm_vi.h"

VO_INTF_SYNC_E g_enIntfSync = VO_OUTPUT_1080P30;

HI_S32 SAMPLE_VIO_8K30_PARALLEL(HI_U32 intfType) {
    (void)intfType;
    SAMPLE_VI_CONFIG_S config;
    memset(&config, 0, sizeof config);
    SAMPLE_COMM_VI_GetSensorInfo(&config);
    printf("stViConfig.astViInfo[0].stSnsInfo.enSnsType=%d\n", config.astViInfo[0].stSnsInfo.enSnsType);

    SAMPLE_VI_INFO_S& entry = config.astViInfo[0];
    config.as32WorkingViId[0] = 0;
    config.s32WorkingViNum = 1;
    entry.stSnsInfo.s32SnsId = 0;
    entry.stSnsInfo.s32BusId = 0;
    entry.stSnsInfo.MipiDev = SAMPLE_COMM_VI_GetComboDevBySensor(entry.stSnsInfo.enSnsType, 0);
    entry.stDevInfo.ViDev = 3;
    entry.stDevInfo.enWDRMode = WDR_MODE_NONE;
    entry.stPipeInfo.enMastPipeMode = VI_OFFLINE_VPSS_OFFLINE;
    entry.stPipeInfo.aPipe[0] = 0;
    // Only pipe 0 is used; -1 marks the other entries as unused.
    entry.stPipeInfo.aPipe[1] = -1;
    entry.stPipeInfo.aPipe[2] = -1;
    entry.stPipeInfo.aPipe[3] = -1;
    entry.stChnInfo.ViChn = 0;
    entry.stChnInfo.enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    entry.stChnInfo.enDynamicRange = DYNAMIC_RANGE_SDR8;
    entry.stChnInfo.enVideoFormat = VIDEO_FORMAT_LINEAR;
    entry.stChnInfo.enCompressMode = COMPRESS_MODE_NONE;

    PIC_SIZE_E size_code;
    HI_S32 ret = SAMPLE_COMM_VI_GetSizeBySensor(entry.stSnsInfo.enSnsType, &size_code);
    // Both size look-ups return early on failure, before the input is configured or started.
    if (ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VI_GetSizeBySensor failed with %d!\n", ret);
        return ret;
    }
    SIZE_S size;
    ret = SAMPLE_COMM_SYS_GetPicSize(size_code, &size);
    if (ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_SYS_GetPicSize failed with %d!\n", ret);
        return ret;
    }
    ret = SAMPLE_COMM_VI_SetParam(&config);
    if (ret != HI_SUCCESS) SAMPLE_PRT("SAMPLE_COMM_VI_SetParam failed with %d!\n", ret);
    ret = SAMPLE_COMM_VI_StartVi(&config);
    if (ret != HI_SUCCESS) SAMPLE_PRT("SAMPLE_COMM_VI_StartVi failed with %d!\n", ret);
    printf("end of SAMPLE_VIO_8K30_PARALLEL");
    return ret;
}

HI_S32 SAMPLE_H264_VDEC_VPSS_VO(message_info* msg) {
    PipelineRun run;
    run.msg = msg;
    run.pic_size = g_enIntfSync == VO_OUTPUT_3840x2160_30 ? PIC_3840x2160 : PIC_1080P;
    // Any setting other than 3840x2160 at 30 falls back to 1080P30, so the output timing agrees
    // with the pic_size chosen above.
    g_enIntfSync = g_enIntfSync == VO_OUTPUT_3840x2160_30 ? VO_OUTPUT_3840x2160_30 : VO_OUTPUT_1080P30;

    // Forward until a stage cannot go on; the console runs on a whole chain.
    size_t reached = 0;
    // `reached` also counts the stage that failed: if the third `up` returns false it is 3, and
    // the teardown starts with that stage. A `down` must therefore cope with a stage that is only
    // partly up.
    bool whole = true;
    while (whole && reached < kPipelineStageCount) whole = kPipelineStages[reached++].up(run);
    if (whole) SAMPLE_COMM_VDEC_CmdCtrl(kPipelineChannels, run.send, run.threads);

    // Backward from the last stage reached, that stage included.
    while (reached > 0) {
        const PipelineStage& stage = kPipelineStages[--reached];
        if (stage.down) stage.down(run);
    }
    return run.status.code();
}
