#include "pipeline_build.h"

#include <string.h>

#include "command_gate.h"
#include "do_switch.h"
#include "qv_osd.h"
#include "sample_comm.h"
#include "sample_comm_sys.h"
#include "sample_comm_vdec.h"
#include "sample_comm_vi.h"
#include "sample_comm_vo.h"
#include "sample_comm_vpss.h"

VO_INTF_SYNC_E g_enIntfSync = VO_OUTPUT_1080P30;

namespace {

constexpr HI_U32 kGroups = 10;               // one VPSS group per source and window
constexpr HI_U32 kChannels = kGroups - 1;    // decoder channel k carries source k+1
constexpr HI_U32 enVoIntfTypebt1120 = VO_INTF_HDMI;

// The status of a run: the code of the first step that failed.
class Status {
public:
    void note(HI_S32 ret) {
        if (code_ == HI_SUCCESS) code_ = ret;
    }
    HI_S32 code() const { return code_; }

private:
    HI_S32 code_ = HI_SUCCESS;
};

void traceLine(const char* tail) {
    char line[20 + 96 + 2 + 1];
    line[0] = 's';
    memset(line + 1, 'm', 20);
    line[21] = 's';
    memset(line + 22, 'm', 96);
    line[118] = '\0';
    SAMPLE_PRT_IN("SAMPLE_H264_VDEC_VPSS_VO", "%s%s\n", line, tail);
}

void fillDecoderAttributes(SAMPLE_VDEC_ATTR_S* attrs) {
    for (HI_U32 k = 0; k < kChannels; ++k) {
        SAMPLE_VDEC_ATTR_S& a = attrs[k];
        memset(&a, 0, sizeof a);
        a.enType = PT_H264;
        a.u32Width = 1920;
        a.u32Height = 1080;
        a.enMode = VIDEO_MODE_FRAME;
        a.stVdecVideoAttr.enDecMode = VIDEO_DEC_MODE_IPB;
        a.stVdecVideoAttr.enBitWidth = DATA_BITWIDTH_8;
        a.stVdecVideoAttr.u32RefFrameNum = 8;
        a.u32DisplayFrameNum = 4;
        a.u32FrameBufCnt = a.stVdecVideoAttr.u32RefFrameNum + a.u32DisplayFrameNum + 1;
    }
}

void fillThreadRecords(VDEC_THREAD_PARAM_S* records, const SAMPLE_VDEC_ATTR_S* attrs, message_info* msg) {
    for (HI_U32 k = 0; k < kChannels; ++k) {
        VDEC_THREAD_PARAM_S& p = records[k];
        memset(&p, 0, sizeof p);
        p.s32ChnId = static_cast<HI_S32>(k);
        p.enType = attrs[k].enType;
        snprintf(p.cFilePath, sizeof p.cFilePath, "%s", "./source_file");
        snprintf(p.cFileName, sizeof p.cFileName, "%s", "3840x2160_8bit.h264");
        p.s32StreamMode = attrs[k].enMode;
        p.s32MilliSec = 0;
        p.s32MinBufSize = static_cast<HI_S32>(attrs[k].u32Width * attrs[k].u32Height * 3 / 2);
        p.s32IntervalTime = 1000;
        p.eThreadCtrl = THREAD_CTRL_START;
        p.u64PtsInit = 0;
        p.u64PtsIncrease = 0;
        p.bCircleSend = HI_TRUE;
        p.msg = msg;
    }
}

void fillOutputConfig(SAMPLE_VO_CONFIG_S* vo, const SIZE_S& size, PIC_SIZE_E pic_size) {
    memset(vo, 0, sizeof *vo);
    vo->VoDev = 0;
    vo->enVoIntfType = VO_INTF_HDMI;
    vo->enIntfSync = g_enIntfSync;
    vo->enPicSize = pic_size;
    vo->u32BgColor = 0xFF;
    vo->enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    vo->stDispRect = {0, 0, size.u32Width, size.u32Height};
    vo->stImageSize = size;
    vo->enVoPartMode = VO_PART_MODE_SINGLE;
    vo->u32DisBufLen = 3;
    vo->enDstDynamicRange = DYNAMIC_RANGE_SDR8;
    vo->enVoMode = VO_MODE_9_1;
}

void drawStartTitles(void) {
    for (int w = 0; w < 9; ++w) QV_OSD_Init(w, 9, 190 + w, 0);
    QV_OSD_Init(9, 10, 199, 0);
}

}  // namespace

