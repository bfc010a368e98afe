// The stream intake: the RTSP client of every configured source (sessions set
// up over RTP/UDP and played until they end) and the routing of their H.264
// NAL units into the rings.
#include "testRTSPClient.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "RTSPUrl.hh"
#include "stream_ring.h"
#include "stream_support.h"

// Set by openall before any client is created, since each DummySink hands the pointer to its
// PictureEnds when it is built.
message_info* fifo = nullptr;
int rtspClientCount = 0;
// An entry of 1 makes afterGettingFrame call writeParameterSets, which sets it to 0; units are
// routed only while the entry is 0.
int firststream[RTSP_SOURCE_SLOTS] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
char eventLoopWatchVariable = 0;

namespace {

constexpr int kRtspClientVerbosityLevel = 1;
constexpr int64_t kStreamEndGraceSeconds = 2;

// For the console: every URL is printed with its password masked.
std::string shown(char const* url) { return maskedUrl(url); }

// "client port N", or "client ports N-N+1" when RTP and RTCP use two ports.
void printClientPorts(UsageEnvironment& env, const MediaSubsession& subsession) {
    if (subsession.rtcpIsMuxed()) {
        env << "client port " << static_cast<unsigned>(subsession.clientPortNum());
    } else {
        env << "client ports " << static_cast<unsigned>(subsession.clientPortNum()) << "-"
            << static_cast<unsigned>(subsession.clientPortNum() + 1);
    }
}

// The cast is unchecked: it holds only for clients made as ourRTSPClient, as openURL makes them.
StreamClientState& stateOf(RTSPClient* rtspClient) { return static_cast<ourRTSPClient*>(rtspClient)->scs; }

// The packet that carried the unit the subsession's source handed out last.
std::optional<UnitPacket> packetOf(MediaSubsession& subsession) {
    RTPSource* rtp = subsession.rtpSource();
    // Without an RTP source there is no packet to tell of, and PictureEnds then marks no ends for
    // the unit.
    if (rtp == nullptr) return std::nullopt;
    return UnitPacket{rtp->curPacketRTPSeqNum(), rtp->curPacketRTPTimestamp(), rtp->curPacketMarkerBit() != 0};
}

}  // namespace

void openSources(UsageEnvironment& env) {
    for (int k = 0; k < RTSP_SOURCE_SLOTS; ++k) openURL(env, "mediaClient", rtsp_address[k]);
}

int openall(message_info* msg) {
    fifo = msg;
    readSourceConfigure(SOURCE_CONFIGURE_FILE);
    // The argument is the longest wait of the event loop in microseconds, so the loop wakes at
    // least every 10 ms.
    TaskScheduler* scheduler = BasicTaskScheduler::createNew(10000);
    UsageEnvironment* env = BasicUsageEnvironment::createNew(*scheduler);
    openSources(*env);
    // The callbacks of the clients and sinks run on this thread, so they change the client states
    // and rtspClientCount without a lock and take `mutex` only for the rings.
    env->taskScheduler().doEventLoop(&eventLoopWatchVariable);
    return 0;
}

void usage(UsageEnvironment& env, char const* progName) {
    env << "Usage: " << progName << " <rtsp-url-1> ... <rtsp-url-N>\n";
    env << "\t(where each <rtsp-url-i> is a \"rtsp://\" URL)\n";
}

UsageEnvironment& operator<<(UsageEnvironment& env, const RTSPClient& rtspClient) {
    return env << "[URL:\"" << shown(rtspClient.url()).c_str() << "\"]: ";
}

UsageEnvironment& operator<<(UsageEnvironment& env, const MediaSubsession& subsession) {
    return env << subsession.mediumName() << "/" << subsession.codecName();
}

// Only starts the exchange: the reply arrives in continueAfterDESCRIBE, so a return from here does
// not mean that the stream is open.
void openURL(UsageEnvironment& env, char const* appName, char const* url) {
    RTSPClient* rtspClient = ourRTSPClient::createNew(env, url, kRtspClientVerbosityLevel, appName, 0);
    if (rtspClient == nullptr) {
        env << "Failed to create a RTSP client for URL \"" << shown(url).c_str() << "\": " << env.getResultMsg()
            << "\n";
        return;
    }
    ++rtspClientCount;  // before the request: a DESCRIBE that fails at once closes a counted client
    rtspClient->sendDescribeCommand(continueAfterDESCRIBE);
}

