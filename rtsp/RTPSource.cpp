/*
 * Receives RTP packets from the event loop and completes one frame request at a time. Each packet
 * passes the sender check, parsing and acceptPacket, then processPayload turns it into queued
 * frames. deliverOne copies the front frame into the requester's buffer. Reading starts when a
 * request finds the queue empty and stops when frames wait without a request, leaving the backlog
 * to the kernel. The statistics kept along the way feed the RTCP reports through
 * takeReportFigures.
 */
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "GroupsockHelper.hh"
#include "RTPSource.hh"

namespace {

constexpr size_t kMaxPacket = 65536;
constexpr unsigned kMaxPacketsPerWakeup = 64;  // keeps the loop fair between sources
constexpr uint16_t kMaxMisorder = 1000;        // a jump further back is a restarted sender

int64_t wall_clock_us() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

}  // namespace

RTPSource::RTPSource(UsageEnvironment& env, int rtpSocket, unsigned char payloadFormat, unsigned timestampFrequency)
    : FramedSource(env), fSocket(rtpSocket), fPayloadFormat(payloadFormat), fTimestampFrequency(timestampFrequency),
      fPacketBuffer(kMaxPacket) {}

RTPSource::~RTPSource() {
    envir().taskScheduler().unscheduleDelayedTask(fDeliveryTask);
    setReading(false);
}

void RTPSource::setReading(bool on) {
    // Repeated calls are cheap, so callers can ask for a state without knowing the present one.
    if (on == fReading) return;
    fReading = on;
    if (on) {
        envir().taskScheduler().turnOnBackgroundReadHandling(fSocket, incomingPacketHandler, this);
    } else {
        envir().taskScheduler().turnOffBackgroundReadHandling(fSocket);
    }
}

void RTPSource::doGetNextFrame() {
    if (!fQueue.empty()) {
        // Never complete a request inside the request itself.
        if (fDeliveryTask == nullptr) fDeliveryTask = envir().taskScheduler().scheduleDelayedTask(0, deliveryTask, this);
    } else {
        setReading(true);
    }
}

void RTPSource::doStopGettingFrames() {
    envir().taskScheduler().unscheduleDelayedTask(fDeliveryTask);
    setReading(false);
}

void RTPSource::deliveryTask(void* source) {
    auto* self = static_cast<RTPSource*>(source);
    self->fDeliveryTask = nullptr;
    // The request may have been withdrawn between scheduling and running.
    if (!self->isCurrentlyAwaitingData()) return;
    if (self->fQueue.empty()) {
        self->setReading(true);
    } else {
        self->deliverOne();
    }
}

void RTPSource::incomingPacketHandler(void* source, int /*mask*/) { static_cast<RTPSource*>(source)->readPackets(); }

void RTPSource::readPackets() {
    for (unsigned i = 0; i < kMaxPacketsPerWakeup; ++i) {
        // Tested before each read, so the frames of one packet are handed out before the next
        // packet is taken from the socket.
        if (!fQueue.empty()) {
            if (isCurrentlyAwaitingData()) {
                deliverOne();  // the sink may close this source: nothing after it
            } else {
                setReading(false);  // the kernel keeps further packets until the next request
            }
            return;
        }
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(fSocket, fPacketBuffer.data(), fPacketBuffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN, or an ICMP error reported on the socket
        }
        if (!fSenderKnown || !sameHost(from, fSender)) continue;  // not the server's
        RTPPacketView packet;
        bool lossBefore = false;
        if (!parseRTPPacket(fPacketBuffer.data(), static_cast<size_t>(n), packet)) continue;
        if (!acceptPacket(packet, lossBefore)) continue;
        processPayload(packet, lossBefore);
    }
}

bool RTPSource::acceptPacket(const RTPPacketView& packet, bool& lossBefore) {
    if (packet.payloadType != fPayloadFormat) return false;
    const int64_t now = wall_clock_us();
    // Both tests together mean far behind. With 5000 expected, 3000 is 2000 back and counts as a
    // restart, 4990 is only 10 back and is dropped below as late, and 5003 is ahead and shows a
    // loss.
    const bool restart = fStats.active && uint16_t(fExpectedSeq - packet.seq) > kMaxMisorder &&
                         uint16_t(packet.seq - fExpectedSeq) >= 0x8000;
    if (!fStats.active || packet.ssrc != fStats.ssrc || restart) {
        // The last sender report survives a sequence restart under the same SSRC, but not a change
        // of SSRC, since it would describe another sender.
        const uint32_t lastSR = fStats.lastSRNtpMiddle;
        const int64_t lastSRArrival = fStats.lastSRArrivalUs;
        const bool sameSender = fStats.active && packet.ssrc == fStats.ssrc;
        if (fStats.active) resetPayloadState();
        fStats = RTPReceptionStats{};
        if (sameSender) {
            fStats.lastSRNtpMiddle = lastSR;
            fStats.lastSRArrivalUs = lastSRArrival;
        }
        fStats.active = true;
        fStats.ssrc = packet.ssrc;
        fStats.baseSeq = packet.seq;
        fStats.extendedMaxSeq = packet.seq;
        // Wall clock and RTP time are captured together; presentation times and jitter are
        // measured from this pair.
        fBaseWallClockUs = now;
        fBaseTimestamp = packet.timestamp;
        lossBefore = false;  // nothing of the new sender is in progress
    } else {
        const uint16_t ahead = uint16_t(packet.seq - fExpectedSeq);
        // Differences are taken modulo 65536, and the upper half means behind: with 5000 expected,
        // a repeated 4999 gives 65535.
        if (ahead >= 0x8000) return false;  // late or duplicated
        lossBefore = ahead != 0;
        // Adding the 16-bit step carries into the cycle count: from 65534 a packet numbered 1 is 3
        // ahead, giving 65537, which is cycle 1, number 1.
        fStats.extendedMaxSeq += uint16_t(packet.seq - uint16_t(fStats.extendedMaxSeq));
    }
    fExpectedSeq = uint16_t(packet.seq + 1);
    ++fStats.packetsReceived;
    if (fTimestampFrequency != 0) {  // interarrival jitter, RFC 3550 A.8
        const int64_t arrival = (now - fBaseWallClockUs) * int64_t(fTimestampFrequency) / 1000000;
        const int64_t transit = arrival - int64_t(packet.timestamp);
        if (fStats.haveTransit) {
            // Only the change in transit time counts, so the unknown offset between the two clocks
            // cancels out. From a jitter of 0, a change of 160 units gives 10.
            const double d = std::fabs(double(transit - fStats.lastTransit));
            fStats.jitter += (d - fStats.jitter) / 16.0;
        }
        fStats.lastTransit = transit;
        fStats.haveTransit = true;
    }
    return true;
}

