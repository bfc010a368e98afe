// H.264 video over RTP: each frame is one NAL unit, without a start code.
#pragma once

#include "H264Depacketizer.hh"
#include "RTPSource.hh"

class H264VideoRTPSource : public RTPSource {
public:
    static H264VideoRTPSource* createNew(UsageEnvironment& env, int rtpSocket, unsigned char payloadFormat,
                                         unsigned timestampFrequency = 90000);

protected:
    H264VideoRTPSource(UsageEnvironment& env, int rtpSocket, unsigned char payloadFormat, unsigned timestampFrequency);
    void processPayload(const RTPPacketView& packet, bool lossBefore) override;
    void resetPayloadState() override { fDepacketizer.reset(); }

private:
    H264Depacketizer fDepacketizer;
    const RTPPacketView* fCurrentPacket = nullptr;  // the packet being taken apart: its units carry its header
};