// First handler of the chain DESCRIBE, SETUP for one subsession after another, PLAY. Each handler
// owns resultString and must release it with delete[] on every path. A failure here ends in
// shutdownStream, which closes the client, so the function returns without touching rtspClient or
// scs again.
void continueAfterDESCRIBE(RTSPClient* rtspClient, int resultCode, char* resultString) {
    UsageEnvironment& env = rtspClient->envir();
    StreamClientState& scs = stateOf(rtspClient);
    if (resultCode != 0) {
        env << *rtspClient << "Failed to get a SDP description: " << resultString << "\n";
        delete[] resultString;
        shutdownStream(rtspClient);
        return;
    }
    char* const sdpDescription = resultString;
    env << *rtspClient << "Got a SDP description:\n" << sdpDescription << "\n";
    scs.session = MediaSession::createNew(env, sdpDescription);
    // The session has been built from the text by now, so freeing it here spares the returns below
    // from doing it.
    delete[] sdpDescription;
    if (scs.session == nullptr) {
        env << *rtspClient << "Failed to create a MediaSession object from the SDP description: "
            << env.getResultMsg() << "\n";
        shutdownStream(rtspClient);
        return;
    }
    if (!scs.session->hasSubsessions()) {
        env << *rtspClient << "This session has no media subsessions (i.e., no \"m=\" lines)\n";
        shutdownStream(rtspClient);
        return;
    }
    // Kept in the client's state because the walk over the subsessions is spread over several
    // callbacks; ~StreamClientState deletes it.
    scs.iter = new MediaSubsessionIterator(*scs.session);
    setupNextSubsession(rtspClient);
}

// Sends at most one SETUP and returns. continueAfterSETUP calls back here, and scs.iter remembers
// the position, so the subsessions are set up strictly one after another. One that cannot be
// initiated is passed over within the loop. PLAY is sent when the iterator runs out.
void setupNextSubsession(RTSPClient* rtspClient) {
    UsageEnvironment& env = rtspClient->envir();
    StreamClientState& scs = stateOf(rtspClient);
    while ((scs.subsession = scs.iter->next()) != nullptr) {
        if (!scs.subsession->initiate()) {
            env << *rtspClient << "Failed to initiate the \"" << *scs.subsession
                << "\" subsession: " << env.getResultMsg() << "\n";
            continue;
        }
        env << *rtspClient << "Initiated the \"" << *scs.subsession << "\" subsession (";
        printClientPorts(env, *scs.subsession);
        env << ")\n";
        // The three False arguments ask to receive rather than send, over UDP rather than inside
        // the RTSP connection, and without forcing multicast.
        rtspClient->sendSetupCommand(*scs.subsession, continueAfterSETUP, False, False, False);
        return;
    }
    // Every subsession is set up: play the session.
    if (scs.session->absStartTime() != nullptr) {
        // With an absolute time range scs.duration stays 0, so continueAfterPLAY sets no end
        // timer.
        rtspClient->sendPlayCommand(*scs.session, continueAfterPLAY, scs.session->absStartTime(),
                                    scs.session->absEndTime());
    } else {
        // A range from 5 to 20 seconds gives 15. A session without an end time gives no positive
        // value and therefore gets no end timer.
        scs.duration = scs.session->playEndTime() - scs.session->playStartTime();
        rtspClient->sendPlayCommand(*scs.session, continueAfterPLAY);
    }
}