void RTPSource::queueFrame(const uint8_t* data, size_t size, const RTPPacketView& packet) {
    // When the queue is full the new frame is dropped and those already waiting are kept.
    if (fQueue.size() >= kMaxQueuedFrames) return;
    fQueue.push_back(Frame{std::vector<uint8_t>(data, data + size), packet.timestamp, packet.seq, packet.marker});
}

void RTPSource::deliverOne() {
    Frame& frame = fQueue.front();
    const size_t size = frame.bytes.size();
    // A 1500-byte frame with room for 1000 delivers 1000 bytes and reports 500 as truncated; the
    // remainder is not kept for the next request.
    const size_t copied = size < fMaxSize ? size : fMaxSize;
    if (copied > 0) std::memcpy(fTo, frame.bytes.data(), copied);
    fFrameSize = static_cast<unsigned>(copied);
    fNumTruncatedBytes = static_cast<unsigned>(size - copied);
    int64_t pts = wall_clock_us();
    if (fTimestampFrequency != 0) {
        const int32_t delta = int32_t(frame.rtpTimestamp - fBaseTimestamp);
        // At 90000 Hz a frame 45000 ticks after the base lies 500000 us after the first packet's
        // arrival. Without a clock rate the time of delivery is used.
        pts = fBaseWallClockUs + int64_t(delta) * 1000000 / int64_t(fTimestampFrequency);
    }
    fPresentationTime.tv_sec = static_cast<time_t>(pts / 1000000);
    fPresentationTime.tv_usec = static_cast<suseconds_t>(pts % 1000000);
    fCurPacketMarkerBit = frame.markerBit ? True : False;
    fCurPacketRTPTimestamp = frame.rtpTimestamp;
    fCurPacketRTPSeqNum = frame.seq;
    // Popped only after the last use of the frame reference, and before afterGetting, which may
    // bring a new request or the end of this object.
    fQueue.pop_front();
    afterGetting(this);
}

void RTPSource::noteSenderReport(uint32_t ssrc, uint32_t ntpMsw, uint32_t ntpLsw) {
    // Before the first RTP packet the stream's SSRC is unknown, so a report from any SSRC is
    // noted.
    if (fStats.active && ssrc != fStats.ssrc) return;
    // Seconds 0x11112222 and fraction 0x33334444 give 0x22223333.
    fStats.lastSRNtpMiddle = (ntpMsw << 16) | (ntpLsw >> 16);
    fStats.lastSRArrivalUs = wall_clock_us();
}

void RTPSource::takeReportFigures(uint8_t& fractionLost, int32_t& cumulativeLost, uint32_t& jitter) {
    // Numbers 100 to 109 make 10 expected; with 8 received, 2 are lost.
    const uint32_t expected = fStats.extendedMaxSeq - fStats.baseSeq + 1;
    const int64_t lost = int64_t(expected) - int64_t(fStats.packetsReceived);
    // Clamped to the signed 24-bit range of the report field.
    cumulativeLost = lost > 0x7fffff ? 0x7fffff : (lost < -0x800000 ? -0x800000 : int32_t(lost));
    const uint32_t expectedInterval = expected - fStats.expectedPrior;
    const uint32_t receivedInterval = fStats.packetsReceived - fStats.receivedPrior;
    const int64_t lostInterval = int64_t(expectedInterval) - int64_t(receivedInterval);
    // The fraction is in 1/256 units: 2 lost of 10 gives 512 / 10 = 51. The highest number moves
    // only with an accepted packet, so an interval never counts as wholly lost and the result fits
    // in 8 bits.
    fractionLost = (expectedInterval == 0 || lostInterval <= 0) ? 0 : uint8_t((lostInterval << 8) / expectedInterval);
    // The next call measures its interval from here, while cumulativeLost keeps counting from
    // baseSeq.
    fStats.expectedPrior = expected;
    fStats.receivedPrior = fStats.packetsReceived;
    jitter = static_cast<uint32_t>(fStats.jitter);
}

SimpleRTPSource* SimpleRTPSource::createNew(UsageEnvironment& env, int rtpSocket, unsigned char payloadFormat,
                                            unsigned timestampFrequency) {
    return new SimpleRTPSource(env, rtpSocket, payloadFormat, timestampFrequency);
}

// Loss needs no handling here, since no frame spans two packets; an empty payload still queues an
// empty frame.
void SimpleRTPSource::processPayload(const RTPPacketView& packet, bool /*lossBefore*/) {
    queueFrame(packet.payload, packet.payloadSize, packet);
}
