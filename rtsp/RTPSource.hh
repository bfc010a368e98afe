// Reception of one RTP stream on a UDP socket, handing out the frames that a
// payload format makes of it one request at a time.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "FramedSource.hh"
#include "RTPPacket.hh"

// What the receiver knows of the stream's sender, for its RTCP reports.
struct RTPReceptionStats {
    bool active = false;        // an RTP packet was received
    uint32_t ssrc = 0;
    uint32_t baseSeq = 0;
    uint32_t extendedMaxSeq = 0;   // cycles << 16 | highest sequence number
    uint32_t packetsReceived = 0;
    uint32_t expectedPrior = 0, receivedPrior = 0;  // at the last report
    double jitter = 0;          // in timestamp units
    int64_t lastTransit = 0;
    bool haveTransit = false;
    uint32_t lastSRNtpMiddle = 0;  // middle 32 bits of the last SR's NTP time
    int64_t lastSRArrivalUs = 0;   // when it came (0: none yet)
};

class RTPSource : public FramedSource {
public:
    unsigned char rtpPayloadFormat() const { return fPayloadFormat; }
    // Of the packet that carried the frame last handed out (its last packet
    // when the frame spanned several): the marker bit, which ends an access
    // unit, the RTP time stamp and the sequence number. Frames of one
    // aggregation packet share all three.
    Boolean curPacketMarkerBit() const { return fCurPacketMarkerBit; }
    u_int32_t curPacketRTPTimestamp() const { return fCurPacketRTPTimestamp; }
    u_int16_t curPacketRTPSeqNum() const { return fCurPacketRTPSeqNum; }
    unsigned timestampFrequency() const { return fTimestampFrequency; }
    const RTPReceptionStats& receptionStats() const { return fStats; }
    // For the RTCP instance: a sender report of the stream's sender arrived.
    void noteSenderReport(uint32_t ssrc, uint32_t ntpMsw, uint32_t ntpLsw);
    // For the RTCP instance: the figures of one report block; marks them reported.
    void takeReportFigures(uint8_t& fractionLost, int32_t& cumulativeLost, uint32_t& jitter);
    // Packets are taken only from this host (the server the session was set
    // up with); until it is known, none are.
    void setExpectedSender(const sockaddr_storage& address) { fSender = address; fSenderKnown = true; }

    static constexpr size_t kMaxQueuedFrames = 256;

protected:
    RTPSource(UsageEnvironment& env, int rtpSocket, unsigned char payloadFormat, unsigned timestampFrequency);
    ~RTPSource() override;

    // The payload format's share: turns one packet's payload into frames
    // (queueFrame). `lossBefore`: packets were lost just before this one.
    virtual void processPayload(const RTPPacketView& packet, bool lossBefore) = 0;
    // The sender changed: forget any partial frame.
    virtual void resetPayloadState() {}
    void queueFrame(const uint8_t* data, size_t size, const RTPPacketView& packet);

private:
    void doGetNextFrame() override;
    void doStopGettingFrames() override;

    static void incomingPacketHandler(void* source, int mask);
    void readPackets();
    bool acceptPacket(const RTPPacketView& packet, bool& lossBefore);
    static void deliveryTask(void* source);
    void deliverOne();  // completes the pending request; the caller touches nothing after
    void setReading(bool on);

    struct Frame {
        std::vector<uint8_t> bytes;
        uint32_t rtpTimestamp;
        uint16_t seq;
        bool markerBit;
    };

    int fSocket;
    unsigned char fPayloadFormat;
    unsigned fTimestampFrequency;
    std::deque<Frame> fQueue;
    std::vector<uint8_t> fPacketBuffer;
    TaskToken fDeliveryTask = nullptr;
    bool fReading = false;
    RTPReceptionStats fStats;
    uint16_t fExpectedSeq = 0;
    int64_t fBaseWallClockUs = 0;  // presentation times start at the first packet
    uint32_t fBaseTimestamp = 0;
    sockaddr_storage fSender{};
    bool fSenderKnown = false;
    Boolean fCurPacketMarkerBit = False;
    u_int32_t fCurPacketRTPTimestamp = 0;
    u_int16_t fCurPacketRTPSeqNum = 0;
};

// Any payload format: each RTP payload is one frame.
class SimpleRTPSource : public RTPSource {
public:
    static SimpleRTPSource* createNew(UsageEnvironment& env, int rtpSocket, unsigned char payloadFormat,
                                      unsigned timestampFrequency);

protected:
    using RTPSource::RTPSource;
    void processPayload(const RTPPacketView& packet, bool lossBefore) override;
};