// A subsession that fails here is left without a sink, and the chain goes on with the next one. A
// non-null sink is what subsessionAfterPlaying and shutdownStream later take as the sign of an
// active subsession.
void continueAfterSETUP(RTSPClient* rtspClient, int resultCode, char* resultString) {
    UsageEnvironment& env = rtspClient->envir();
    StreamClientState& scs = stateOf(rtspClient);
    if (resultCode != 0) {
        env << *rtspClient << "Failed to set up the \"" << *scs.subsession << "\" subsession: " << resultString
            << "\n";
    } else {
        env << *rtspClient << "Set up the \"" << *scs.subsession << "\" subsession (";
        printClientPorts(env, *scs.subsession);
        env << ")\n";
        // The client's URL becomes the stream id that matchesSlot compares with the slots. The
        // sink is created and started before PLAY is sent, so it is ready for the first packet.
        scs.subsession->sink = DummySink::createNew(env, *scs.subsession, rtspClient->url());
        if (scs.subsession->sink == nullptr) {
            env << *rtspClient << "Failed to create a data sink for the \"" << *scs.subsession
                << "\" subsession: " << env.getResultMsg() << "\n";
        } else {
            env << *rtspClient << "Created a data sink for the \"" << *scs.subsession << "\" subsession\n";
            scs.subsession->miscPtr = rtspClient;  // lets the handlers find the client
            scs.subsession->sink->startPlaying(*scs.subsession->readSource(), subsessionAfterPlaying,
                                               scs.subsession);
            // A BYE from the server ends the subsession in the same way as the end of its source:
            // subsessionByeHandler goes on into subsessionAfterPlaying.
            if (scs.subsession->rtcpInstance() != nullptr) {
                scs.subsession->rtcpInstance()->setByeWithReasonHandler(subsessionByeHandler, scs.subsession);
            }
        }
    }
    delete[] resultString;
    setupNextSubsession(rtspClient);
}

void continueAfterPLAY(RTSPClient* rtspClient, int resultCode, char* resultString) {
    UsageEnvironment& env = rtspClient->envir();
    StreamClientState& scs = stateOf(rtspClient);
    if (resultCode != 0) {
        env << *rtspClient << "Failed to start playing session: " << resultString << "\n";
        delete[] resultString;
        shutdownStream(rtspClient);
        return;
    }
    if (scs.duration > 0) {
        scs.duration += kStreamEndGraceSeconds;  // the stream may run a little late
        // Seconds to microseconds: a play range of 10 seconds is 12 with the grace, which gives a
        // delay of 12000000.
        const int64_t uSecsToDelay = static_cast<int64_t>(scs.duration * 1000000);
        // The token is kept so that ~StreamClientState can cancel the timer when the client closes
        // earlier; otherwise the handler would run with a deleted client.
        scs.streamTimerTask = env.taskScheduler().scheduleDelayedTask(uSecsToDelay, streamTimerHandler, rtspClient);
    }
    env << *rtspClient << "Started playing session";
    if (scs.duration > 0) env << " (for up to " << scs.duration << " seconds)";
    env << "...\n";
    delete[] resultString;
}

// Closes the sink of one subsession, and the whole stream once no subsession of the session has a
// sink left. The client is fetched first because `subsession` is reused as the loop variable and
// is null after the loop.
void subsessionAfterPlaying(void* clientData) {
    auto* subsession = static_cast<MediaSubsession*>(clientData);
    auto* rtspClient = static_cast<RTSPClient*>(subsession->miscPtr);
    Medium::close(subsession->sink);
    subsession->sink = nullptr;
    MediaSubsessionIterator iter(subsession->parentSession());
    while ((subsession = iter.next()) != nullptr) {
        if (subsession->sink != nullptr) return;  // the session is still active
    }
    shutdownStream(rtspClient);
}

void subsessionByeHandler(void* clientData, char const* reason) {
    auto* subsession = static_cast<MediaSubsession*>(clientData);
    auto* rtspClient = static_cast<RTSPClient*>(subsession->miscPtr);
    UsageEnvironment& env = rtspClient->envir();
    env << *rtspClient << "Received RTCP \"BYE\"";
    if (reason != nullptr) {
        env << " (reason:\"" << reason << "\")";
        // A handler set with setByeWithReasonHandler owns the reason text and has to release it.
        delete[] const_cast<char*>(reason);
    }
    env << " on \"" << *subsession << "\" subsession\n";
    subsessionAfterPlaying(subsession);
}

void streamTimerHandler(void* clientData) {
    auto* rtspClient = static_cast<ourRTSPClient*>(clientData);
    // This task has already fired, so its token is cleared before shutdownStream leads to
    // ~StreamClientState, which would otherwise cancel a spent task.
    rtspClient->scs.streamTimerTask = nullptr;
    shutdownStream(rtspClient);
}

