// A consumer that pulls frames from a FramedSource.
#pragma once

#include "FramedSource.hh"

class MediaSink : public Medium {
public:
    using afterPlayingFunc = void(void* clientData);

    // Takes the source and starts pulling (continuePlaying). False when the
    // source cannot hand out frames or the sink already plays.
    Boolean startPlaying(MediaSource& source, afterPlayingFunc* afterFunc, void* afterClientData);
    // Stops pulling; the source's pending read is dropped.
    virtual void stopPlaying();

    // The close function to hand to getNextFrame: runs the after-playing function.
    static void onSourceClosure(void* clientData);

    FramedSource* source() const { return fSource; }

protected:
    explicit MediaSink(UsageEnvironment& env) : Medium(env) {}
    ~MediaSink() override;

    virtual Boolean continuePlaying() = 0;
    void onSourceClosure();

    FramedSource* fSource = nullptr;

private:
    afterPlayingFunc* fAfterFunc = nullptr;
    void* fAfterClientData = nullptr;
};
