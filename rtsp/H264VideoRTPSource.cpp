/*
 * Passes each RTP payload to the depacketizer and queues every NAL unit it completes as a frame.
 */
#include "H264VideoRTPSource.hh"

H264VideoRTPSource* H264VideoRTPSource::createNew(UsageEnvironment& env, int rtpSocket, unsigned char payloadFormat,
                                                  unsigned timestampFrequency) {
    return new H264VideoRTPSource(env, rtpSocket, payloadFormat, timestampFrequency);
}

H264VideoRTPSource::H264VideoRTPSource(UsageEnvironment& env, int rtpSocket, unsigned char payloadFormat,
                                       unsigned timestampFrequency)
    : RTPSource(env, rtpSocket, payloadFormat, timestampFrequency),
      fDepacketizer([this](const uint8_t* nal, size_t size) {
          // Runs only inside takePayload, while fCurrentPacket is set. A unit joined from several
          // fragments is therefore queued with the header of its last packet.
          queueFrame(nal, size, *fCurrentPacket);
      }) {}

void H264VideoRTPSource::processPayload(const RTPPacketView& packet, bool lossBefore) {
    fCurrentPacket = &packet;
    fDepacketizer.takePayload(packet.payload, packet.payloadSize, lossBefore);
    fCurrentPacket = nullptr;
}