// The order matters: the sinks are closed first, TEARDOWN is sent while the session still exists,
// and Medium::close then deletes the client together with its scs, which releases the iterator,
// the timer and the session. After that only the counter may be used. With nine clients open, the
// ninth close brings it to 0.
void shutdownStream(RTSPClient* rtspClient, int exitCode) {
    UsageEnvironment& env = rtspClient->envir();
    StreamClientState& scs = stateOf(rtspClient);
    if (scs.session != nullptr) {
        Boolean someSubsessionsWereActive = False;
        MediaSubsessionIterator iter(*scs.session);
        MediaSubsession* subsession;
        while ((subsession = iter.next()) != nullptr) {
            if (subsession->sink == nullptr) continue;
            Medium::close(subsession->sink);
            subsession->sink = nullptr;
            // Without this, a BYE that the server sends while it handles the TEARDOWN could start
            // the closing of this stream a second time.
            if (subsession->rtcpInstance() != nullptr) subsession->rtcpInstance()->setByeHandler(nullptr, nullptr);
            someSubsessionsWereActive = True;
        }
        // No response handler is given, because the client is closed right after and could not
        // receive the reply. A session without any open sink sends no TEARDOWN.
        if (someSubsessionsWereActive) rtspClient->sendTeardownCommand(*scs.session, nullptr);
    }
    env << *rtspClient << "Closing the stream.\n";
    Medium::close(rtspClient);
    if (--rtspClientCount == 0) {
        // The other threads still run and use the process's static objects:
        // flush the console and end without destroying them. (Not every
        // stream: the console thread holds standard input's lock while it
        // waits for a key.)
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(exitCode);
    }
}

ourRTSPClient* ourRTSPClient::createNew(UsageEnvironment& env, char const* rtspURL, int verbosityLevel,
                                        char const* applicationName, portNumBits tunnelOverHTTPPortNum) {
    return new ourRTSPClient(env, rtspURL, verbosityLevel, applicationName, tunnelOverHTTPPortNum);
}

// The -1 passed on to RTSPClient stands for no existing socket, so the client opens its own
// connection.
ourRTSPClient::ourRTSPClient(UsageEnvironment& env, char const* rtspURL, int verbosityLevel,
                             char const* applicationName, portNumBits tunnelOverHTTPPortNum)
    : RTSPClient(env, rtspURL, verbosityLevel, applicationName, tunnelOverHTTPPortNum, -1) {}

ourRTSPClient::~ourRTSPClient() = default;

// Runs as part of the client's destruction. The iterator goes before the session it walks over,
// and the timer is cancelled while the session can still give its environment. The timer is only
// set after a session exists, so with a null session there is nothing to cancel.
StreamClientState::~StreamClientState() {
    delete iter;
    if (session != nullptr) {
        session->envir().taskScheduler().unscheduleDelayedTask(streamTimerTask);
        Medium::close(session);
    }
}

// --- Frame routing into the rings ---

DummySink* DummySink::createNew(UsageEnvironment& env, MediaSubsession& subsession, char const* streamId) {
    return new DummySink(env, subsession, streamId);
}

DummySink::DummySink(UsageEnvironment& env, MediaSubsession& subsession, char const* streamId)
    : MediaSink(env), fSubsession(subsession), fEnds(env.taskScheduler(), fifo) {
    std::printf("sssssssssssssssssss1 %s\n", shown(streamId).c_str());
    // The sink keeps its own copy, which does not depend on the client's string; strDup allocates
    // with new[], hence the delete[] in the destructor.
    fStreamId = strDup(streamId);
    std::printf("sssssssssssssssssss %s\n", shown(fStreamId).c_str());
    // One buffer serves all units of the sink, since the next unit is requested only after the
    // current one has been routed.
    fReceiveBuffer = new u_int8_t[DUMMY_SINK_RECEIVE_BUFFER_SIZE];
    for (int k = 0; k < RTSP_SOURCE_SLOTS; ++k) {
        // Slot k is bit k: a match with slots 0 and 3 gives 1 + 8 = 9, and every unit is then
        // offered to both rings.
        if (matchesSlot(k)) fSlots |= 1u << k;
    }
    checkParameterSets();
}

// fEnds is destroyed after this body and may still mark a pending end, so closing a sink can take
// `mutex`. It works on the rings alone and needs neither of the buffers freed here.
DummySink::~DummySink() {
    delete[] fReceiveBuffer;
    delete[] fStreamId;
}

