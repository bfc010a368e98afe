// Where the access units of one sink's stream end in the rings it fills, so
// that a ring's reader can send a picture as soon as it is whole.
//
// A new RTP time stamp begins an access unit, and the marker bit ends one
// (RFC 6184 5.1). The marker belongs to a packet, not to a NAL unit: an
// aggregation packet (STAP-A) hands out its NAL units one at a time, each
// with the packet's marker, so the end is known only after the packet's
// last unit. A marked unit therefore leaves a pending end, which later units
// of the same packet (same sequence number) move forward. The pending end is
// marked when a unit of another packet arrives, or by a zero-delay task once
// the packet's deliveries are done.
//
// The source hands out the rest of a packet either at once, from inside the
// request for the next unit, or from the event loop by a zero-delay task of
// its own, scheduled by that request. The end task is scheduled anew after
// every request, so it runs after such a task in both cases; a single-unit
// packet's end is marked in the event loop's next pass over its due tasks.
#pragma once

#include <cstdint>
#include <optional>

#include "UsageEnvironment.hh"
#include "message_info.h"

// What the RTP source tells of the packet that carried a unit.
struct UnitPacket {
    uint16_t seq;
    uint32_t timestamp;
    bool marker;
};

class PictureEnds {
public:
    PictureEnds(TaskScheduler& scheduler, message_info* msg);
    // A pending end is marked: the packet that carried it is whole.
    ~PictureEnds();
    PictureEnds(const PictureEnds&) = delete;
    PictureEnds& operator=(const PictureEnds&) = delete;

    // A unit of `packet` is about to be routed (no packet: not an RTP
    // stream, whose units end nothing). A pending end of an earlier packet
    // is marked now.
    void unitArrives(const std::optional<UnitPacket>& packet);
    // Just before the unit goes into ring k: the bytes before it end an
    // access unit when the unit has a new time stamp. The caller holds `mutex`.
    void beforeWrite(int k);
    // The unit went into ring k: after a marker, the ring's write index is
    // where the picture ends, unless more of the packet follows. The caller
    // holds `mutex`.
    void unitWritten(int k);
    // The sink has asked for the next unit: the pending end is marked once
    // whatever that request set going has run.
    void nextUnitRequested();

private:
    static void markTask(void* self);
    void markPending();

    TaskScheduler& fScheduler;
    message_info* fMsg;
    TaskToken fMarkTask = nullptr;
    // The unit being routed, and whether its new time stamp begins an access unit.
    std::optional<UnitPacket> fUnit;
    bool fBegins = false;
    // The time stamp of the last unit.
    bool fHaveTimestamp = false;
    uint32_t fLastTimestamp = 0;
    // The pending end: the marked packet and each ring's write index after
    // its last unit there (0: none).
    bool fPending = false;
    uint16_t fPendingSeq = 0;
    uint32_t fPendingEnd[RING_COUNT] = {};
};
