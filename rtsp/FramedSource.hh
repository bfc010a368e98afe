// A source that hands out one frame at a time on request.
#pragma once

#include <sys/time.h>

#include "Media.hh"

class MediaSource : public Medium {
protected:
    explicit MediaSource(UsageEnvironment& env) : Medium(env) {}
};

class FramedSource : public MediaSource {
public:
    using afterGettingFunc = void(void* clientData, unsigned frameSize, unsigned numTruncatedBytes,
                                  struct timeval presentationTime, unsigned durationInMicroseconds);
    using onCloseFunc = void(void* clientData);

    // Asks for the next frame into `to` (at most `maxSize` bytes; a longer one
    // is cut, the cut counted in numTruncatedBytes). `afterGettingFunc` runs
    // later from the event loop, never inside this call; `onCloseFunc` runs
    // when the source ends instead.
    void getNextFrame(unsigned char* to, unsigned maxSize, afterGettingFunc* afterGettingFunc,
                      void* afterGettingClientData, onCloseFunc* onCloseFunc, void* onCloseClientData);
    // Drops the pending request, if any.
    void stopGettingFrames();
    Boolean isCurrentlyAwaitingData() const { return fIsCurrentlyAwaitingData; }

    // Ends the source: the pending request's close function runs.
    static void handleClosure(void* clientData);
    void handleClosure();

protected:
    explicit FramedSource(UsageEnvironment& env) : MediaSource(env) {}
    ~FramedSource() override = default;

    virtual void doGetNextFrame() = 0;
    virtual void doStopGettingFrames() {}

    // Completes the pending request with fFrameSize etc.; the last thing a
    // caller does, as the sink may close this source from inside.
    static void afterGetting(FramedSource* source);

    unsigned char* fTo = nullptr;
    unsigned fMaxSize = 0;
    unsigned fFrameSize = 0;
    unsigned fNumTruncatedBytes = 0;
    struct timeval fPresentationTime {};
    unsigned fDurationInMicroseconds = 0;

private:
    afterGettingFunc* fAfterGettingFunc = nullptr;
    void* fAfterGettingClientData = nullptr;
    onCloseFunc* fOnCloseFunc = nullptr;
    void* fOnCloseClientData = nullptr;
    Boolean fIsCurrentlyAwaitingData = False;
};