// getNextFrame takes a plain function and a pointer; this one turns the pointer back into the
// sink.
void DummySink::afterGettingFrame(void* clientData, unsigned frameSize, unsigned numTruncatedBytes,
                                  struct timeval presentationTime, unsigned durationInMicroseconds) {
    static_cast<DummySink*>(clientData)->afterGettingFrame(frameSize, numTruncatedBytes, presentationTime,
                                                           durationInMicroseconds);
}

// Handles one unit. checkFrame comes first because a sequence parameter set can change the refusal
// for the very unit that carries it. unitArrives follows before any ring is written, even for a
// refused stream, so the time stamps stay up to date.
void DummySink::afterGettingFrame(unsigned frameSize, unsigned /*numTruncatedBytes*/,
                                  struct timeval /*presentationTime*/, unsigned /*durationInMicroseconds*/) {
    checkFrame(frameSize);
    fEnds.unitArrives(packetOf(fSubsession));
    for (int k = 0; k < RTSP_SOURCE_SLOTS; ++k) {
        if ((fSlots & (1u << k)) == 0) continue;
        if (!fRefusal.empty()) {
            reportRefusal(k);
            continue;
        }
        // The second test is no else branch: writeParameterSets clears the entry, so the unit that
        // triggered it is routed in the same pass, right behind the parameter sets.
        if (firststream[k] == 1) writeParameterSets(k);
        if (firststream[k] == 0) routeFrame(k, frameSize);
    }
    continuePlaying();  // never closes this sink: the source only takes the request
    // The source may deliver the next unit from inside continuePlaying, and the nested call has
    // then already scheduled the end task. This call replaces that task instead of adding another.
    fEnds.nextUnitRequested();
}

// A codec other than H.264, or pictures larger than a decoder channel takes,
// as the session description announces them.
void DummySink::checkParameterSets() {
    fRefusal = codecRefusal(fSubsession.codecName());
    // A refused codec is final: checkFrame then leaves the units alone, whose first byte need not
    // be an H.264 header.
    fCodecRefused = !fRefusal.empty();
    if (fCodecRefused) return;
    unsigned count = 0;
    SPropRecord* records = parseSPropParameterSets(fSubsession.attrVal_str("sprop-parameter-sets"), count);
    // Records of every type can be passed in, since bytes that are not a sequence parameter set
    // give no refusal. The first refusal ends the search.
    for (unsigned i = 0; i < count && fRefusal.empty(); ++i) {
        fRefusal = pictureSizeRefusal(records[i].sPropBytes, records[i].sPropLength);
    }
    // Each record owns its bytes, so they are freed one by one before the array, including those
    // the search did not reach.
    for (unsigned i = 0; i < count; ++i) delete[] records[i].sPropBytes;
    delete[] records;
}

// A sequence parameter set in the stream gives the picture size from now on.
void DummySink::checkFrame(unsigned frameSize) {
    // With no bytes received, the first byte of the buffer would still be that of an earlier unit.
    if (fCodecRefused || frameSize == 0) return;
    // The low five bits of the header byte are the NAL unit type: 0x67 gives 7, a sequence
    // parameter set, while 0x68 gives 8, a picture parameter set, and is passed over.
    if ((fReceiveBuffer[0] & 0x1F) != 7) return;
    std::string refusal = pictureSizeRefusal(fReceiveBuffer, frameSize);
    // Streams repeat their parameter sets, and an unchanged verdict must not be reported again. A
    // changed one clears the reported slots so that the new reason is printed, and an empty one
    // lets routing resume with this unit.
    if (refusal == fRefusal) return;
    fRefusal = std::move(refusal);
    fReportedSlots = 0;
}

// Once per source and reason; the source stays silent meanwhile.
void DummySink::reportRefusal(int k) {
    if (fReportedSlots & (1u << k)) return;
    fReportedSlots |= 1u << k;
    std::printf("source %d: %s\n", k + 1, fRefusal.c_str());
    std::fflush(stdout);
}

