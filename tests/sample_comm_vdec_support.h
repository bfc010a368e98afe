// Test support for the decoder pipeline: channel settings, the shared record
// and the thread records as the pipeline build fills them.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

#include "sample_comm_vdec.h"
#include "stream_ring.h"
#include "support/shared_record.h"
#include "vdec_test_support.h"

namespace vdec_test {

// An H.264 channel with as many frame buffers as the pipeline build gives.
inline SAMPLE_VDEC_ATTR_S h264_channel(HI_U32 width, HI_U32 height, VIDEO_DEC_MODE_E mode = VIDEO_DEC_MODE_IPB,
                                       HI_U32 refs = 8) {
    SAMPLE_VDEC_ATTR_S a = {};
    a.enType = PT_H264;
    a.enMode = VIDEO_MODE_FRAME;
    a.u32Width = width;
    a.u32Height = height;
    a.u32DisplayFrameNum = 4;
    a.stVdecVideoAttr.enDecMode = mode;
    a.stVdecVideoAttr.u32RefFrameNum = refs;
    a.stVdecVideoAttr.enBitWidth = DATA_BITWIDTH_8;
    a.u32FrameBufCnt = refs + a.u32DisplayFrameNum + 1;
    return a;
}

inline SAMPLE_VDEC_ATTR_S jpeg_channel(HI_U32 width, HI_U32 height, PIXEL_FORMAT_E format) {
    SAMPLE_VDEC_ATTR_S a = {};
    a.enType = PT_JPEG;
    a.enMode = VIDEO_MODE_FRAME;
    a.u32Width = width;
    a.u32Height = height;
    a.u32FrameBufCnt = 2;
    a.u32DisplayFrameNum = 1;
    a.stVdecPictureAttr.enPixelFormat = format;
    a.stVdecPictureAttr.u32Alpha = 255;
    return a;
}

// The shared record with its rings at their start.
inline std::unique_ptr<message_info> new_record() {
    std::unique_ptr<message_info> msg(new message_info);
    clear_record_fields(msg.get());
    ringInitAll(msg.get());
    for (int k = 0; k < RING_COUNT; ++k) msg->not_show[k] = -1;
    return msg;
}

// The pipeline build's values for the thread of channel `chn`.
inline VDEC_THREAD_PARAM_S thread_record(int chn, message_info* msg, HI_U32 width, HI_U32 height) {
    VDEC_THREAD_PARAM_S p = {};
    p.s32ChnId = chn;
    p.enType = PT_H264;
    std::strcpy(p.cFilePath, "./source_file");
    std::strcpy(p.cFileName, "3840x2160_8bit.h264");
    p.s32StreamMode = 1;
    p.s32MilliSec = 0;
    p.s32MinBufSize = static_cast<HI_S32>(width * height * 3 / 2);
    p.s32IntervalTime = 1000;
    p.eThreadCtrl = THREAD_CTRL_START;
    p.bCircleSend = HI_TRUE;
    p.msg = msg;
    return p;
}

// One access unit into ring k, NAL unit by NAL unit as the intake writes,
// landing whole between two polls of the reader.
inline void write_access_unit(message_info* msg, const std::vector<Bytes>& nal_units, int k = 0) {
    pthread_mutex_lock(&mutex);
    for (const Bytes& u : nal_units)
        EXPECT_EQ(readDataToBuff(static_cast<int>(u.size()), msg->buff[k], const_cast<uint8_t*>(u.data()),
                                 msg->readerindex[k], msg->writerindex[k], msg, k),
                  0);
    pthread_mutex_unlock(&mutex);
}

// The first slice of a later picture: it ends the unit before it in the
// ring, and itself waits there for an end that never comes.
inline const Bytes& next_picture_start() {
    static const Bytes start = {0x41, 0x9A, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    return start;
}

inline void write_next_picture_start(message_info* msg, int k = 0) { write_access_unit(msg, {next_picture_start()}, k); }

// Every unit before the later picture's start was taken: the ring holds its
// 00 00 01 and itself (the unit before kept the start code's first zero).
inline bool ring_holds_only_next_picture_start(message_info* msg, int k = 0) {
    pthread_mutex_lock(&mutex);
    const bool only = msg->writerindex[k] - msg->readerindex[k] == 3 + next_picture_start().size();
    pthread_mutex_unlock(&mutex);
    return only;
}

inline bool ring_drained(message_info* msg, int k = 0) {
    pthread_mutex_lock(&mutex);
    const bool drained = msg->readerindex[k] == msg->writerindex[k];
    pthread_mutex_unlock(&mutex);
    return drained;
}

}  // namespace vdec_test