void fillVpssRecords(VPSS_GRP_ATTR_S* grp, VPSS_CHN_ATTR_S* chn, const SIZE_S& display) {
    memset(grp, 0, sizeof *grp);
    grp->u32MaxW = 1920;
    grp->u32MaxH = 1080;
    grp->enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    grp->enDynamicRange = DYNAMIC_RANGE_SDR8;
    grp->stFrameRate.s32SrcFrameRate = -1;
    grp->stFrameRate.s32DstFrameRate = -1;
    grp->bNrEn = HI_FALSE;
    memset(chn, 0, sizeof *chn);
    chn->enChnMode = VPSS_CHN_MODE_AUTO;
    chn->u32Width = display.u32Width;
    chn->u32Height = display.u32Height;
    chn->enVideoFormat = VIDEO_FORMAT_LINEAR;
    chn->enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    chn->enDynamicRange = DYNAMIC_RANGE_SDR8;
    chn->enCompressMode = COMPRESS_MODE_SEG;
    chn->stFrameRate.s32SrcFrameRate = -1;
    chn->stFrameRate.s32DstFrameRate = -1;
    chn->bMirror = HI_FALSE;
    chn->bFlip = HI_FALSE;
    chn->u32Depth = 0;
    chn->stAspectRatio.enMode = ASPECT_RATIO_NONE;
}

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
    Status status;
    HI_S32 ret;
    HI_S32 last_group = -1;

    const PIC_SIZE_E pic_size = g_enIntfSync == VO_OUTPUT_3840x2160_30 ? PIC_3840x2160 : PIC_1080P;
    g_enIntfSync = g_enIntfSync == VO_OUTPUT_3840x2160_30 ? VO_OUTPUT_3840x2160_30 : VO_OUTPUT_1080P30;

    SIZE_S disp;
    VB_CONFIG_S vb;
    SAMPLE_VDEC_ATTR_S vdec[kChannels];
    HI_S32 chn_enable[12] = {};  // only channel 0
    VPSS_GRP_ATTR_S grp;
    VPSS_CHN_ATTR_S chn[4] = {};
    SAMPLE_VO_CONFIG_S vo;
    VDEC_THREAD_PARAM_S send[kChannels];
    pthread_t threads[VDEC_MAX_THREAD_NUM] = {};

    // 1. Display size.
    ret = SAMPLE_COMM_SYS_GetPicSize(pic_size, &disp);
    if (ret != HI_SUCCESS) {
        SAMPLE_PRT("sys get pic size fail for %#x!\n", ret);
        status.note(ret);
        goto END7;
    }

    // 2. System and common pools.
    memset(&vb, 0, sizeof vb);
    vb.u32MaxPoolCnt = 2;
    vb.astCommPool[0].u64BlkSize =
        COMMON_GetPicBufferSize(disp.u32Width, disp.u32Height, PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8,
                                COMPRESS_MODE_SEG, 0);
    vb.astCommPool[0].u32BlkCnt = 10 * kGroups;
    vb.astCommPool[1].u64BlkSize =
        VI_GetRawBufferSize(disp.u32Width, disp.u32Height, PIXEL_FORMAT_RGB_BAYER_16BPP, COMPRESS_MODE_NONE, 32);
    vb.astCommPool[1].u32BlkCnt = 4;
    SAMPLE_PRT("stVbConfig.astCommPool[0].u64BlkSize=%d\n", static_cast<int>(vb.astCommPool[0].u64BlkSize));
    SAMPLE_PRT("stVbConfig.astCommPool[1].u64BlkSize=%d\n", static_cast<int>(vb.astCommPool[1].u64BlkSize));
    ret = SAMPLE_COMM_SYS_Init(&vb);
    if (ret != HI_SUCCESS) {
        SAMPLE_PRT("init sys fail for %#x!\n", ret);
        status.note(ret);
        goto END7;
    }

    // 3. Decoder pools.
    fillDecoderAttributes(vdec);
    ret = SAMPLE_COMM_VDEC_InitVBPool(kChannels, vdec);
    if (ret != HI_SUCCESS) {
        SAMPLE_PRT("init mod common vb fail for %#x!\n", ret);
        status.note(ret);
        goto END6;
    }

    // 4. Decoder channels.
    ret = SAMPLE_COMM_VDEC_Start(kChannels, vdec);
    if (ret != HI_SUCCESS) {
        SAMPLE_PRT("start VDEC fail for %#x!\n", ret);
        status.note(ret);
        goto END5;
    }

    // 5. Local input; the build goes on without it.
    status.note(SAMPLE_VIO_8K30_PARALLEL(enVoIntfTypebt1120));

    // 6. VPSS groups.
    chn_enable[0] = 1;
    fillVpssRecords(&grp, chn, disp);
    for (HI_U32 g = 0; g < kGroups; ++g) {
        last_group = static_cast<HI_S32>(g);
        ret = SAMPLE_COMM_VPSS_Start(g, chn_enable, &grp, chn);
        if (ret != HI_SUCCESS) {
            SAMPLE_PRT("start VPSS fail for %#x!\n", ret);
            status.note(ret);
            goto END4;
        }
    }

    // 7. Output device, layer, the ten windows of the 9+1 layout, HDMI.
    fillOutputConfig(&vo, disp, pic_size);
    ret = SAMPLE_COMM_VO_StartVO(&vo);
    if (ret != HI_SUCCESS) {
        SAMPLE_PRT("start VO fail for %#x!\n", ret);
        status.note(ret);
        goto END3;
    }

    // 8. Local input to VPSS group 0; the build goes on without it.
    traceLine("");
    ret = SAMPLE_COMM_VI_Bind_VPSS(0, 0, 0);
    if (ret != HI_SUCCESS) {
        SAMPLE_PRT("SAMPLE_COMM_VI_Bind_VPSS failed with %d!\n", ret);
        status.note(ret);
    }
    traceLine("1");

    // 9. Decoder channel g-1 to VPSS group g.
    for (HI_U32 g = 1; g < kGroups; ++g) {
        ret = SAMPLE_COMM_VDEC_Bind_VPSS(g - 1, g);
        if (ret != HI_SUCCESS) {
            SAMPLE_PRT("vdec bind vpss fail for %#x!\n", ret);
            status.note(ret);
            goto END2;
        }
    }

    // 10. VPSS group w to window w.
    for (HI_U32 w = 0; w < kGroups; ++w) {
        ret = SAMPLE_COMM_VPSS_Bind_VO(w, 0, vo.VoDev, w);
        if (ret != HI_SUCCESS) {
            SAMPLE_PRT("vpss bind vo fail for %#x!\n", ret);
            status.note(ret);
            goto END1;
        }
    }

    // 11-12. Titles and the layout state.
    drawStartTitles();
    previous_mode_all = 199;
    current_vdeio_display_mode = 9;
    who_in_pos9 = 9;

    // 13-15. Feeding threads, console, stop.
    fillThreadRecords(send, vdec, msg);
    SAMPLE_COMM_VDEC_StartSendStream(kChannels, send, threads);
    commandGateOpen();
    SAMPLE_COMM_VDEC_CmdCtrl(kChannels, send, threads);
    commandGateStop();
    SAMPLE_COMM_VDEC_StopSendStream(kChannels, send, threads);

END1:
    for (const auto& [group, window] : layoutBindings()) {
        ret = SAMPLE_COMM_VPSS_UnBind_VO(group, 0, vo.VoDev, window);
        if (ret != HI_SUCCESS) {
            SAMPLE_PRT("vpss unbind vo fail for %#x!\n", ret);
            status.note(ret);
        }
    }
END2:
    for (HI_U32 k = 0; k < kChannels; ++k) {
        ret = SAMPLE_COMM_VDEC_UnBind_VPSS(k, k + 1);
        if (ret != HI_SUCCESS) {
            SAMPLE_PRT("vdec unbind vpss fail for %#x!\n", ret);
            status.note(ret);
        }
    }
END3:
    SAMPLE_COMM_VO_StopVO(&vo);
END4:
    for (HI_S32 g = last_group; g >= 0; --g) SAMPLE_COMM_VPSS_Stop(g, chn_enable);
END5:
    SAMPLE_COMM_VDEC_Stop(kChannels);
END6:
    SAMPLE_COMM_VDEC_ExitVBPool();
END7:
    SAMPLE_COMM_SYS_Exit();
    return status.code();
}