// A video sink serves slot k when its stream URL contains the slot's URL. The
// slot's text is compared without the line end a configuration file may leave
// in it, and without its credentials, which a server's Content-Base drops.
bool DummySink::matchesSlot(int k) const {
    if (std::strstr(fSubsession.mediumName(), "video") == nullptr) return false;
    if (rtsp_address[k][0] == '\0' || fStreamId == nullptr) return false;
    std::string_view slot(rtsp_address[k], strnlen(rtsp_address[k], RTSP_URL_SLOT_SIZE));
    while (!slot.empty() && (slot.back() == '\r' || slot.back() == '\n' || slot.back() == ' ' || slot.back() == '\t')) {
        slot.remove_suffix(1);
    }
    // A slot that held only blanks is empty by now, and an empty text would be found in every
    // stream URL.
    if (slot.empty()) return false;
    const std::string_view stream(fStreamId);
    // The slot's URL may be followed by more text in the stream's URL, such as a slash. Two slots
    // with the same URL both match.
    if (stream.find(slot) != std::string_view::npos) return true;
    const std::string bare = urlWithoutCredentials(std::string(slot).c_str());
    // An equal length means that no credentials were removed, and the same text has just been
    // searched for without success.
    return bare.size() != slot.size() && stream.find(bare) != std::string_view::npos;
}

// Puts the session description's parameter sets (SPS, then PPS) in front of
// the slot's stream. Only the records the attribute really holds are written.
void DummySink::writeParameterSets(int k) {
    unsigned numSPropRecords = 0;
    SPropRecord* sPropRecords = parseSPropParameterSets(fSubsession.attrVal_str("sprop-parameter-sets"), numSPropRecords);
    if (sPropRecords == nullptr) std::puts("Failed sps parseSPropParameterSets!!");
    int written = 0;
    // Parsing comes before the lock and freeing after it, so `mutex` is held only for the copies
    // into the ring.
    pthread_mutex_lock(&mutex);
    for (unsigned i = 0; i < numSPropRecords && i < 2; ++i) {
        const int length = static_cast<int>(sPropRecords[i].sPropLength);
        if (length == 0) continue;
        if (readDataToBuff(length, fifo->buff[k], sPropRecords[i].sPropBytes, fifo->readerindex[k],
                           fifo->writerindex[k], fifo, k) == 0) {
            // The 4 is for the start code in front of each set: sets of 20 and 4 bytes count as 24
            // + 8 = 32. Only a result of 0 counts as written.
            written += length + 4;
        }
    }
    pthread_mutex_unlock(&mutex);
    std::printf("write writerindex[0]=%8d\n", written);
    for (unsigned i = 0; i < numSPropRecords; ++i) delete[] sPropRecords[i].sPropBytes;
    delete[] sPropRecords;
    // Cleared even when nothing was written, so the sets are tried once and a stream without them
    // is still routed.
    firststream[k] = 0;
}

// A visibility other than -1 and 1 drops the frame and leaves the ring as it is.
void DummySink::routeFrame(int k, unsigned frameSize) {
    const int32_t visibility = sourceVisibility(fifo, k);
    if (visibility == -1) {  // shown: one start-code-prefixed unit into the ring
        pthread_mutex_lock(&mutex);
        // Has to precede the write, while the write index still stands at the end of the previous
        // unit.
        fEnds.beforeWrite(k);
        if (readDataToBuff(static_cast<int>(frameSize), fifo->buff[k], fReceiveBuffer, fifo->readerindex[k],
                           fifo->writerindex[k], fifo, k) == 0) {
            // Only a unit that went into the ring may move the pending end, so a failed write
            // leaves it alone.
            fEnds.unitWritten(k);
        }
        pthread_mutex_unlock(&mutex);
    } else if (visibility == 1) {  // hidden: the frame is dropped and the ring emptied
        pthread_mutex_lock(&mutex);
        ringReset(fifo, k);
        pthread_mutex_unlock(&mutex);
    }
}

// startPlaying calls this for the first unit and afterGettingFrame for each later one. When the
// source ends, onSourceClosure runs the handler given to startPlaying, here
// subsessionAfterPlaying.
Boolean DummySink::continuePlaying() {
    if (fSource == nullptr) return False;
    fSource->getNextFrame(fReceiveBuffer, DUMMY_SINK_RECEIVE_BUFFER_SIZE, afterGettingFrame, this, onSourceClosure,
                          this);
    return True;
}
