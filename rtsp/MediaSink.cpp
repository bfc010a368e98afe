/*
 * Ties a sink to one framed source at a time and, when that source closes, runs the after-playing
 * function at most once per start.
 */
#include "MediaSink.hh"

MediaSink::~MediaSink() { stopPlaying(); }

Boolean MediaSink::startPlaying(MediaSource& source, afterPlayingFunc* afterFunc, void* afterClientData) {
    if (fSource != nullptr) {
        envir().setResultMsg("This sink is already being played");
        return False;
    }
    auto* framed = dynamic_cast<FramedSource*>(&source);
    if (framed == nullptr) {
        envir().setResultMsg("MediaSink::startPlaying(): source is not a framed source");
        return False;
    }
    fSource = framed;
    fAfterFunc = afterFunc;
    fAfterClientData = afterClientData;
    return continuePlaying();
}

void MediaSink::stopPlaying() {
    if (fSource != nullptr) fSource->stopGettingFrames();
    fSource = nullptr;
    fAfterFunc = nullptr;
}

void MediaSink::onSourceClosure(void* clientData) { static_cast<MediaSink*>(clientData)->onSourceClosure(); }

void MediaSink::onSourceClosure() {
    // Both fields are cleared before the call: startPlaying refuses while fSource is set, and
    // clearing fAfterFunc later would wipe a function that the handler has just installed.
    fSource = nullptr;
    afterPlayingFunc* after = fAfterFunc;
    fAfterFunc = nullptr;
    if (after != nullptr) after(fAfterClientData);  // may close this sink
}
