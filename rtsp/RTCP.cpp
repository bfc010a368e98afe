/*
 * Runs the RTCP exchange for one received stream from the event loop. A timer task sends a
 * receiver report and reschedules itself, while a read handler takes datagrams from the expected
 * server, passes sender reports to the RTP source and looks for a BYE. The first accepted BYE is
 * stored and its handler runs from a separate zero-delay task. Reports draw their figures from the
 * RTP source, which must therefore outlive this instance. Sending needs setDestination and
 * receiving needs setExpectedSender first.
 */
#include <sys/time.h>

#include <cerrno>
#include <random>

#include "GroupsockHelper.hh"
#include "RTCP.hh"
#include "RTCPPacket.hh"
#include "RTPSource.hh"

namespace {

uint32_t random_ssrc() {
    static std::mt19937 gen{std::random_device{}()};
    return static_cast<uint32_t>(gen());
}

// About every 5 s: 0.5 to 1.5 times the interval, as RFC 3550 randomises it.
int64_t next_report_delay() {
    static std::mt19937 gen{std::random_device{}()};
    // With an interval of 5000000 us the delay lies between 2500000 and 7500000 us.
    std::uniform_int_distribution<int64_t> spread(RTCPInstance::kReportIntervalUs / 2,
                                                  RTCPInstance::kReportIntervalUs * 3 / 2);
    return spread(gen);
}

int64_t wall_clock_us() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

}  // namespace

RTCPInstance* RTCPInstance::createNew(UsageEnvironment& env, int rtcpSocket, RTPSource* source, char const* cname) {
    return new RTCPInstance(env, rtcpSocket, source, cname);
}

RTCPInstance::RTCPInstance(UsageEnvironment& env, int rtcpSocket, RTPSource* source, char const* cname)
    : Medium(env), fSocket(rtcpSocket), fSource(source), fCname(cname ? cname : ""), fSsrc(random_ssrc()) {
    envir().taskScheduler().turnOnBackgroundReadHandling(fSocket, incomingReportHandler, this);
    fReportTask = envir().taskScheduler().scheduleDelayedTask(next_report_delay(), reportTask, this);
}

RTCPInstance::~RTCPInstance() {
    // The BYE goes out while the socket is still open, so the owner may close it only after this
    // destructor. Both tasks and the read handler carry a plain pointer to this object and must be
    // gone before it is.
    send(buildBye(fSsrc));
    envir().taskScheduler().unscheduleDelayedTask(fReportTask);
    envir().taskScheduler().unscheduleDelayedTask(fByeTask);
    envir().taskScheduler().turnOffBackgroundReadHandling(fSocket);
}

void RTCPInstance::setByeWithReasonHandler(ByeWithReasonHandler* handler, void* clientData,
                                           Boolean handleActiveParticipantsOnly) {
    // Setting either kind of handler clears the other, since both share fByeClientData and
    // fActiveOnly.
    fByeWithReasonHandler = handler;
    fByeHandler = nullptr;
    fByeClientData = clientData;
    fActiveOnly = handleActiveParticipantsOnly;
}

void RTCPInstance::setByeHandler(TaskFunc* handler, void* clientData, Boolean handleActiveParticipantsOnly) {
    fByeHandler = handler;
    fByeWithReasonHandler = nullptr;
    fByeClientData = clientData;
    fActiveOnly = handleActiveParticipantsOnly;
}

void RTCPInstance::setDestination(const sockaddr_storage& address, socklen_t length) {
    fDestination = address;
    fDestinationLength = length;
}

void RTCPInstance::incomingReportHandler(void* instance, int /*mask*/) {
    static_cast<RTCPInstance*>(instance)->readReports();
}

void RTCPInstance::readReports() {
    uint8_t buffer[2048];
    // At most 16 datagrams are taken per wakeup so that a busy socket cannot hold up the loop; the
    // rest stay in the kernel for the next one.
    for (int i = 0; i < 16; ++i) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(fSocket, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Usually EAGAIN, meaning the socket is drained; other errors also just end this
            // round.
            return;
        }
        if (!fSenderKnown || !sameHost(from, fSender)) continue;  // not the server's
        handleCompound(buffer, static_cast<size_t>(n));
    }
}

