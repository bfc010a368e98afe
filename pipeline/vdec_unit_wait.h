// When a stream-sending thread looks at the unit at its read index again, and
// when it may send that unit without having seen where it ends.
//
// A unit is cut once 1000 bytes wait, or at once when the intake has marked
// where an access unit ends. A cut that finds the unit's picture begun but
// not ended waits for more than it saw, or for a new marked end. Every such
// wait is bounded: once the writer has been refused a unit (the picture can
// no longer end in this ring), or once nothing new has come for a while (the
// source fell silent), the unit goes as it is. While the intake marks where
// units end, a unit written without a mark changes nothing a cut would do,
// and the thread sleeps through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "ring_bell.h"

// The ring as the thread saw it at one look, under `mutex`.
struct RingLook {
    uint32_t available = 0;   // bytes available at the read index
    uint32_t whole = 0;       // bytes from the read index that end a whole access unit (0: none known)
    uint32_t written = 0;     // the write index
    uint32_t generation = 0;  // bumped whenever the ring is emptied
    uint32_t dropped = 0;     // units the writer was refused
};

class UnitWait {
public:
    // Bytes that make a cut worth trying when no end is known.
    static constexpr uint32_t kMinAvailable = 1000;
    // How long a begun unit waits for its end while nothing new comes.
    static constexpr RingClock::duration kSilence = std::chrono::seconds(1);

    explicit UnitWait(RingClock::duration silence = kSilence) : silence_(silence) {}

    // Notes what the ring holds now; true when a cut is worth trying.
    bool worthCutting(const RingLook& look, RingClock::time_point now);
    // True when the unit may go without a known end: the writer was refused
    // a unit, or nothing has come for the silence, since the wait began.
    bool mayGoAsItIs(const RingLook& look, RingClock::time_point now) const;
    // The cut found the unit unfinished: wait for more than it saw.
    void keepWaiting(const RingLook& look);
    // The unit was consumed: the next one starts afresh.
    void unitDone();
    // Whether a unit written is news: not while ends are marked (one was
    // within the silence), since a picture is then cut at its marked end.
    bool wantsWrites(RingClock::time_point now) const;
    // Until when the thread may sleep unless its bell rings (always later
    // than `now`, or without limit).
    RingClock::time_point deadline(const RingLook& look, RingClock::time_point now) const;

private:
    void note(const RingLook& look, RingClock::time_point now);

    const RingClock::duration silence_;
    bool seen_ = false;
    uint32_t wantedBytes_ = kMinAvailable;
    uint32_t triedWhole_ = 0;         // the marked end the last cut already had
    uint32_t droppedAtStart_ = 0;     // the writer's refusals when the wait began
    uint32_t written_ = 0, whole_ = 0, generation_ = 0;  // as last seen
    RingClock::time_point lastNews_{};  // when the ring last changed
    std::optional<RingClock::time_point> lastMark_;  // when a new marked end was last seen
};

// The silence the stream-sending threads started from now on wait for:
// kSilence, unless a test whose own writes must not count as a source falling
// silent, however late the machine runs them, set a longer one.
RingClock::duration unitWaitSilence();
void setUnitWaitSilence(RingClock::duration silence);
