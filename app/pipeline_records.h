// The records the pipeline build starts the units with.
#pragma once

#include "message_info.h"
#include "sample_comm_sys.h"
#include "sample_comm_vdec.h"
#include "sample_comm_vo.h"

constexpr HI_U32 kPipelineGroups = 10;                     // one VPSS group per source and window
constexpr HI_U32 kPipelineChannels = kPipelineGroups - 1;  // decoder channel k carries source k+1

// The system's two common pools for the display size.
void fillPoolConfig(VB_CONFIG_S* vb, const SIZE_S& display);
// Nine identical H.264 decoder channels of 1920x1080.
void fillDecoderAttributes(SAMPLE_VDEC_ATTR_S* attrs);
// The records of the nine stream-sending threads, feeding from `msg`'s rings.
void fillThreadRecords(VDEC_THREAD_PARAM_S* records, const SAMPLE_VDEC_ATTR_S* attrs, message_info* msg);
// Output device 0 on HDMI with the ten windows of the 9+1 layout.
void fillOutputConfig(SAMPLE_VO_CONFIG_S* vo, const SIZE_S& display, PIC_SIZE_E pic_size, VO_INTF_SYNC_E sync);
