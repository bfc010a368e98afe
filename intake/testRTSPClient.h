// The stream intake: one RTSP client per configured source, all on one event
// loop, routing each source's H.264 NAL units into its ring of message_info.
#pragma once

#include <string>

#include "BasicUsageEnvironment.hh"
#include "liveMedia.hh"
#include "message_info.h"
#include "picture_ends.h"
#include "source_configure.h"

constexpr unsigned DUMMY_SINK_RECEIVE_BUFFER_SIZE = 30000000;

// The shared record the sinks write into.
extern message_info* fifo;
// Clients created and not yet closed; the process ends when it returns to 0.
extern int rtspClientCount;
// 1 while the slot's parameter sets are still to be put in front of its stream.
extern int firststream[RTSP_SOURCE_SLOTS];
extern char eventLoopWatchVariable;

// The stream-intake thread's body: reads the configuration file, opens every
// slot and runs the event loop (which does not end).
int openall(message_info* msg);
// Opens one client per slot, empty slots included, in slot order.
void openSources(UsageEnvironment& env);
void openURL(UsageEnvironment& env, char const* appName, char const* url);

void continueAfterDESCRIBE(RTSPClient* rtspClient, int resultCode, char* resultString);
void continueAfterSETUP(RTSPClient* rtspClient, int resultCode, char* resultString);
void continueAfterPLAY(RTSPClient* rtspClient, int resultCode, char* resultString);
void setupNextSubsession(RTSPClient* rtspClient);
void subsessionAfterPlaying(void* clientData);
void subsessionByeHandler(void* clientData, char const* reason);
void streamTimerHandler(void* clientData);
// Closes one client; ends the process with `exitCode` when it was the last.
void shutdownStream(RTSPClient* rtspClient, int exitCode = 1);

UsageEnvironment& operator<<(UsageEnvironment& env, const RTSPClient& rtspClient);
UsageEnvironment& operator<<(UsageEnvironment& env, const MediaSubsession& subsession);
void usage(UsageEnvironment& env, char const* progName);

class StreamClientState {
public:
    StreamClientState() = default;
    virtual ~StreamClientState();

    MediaSubsessionIterator* iter = nullptr;
    MediaSession* session = nullptr;
    MediaSubsession* subsession = nullptr;
    TaskToken streamTimerTask = nullptr;
    double duration = 0.0;
};

class ourRTSPClient : public RTSPClient {
public:
    static ourRTSPClient* createNew(UsageEnvironment& env, char const* rtspURL, int verbosityLevel = 0,
                                    char const* applicationName = nullptr, portNumBits tunnelOverHTTPPortNum = 0);

    StreamClientState scs;

protected:
    ourRTSPClient(UsageEnvironment& env, char const* rtspURL, int verbosityLevel, char const* applicationName,
                  portNumBits tunnelOverHTTPPortNum);
    ~ourRTSPClient() override;
};

class DummySink : public MediaSink {
public:
    static DummySink* createNew(UsageEnvironment& env, MediaSubsession& subsession, char const* streamId = nullptr);

private:
    DummySink(UsageEnvironment& env, MediaSubsession& subsession, char const* streamId);
    ~DummySink() override;

    static void afterGettingFrame(void* clientData, unsigned frameSize, unsigned numTruncatedBytes,
                                  struct timeval presentationTime, unsigned durationInMicroseconds);
    void afterGettingFrame(unsigned frameSize, unsigned numTruncatedBytes, struct timeval presentationTime,
                           unsigned durationInMicroseconds);
    Boolean continuePlaying() override;

    bool matchesSlot(int k) const;
    void checkParameterSets();
    void checkFrame(unsigned frameSize);
    void reportRefusal(int k);
    void writeParameterSets(int k);
    void routeFrame(int k, unsigned frameSize);

    u_int8_t* fReceiveBuffer;
    MediaSubsession& fSubsession;
    char* fStreamId;
    // The slots this sink serves, one bit each: the slot URLs are fixed
    // before any client exists, so they are matched once.
    unsigned fSlots = 0;
    // Why the decoders cannot show this stream ("" when they can), and the
    // slots it has been reported for.
    std::string fRefusal;
    bool fCodecRefused = false;
    unsigned fReportedSlots = 0;
    // Where the access units of the stream end in the rings.
    PictureEnds fEnds;
};
