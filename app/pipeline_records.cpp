/*
 * Fills the plain records that the pipeline stages hand to the media units; nothing here starts a
 * unit or can report a failure. Each function zeroes a record before setting fields, so whatever
 * is not named stays zero and a record can be refilled. The display size drives the pools, the
 * output and the VPSS channel, while the decoders keep a fixed picture size. The order matters
 * once: the thread records are derived from the decoder attributes.
 */
#include "pipeline_records.h"

#include <string.h>

#include "decoder_picture.h"
#include "pipeline_build.h"

void fillPoolConfig(VB_CONFIG_S* vb, const SIZE_S& display) {
    memset(vb, 0, sizeof *vb);
    vb->u32MaxPoolCnt = 2;
    vb->astCommPool[0].u64BlkSize = COMMON_GetPicBufferSize(display.u32Width, display.u32Height,
                                                            PIXEL_FORMAT_YVU_SEMIPLANAR_420, DATA_BITWIDTH_8,
                                                            COMPRESS_MODE_SEG, 0);
    // Ten blocks for each of the 10 groups, 100 in all, so the pool grows with the group count.
    vb->astCommPool[0].u32BlkCnt = 10 * kPipelineGroups;
    vb->astCommPool[1].u64BlkSize =
        VI_GetRawBufferSize(display.u32Width, display.u32Height, PIXEL_FORMAT_RGB_BAYER_16BPP, COMPRESS_MODE_NONE, 32);
    vb->astCommPool[1].u32BlkCnt = 4;
}

void fillDecoderAttributes(SAMPLE_VDEC_ATTR_S* attrs) {
    for (HI_U32 k = 0; k < kPipelineChannels; ++k) {
        SAMPLE_VDEC_ATTR_S& a = attrs[k];
        memset(&a, 0, sizeof a);
        a.enType = PT_H264;
        a.u32Width = DECODER_PICTURE_WIDTH;
        a.u32Height = DECODER_PICTURE_HEIGHT;
        a.enMode = VIDEO_MODE_FRAME;
        a.stVdecVideoAttr.enDecMode = VIDEO_DEC_MODE_IPB;
        a.stVdecVideoAttr.enBitWidth = DATA_BITWIDTH_8;
        a.stVdecVideoAttr.u32RefFrameNum = 8;
        a.u32DisplayFrameNum = 4;
        // Derived from the two counts set above, so it must come after them: 8 + 4 + 1 = 13
        // buffers.
        a.u32FrameBufCnt = a.stVdecVideoAttr.u32RefFrameNum + a.u32DisplayFrameNum + 1;
    }
}

// Reads type, mode and size from `attrs`, so fillDecoderAttributes must run first. The records all
// keep the same `msg` pointer, which must outlive the threads using it.
void fillThreadRecords(VDEC_THREAD_PARAM_S* records, const SAMPLE_VDEC_ATTR_S* attrs, message_info* msg) {
    for (HI_U32 k = 0; k < kPipelineChannels; ++k) {
        VDEC_THREAD_PARAM_S& p = records[k];
        memset(&p, 0, sizeof p);
        p.s32ChnId = static_cast<HI_S32>(k);
        p.enType = attrs[k].enType;
        snprintf(p.cFilePath, sizeof p.cFilePath, "%s", "./source_file");
        snprintf(p.cFileName, sizeof p.cFileName, "%s", "3840x2160_8bit.h264");
        p.s32StreamMode = attrs[k].enMode;
        p.s32MilliSec = 0;
        // The bytes of one 8-bit 4:2:0 picture: 1920 * 1080 * 3 / 2 = 3110400.
        p.s32MinBufSize = static_cast<HI_S32>(attrs[k].u32Width * attrs[k].u32Height * 3 / 2);
        p.s32IntervalTime = 1000;
        p.eThreadCtrl = THREAD_CTRL_START;
        p.u64PtsInit = 0;
        p.u64PtsIncrease = 0;
        p.bCircleSend = HI_TRUE;
        p.msg = msg;
    }
}

void fillOutputConfig(SAMPLE_VO_CONFIG_S* vo, const SIZE_S& display, PIC_SIZE_E pic_size, VO_INTF_SYNC_E sync) {
    memset(vo, 0, sizeof *vo);
    vo->VoDev = 0;
    vo->enVoIntfType = VO_INTF_HDMI;
    vo->enIntfSync = sync;
    vo->enPicSize = pic_size;
    vo->u32BgColor = 0xFF;
    vo->enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    // The rectangle starts at the origin and equals the image size below, so the picture covers
    // the whole display.
    vo->stDispRect = {0, 0, display.u32Width, display.u32Height};
    vo->stImageSize = display;
    vo->enVoPartMode = VO_PART_MODE_SINGLE;
    vo->u32DisBufLen = 3;
    vo->enDstDynamicRange = DYNAMIC_RANGE_SDR8;
    vo->enVoMode = VO_MODE_9_1;
}

void fillVpssRecords(VPSS_GRP_ATTR_S* grp, VPSS_CHN_ATTR_S* chn, const SIZE_S& display) {
    memset(grp, 0, sizeof *grp);
    // The group's limit stays at 1920x1080 even when the display, and so the channel's output, is
    // 3840x2160.
    grp->u32MaxW = 1920;
    grp->u32MaxH = 1080;
    grp->enPixelFormat = PIXEL_FORMAT_YVU_SEMIPLANAR_420;
    grp->enDynamicRange = DYNAMIC_RANGE_SDR8;
    grp->stFrameRate.s32SrcFrameRate = -1;
    grp->stFrameRate.s32DstFrameRate = -1;
    grp->bNrEn = HI_FALSE;
    // Only the first channel record is cleared and filled; further entries of the caller's array
    // stay as they were.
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
