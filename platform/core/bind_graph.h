// Bindings between units: after a bind, every picture the source channel
// produces is handed to the sink channel.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "audio_frame.h"
#include "hi_sys.h"
#include "picture.h"

namespace mpi::core {

// A unit that takes pictures at its sink channels.
class Receiver {
public:
    virtual ~Receiver() = default;
    // Runs on the producing unit's thread; it must not bind or unbind.
    virtual void receive(const MPP_CHN_S& sink, const PictureRef& picture) = 0;
    // A source was bound to `sink`: from now on the sink holds only that
    // source's pictures, beginning with `latest` (none before its first).
    // Runs in the bind call; it must not bind or unbind.
    virtual void rebound(const MPP_CHN_S& sink, const PictureRef& latest) {
        if (latest) receive(sink, latest);
    }
};

// A unit that takes sound at its sink channels. Sound is never replayed: a
// new binding carries only what the source produces after it.
class AudioReceiver {
public:
    virtual ~AudioReceiver() = default;
    // Runs on the producing unit's thread; it must not bind or unbind. With
    // `wait` the sink may hold the producer back while it has no room (a
    // decoder's worker); without, it drops what it cannot take (a device).
    virtual void receive_audio(const MPP_CHN_S& sink, const AudioRef& frame, bool wait) = 0;
};

// Checks a bind address; 0 or the SYS error code.
HI_S32 check_address(const MPP_CHN_S* chn, bool as_sink);
// An address as the call trace records it: module, device, channel; -1 each
// for a missing one.
std::array<int64_t, 3> chn_args(const MPP_CHN_S* chn);

// Binds, and hands the sink the source's latest picture at once (or tells it
// that the source has none yet).
HI_S32 bind(const MPP_CHN_S& source, const MPP_CHN_S& sink);
// Removes the binding and waits until no delivery over it is in flight.
HI_S32 unbind(const MPP_CHN_S& source, const MPP_CHN_S& sink);
bool source_of(const MPP_CHN_S& sink, MPP_CHN_S* source);
std::vector<std::pair<MPP_CHN_S, MPP_CHN_S>> bindings();
void clear_bindings();

// Hands a picture produced at `source` to every sink bound to it.
void deliver(const MPP_CHN_S& source, const PictureRef& picture);
// The same for a source that keeps its pictures itself while nothing is bound
// to it: false, and the picture untouched by the graph, when nothing is.
bool deliver_if_bound(const MPP_CHN_S& source, const PictureRef& picture);
// A mark of the bindings made so far. Sound is tagged with the mark read when
// it was produced, so a binding made after that never carries it.
uint64_t binding_mark();
// Hands sound produced at `source` (at `mark`) to every sink that was bound to
// it then and still is; the number of sinks it went to.
size_t deliver_audio(const MPP_CHN_S& source, const AudioRef& frame, bool wait, uint64_t mark);
// Hands a picture straight to a sink, as if a bound source had produced it.
void hand_to(const MPP_CHN_S& sink, const PictureRef& picture);

bool same_chn(const MPP_CHN_S& a, const MPP_CHN_S& b);

}  // namespace mpi::core