void RTCPInstance::handleCompound(const uint8_t* data, size_t len) {
    RTCPCompound compound;
    parseRTCPCompound(data, len, compound);  // what could be read before a fault still counts
    if (fSource != nullptr) {
        for (const RTCPSenderReport& sr : compound.senderReports) fSource->noteSenderReport(sr.ssrc, sr.ntpMsw, sr.ntpLsw);
    }
    // A sender may repeat its BYE; only the first accepted one schedules the handler.
    if (!compound.hasBye || fByeReceived) return;
    if (fActiveOnly) {
        // Without a source, or before its first RTP packet, no SSRC can match and the BYE is
        // ignored. It does not set fByeReceived then, so a later one can still count.
        const RTPReceptionStats* stats = fSource ? &fSource->receptionStats() : nullptr;
        bool fromSender = false;
        for (uint32_t ssrc : compound.byeSsrcs) fromSender |= stats && stats->active && stats->ssrc == ssrc;
        if (!fromSender) return;
    }
    fByeReceived = true;
    fByeHasReason = compound.hasByeReason;
    fByeReason = compound.byeReason;
    // The handler usually closes this instance; run it from the loop, not from here.
    fByeTask = envir().taskScheduler().scheduleDelayedTask(0, byeTask, this);
}

void RTCPInstance::byeTask(void* instance) {
    auto* self = static_cast<RTCPInstance*>(instance);
    // The token is spent once the task runs; clearing it keeps the destructor from unscheduling it
    // if the handler closes this instance.
    self->fByeTask = nullptr;
    self->callByeHandler();
}

void RTCPInstance::callByeHandler() {
    // Everything the handler needs is copied or cleared beforehand, because members may no longer
    // exist once it returns.
    void* clientData = fByeClientData;
    if (fByeWithReasonHandler != nullptr) {
        ByeWithReasonHandler* handler = fByeWithReasonHandler;
        fByeWithReasonHandler = nullptr;
        handler(clientData, fByeHasReason ? strDup(fByeReason.c_str()) : nullptr);
    } else if (fByeHandler != nullptr) {
        TaskFunc* handler = fByeHandler;
        fByeHandler = nullptr;
        handler(clientData);
    }
}

void RTCPInstance::reportTask(void* instance) {
    auto* self = static_cast<RTCPInstance*>(instance);
    self->sendReport();
    // Scheduled only after sending, so each report draws a fresh random delay and one report task
    // is pending at a time.
    self->fReportTask = self->envir().taskScheduler().scheduleDelayedTask(next_report_delay(), reportTask, self);
}

void RTCPInstance::sendReport() {
    RTCPReportBlock block;
    const bool haveSender = fSource != nullptr && fSource->receptionStats().active;
    if (haveSender) {
        const RTPReceptionStats& stats = fSource->receptionStats();
        block.ssrc = stats.ssrc;
        block.extendedHighestSeq = stats.extendedMaxSeq;
        block.lastSR = stats.lastSRNtpMiddle;
        if (stats.lastSRArrivalUs != 0) {  // in units of 1/65536 s
            // A sender report that came 1.5 s ago gives 1500000 * 65536 / 1000000 = 98304. With
            // none received yet, the delay and lastSR both stay 0.
            block.delaySinceLastSR = static_cast<uint32_t>((wall_clock_us() - stats.lastSRArrivalUs) * 65536 / 1000000);
        }
        // This call also closes the loss interval in the source, so it may be made only once per
        // report.
        fSource->takeReportFigures(block.fractionLost, block.cumulativeLost, block.jitter);
    }
    send(buildReceiverReport(fSsrc, haveSender ? &block : nullptr, fCname));
}

void RTCPInstance::send(const std::vector<uint8_t>& packet) {
    // A zero length means that no destination is set yet. The result of sendto is ignored: a
    // report that cannot go out at once is dropped and the timer brings the next.
    if (fDestinationLength == 0) return;
    sendto(fSocket, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&fDestination), fDestinationLength);
}
