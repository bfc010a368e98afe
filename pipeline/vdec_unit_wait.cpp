/*
 * Turns successive looks at the ring into three decisions: whether to try a cut, whether to send a
 * unit without its end, and how long to sleep. Each worthCutting call first folds the look into
 * the stored state through note. After an unfinished cut the caller uses keepWaiting to raise the
 * bar, and after a consumed unit unitDone, so that the next look begins a new wait.
 */
#include "vdec_unit_wait.h"

#include <algorithm>
#include <atomic>

void UnitWait::note(const RingLook& look, RingClock::time_point now) {
    // Cleared before the mark test below, so a changed end seen in this same look still counts.
    if (look.generation != generation_) lastMark_.reset();  // a new stream may mark no ends
    if (look.whole > 0 && (!seen_ || look.whole != whole_)) lastMark_ = now;
    if (!seen_ || look.generation != generation_) {  // a new unit, or the ring was emptied
        seen_ = true;
        wantedBytes_ = kMinAvailable;
        triedWhole_ = 0;
        droppedAtStart_ = look.dropped;
        lastNews_ = now;
    } else if (look.written != written_ || look.whole != whole_) {
        lastNews_ = now;
    }
    written_ = look.written;
    whole_ = look.whole;
    generation_ = look.generation;
}

bool UnitWait::worthCutting(const RingLook& look, RingClock::time_point now) {
    note(look, now);
    if (look.available == 0) return false;
    return look.available >= wantedBytes_ || (look.whole > 0 && look.whole != triedWhole_) ||
           mayGoAsItIs(look, now);
}

bool UnitWait::mayGoAsItIs(const RingLook& look, RingClock::time_point now) const {
    return look.available > 0 && (look.dropped != droppedAtStart_ || now - lastNews_ >= silence_);
}

void UnitWait::keepWaiting(const RingLook& look) {
    // After a cut that saw 1500 bytes, the next try needs 1501, or a marked end other than the one
    // just tried.
    wantedBytes_ = look.available + 1;
    triedWhole_ = look.whole;
}

void UnitWait::unitDone() { seen_ = false; }

bool UnitWait::wantsWrites(RingClock::time_point now) const { return !lastMark_ || now - *lastMark_ >= silence_; }

RingClock::time_point UnitWait::deadline(const RingLook& look, RingClock::time_point now) const {
    // While writes are slept through, only until no end has been marked for the silence.
    const RingClock::time_point writes_matter =
        wantsWrites(now) ? RingClock::time_point::max() : *lastMark_ + silence_;
    // An empty ring has no unit to send, so the silence since the last news sets no deadline here.
    if (look.available == 0) return writes_matter;
    return std::min(lastNews_ + silence_, writes_matter);
}

namespace {

std::atomic<RingClock::rep> g_silence{UnitWait::kSilence.count()};

}  // namespace

RingClock::duration unitWaitSilence() { return RingClock::duration(g_silence.load()); }

void setUnitWaitSilence(RingClock::duration silence) { g_silence = silence.count(); }
