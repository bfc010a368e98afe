/*
 * Turns the packet data of each unit into end marks in the rings the unit went to. For every unit
 * the sink calls unitArrives, then beforeWrite and unitWritten around each ring write, then
 * nextUnitRequested. The pending end is the state these calls share. markPending takes `mutex`
 * itself, so unitArrives comes before the sink locks it for the writes.
 */
#include "picture_ends.h"

#include <pthread.h>

#include "stream_ring.h"

PictureEnds::PictureEnds(TaskScheduler& scheduler, message_info* msg) : fScheduler(scheduler), fMsg(msg) {}

PictureEnds::~PictureEnds() { markPending(); }

void PictureEnds::unitArrives(const std::optional<UnitPacket>& packet) {
    if (fPending && (!packet || packet->seq != fPendingSeq)) markPending();
    fUnit = packet;
    fBegins = false;
    if (!packet) return;
    fBegins = fHaveTimestamp && packet->timestamp != fLastTimestamp;
    fHaveTimestamp = true;
    fLastTimestamp = packet->timestamp;
}

void PictureEnds::beforeWrite(int k) {
    if (fBegins) ringMarkUnitEnd(fMsg, k);
}

void PictureEnds::unitWritten(int k) {
    if (!fUnit || !fUnit->marker) return;
    fPending = true;
    fPendingSeq = fUnit->seq;
    fPendingEnd[k] = fMsg->writerindex[k];
}

void PictureEnds::nextUnitRequested() {
    if (!fPending) return;
    fScheduler.unscheduleDelayedTask(fMarkTask);
    fMarkTask = fScheduler.scheduleDelayedTask(0, markTask, this);
}

void PictureEnds::markTask(void* self) {
    auto* ends = static_cast<PictureEnds*>(self);
    // The task has fired, so its token is dropped before markPending hands fMarkTask to
    // unscheduleDelayedTask.
    ends->fMarkTask = nullptr;
    ends->markPending();
}

// A ring whose write index has moved since (emptied while its source was
// hidden, its lap closed, or written by another sink) keeps no end from here.
void PictureEnds::markPending() {
    fScheduler.unscheduleDelayedTask(fMarkTask);
    if (!fPending) return;
    fPending = false;
    pthread_mutex_lock(&mutex);
    for (int k = 0; k < RING_COUNT; ++k) {
        if (fPendingEnd[k] != 0 && fMsg->writerindex[k] == fPendingEnd[k]) ringMarkUnitEnd(fMsg, k);
        fPendingEnd[k] = 0;
    }
    pthread_mutex_unlock(&mutex);
}
