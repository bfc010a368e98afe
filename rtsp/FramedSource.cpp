/*
 * Serves one read at a time. getNextFrame stores the caller's buffer and callbacks, marks the read
 * as pending and passes control to the subclass's doGetNextFrame. The read ends through
 * afterGetting, handleClosure or stopGettingFrames, and all three clear the mark.
 */
#include "FramedSource.hh"

void FramedSource::getNextFrame(unsigned char* to, unsigned maxSize, afterGettingFunc* afterGettingFunc,
                                void* afterGettingClientData, onCloseFunc* onCloseFunc, void* onCloseClientData) {
    if (fIsCurrentlyAwaitingData) {
        envir() << "FramedSource::getNextFrame(): a read is already pending; the new one is ignored\n";
        return;
    }
    fTo = to;
    fMaxSize = maxSize;
    fNumTruncatedBytes = 0;
    fDurationInMicroseconds = 0;
    fAfterGettingFunc = afterGettingFunc;
    fAfterGettingClientData = afterGettingClientData;
    fOnCloseFunc = onCloseFunc;
    fOnCloseClientData = onCloseClientData;
    // Set before doGetNextFrame, so that a subclass that ends the source inside that call has its
    // clearing of the flag kept.
    fIsCurrentlyAwaitingData = True;
    doGetNextFrame();
}

void FramedSource::stopGettingFrames() {
    fIsCurrentlyAwaitingData = False;
    doStopGettingFrames();
}

void FramedSource::afterGetting(FramedSource* source) {
    // Cleared before the callback so that the callback can request the next frame at once;
    // otherwise getNextFrame would ignore it as a second read.
    source->fIsCurrentlyAwaitingData = False;
    if (source->fAfterGettingFunc != nullptr) {
        source->fAfterGettingFunc(source->fAfterGettingClientData, source->fFrameSize, source->fNumTruncatedBytes,
                                  source->fPresentationTime, source->fDurationInMicroseconds);
    }
}

void FramedSource::handleClosure(void* clientData) { static_cast<FramedSource*>(clientData)->handleClosure(); }

void FramedSource::handleClosure() {
    fIsCurrentlyAwaitingData = False;
    if (fOnCloseFunc != nullptr) fOnCloseFunc(fOnCloseClientData);
}
