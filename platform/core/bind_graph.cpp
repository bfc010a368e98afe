/*
 * Keeps the list of source-to-sink bindings and passes pictures and sound along them. A delivery
 * picks its targets under the graph lock, counts itself in flight on each binding, and calls the
 * receivers with the lock released; the count is dropped afterwards and waiters are woken at zero.
 * unbind and clear_bindings take bindings off the list first and then wait for those counts, so no
 * receiver is being called over a removed binding once they return. A receiver that unbinds from
 * inside its own delivery would therefore wait for itself.
 */
#include "bind_graph.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "core/graph_state.h"
#include "core/lasting.h"
#include "core/unit.h"

namespace mpi::core {

Graph& graph() { return lasting<Graph>(); }

namespace {

std::tuple<int, int, int> key_of(const MPP_CHN_S& c) { return {c.enModId, c.s32DevId, c.s32ChnId}; }

// The unit's picture receiver, or its stand-in. Caller holds the lock.
Receiver* receiver_of(Graph& g, MOD_ID_E module) {
    auto s = g.stand_ins.find(module);
    if (s != g.stand_ins.end()) return s->second;
    const UnitDescriptor* u = unit_of(module);
    return u && u->receiver ? u->receiver() : nullptr;
}

AudioReceiver* audio_receiver_of(MOD_ID_E module) {
    const UnitDescriptor* u = unit_of(module);
    return u && u->audio_receiver ? u->audio_receiver() : nullptr;
}

bool carries_sound(MOD_ID_E module) {
    const UnitDescriptor* u = unit_of(module);
    return u && u->sound;
}

// Pictures never meet sound; a sink takes sound only from the units its
// descriptor names.
bool pair_allowed(const MPP_CHN_S& source, const MPP_CHN_S& sink) {
    // When either side carries sound the sink's list decides, so a sound source into a picture
    // sink, or the reverse, fails unless listed.
    if (!carries_sound(source.enModId) && !carries_sound(sink.enModId)) return true;
    const UnitDescriptor* s = unit_of(sink.enModId);
    if (!s) return false;
    for (int from : s->sound_from)
        if (from == int(source.enModId)) return true;
    return false;
}

}  // namespace

bool same_chn(const MPP_CHN_S& a, const MPP_CHN_S& b) {
    return a.enModId == b.enModId && a.s32DevId == b.s32DevId && a.s32ChnId == b.s32ChnId;
}

HI_S32 check_address(const MPP_CHN_S* chn, bool as_sink) {
    if (chn == nullptr) {
        std::fprintf(stderr, "[SYS] bind address is null\n");
        return HI_ERR_SYS_NULL_PTR;
    }
    const UnitDescriptor* u = unit_of(chn->enModId);
    const AddressRange* range = u ? (as_sink ? &u->sink : &u->source) : nullptr;
    return range && range->contains(chn->s32DevId, chn->s32ChnId) ? HI_SUCCESS : HI_ERR_SYS_ILLEGAL_PARAM;
}

HI_S32 bind(const MPP_CHN_S& source, const MPP_CHN_S& sink) {
    if (!pair_allowed(source, sink)) return HI_ERR_SYS_ILLEGAL_PARAM;
    Graph& g = graph();
    std::shared_ptr<Binding> b;
    PictureRef latest;
    Receiver* receiver = nullptr;
    {
        std::lock_guard<std::mutex> l(g.lock);
        for (const auto& existing : g.bindings) {
            // A sink has at most one source: even repeating the same pair is refused, while a
            // source may have several sinks.
            if (same_chn(existing->sink, sink)) return HI_ERR_SYS_EXIST;
        }
        b = std::make_shared<Binding>(Binding{source, sink, ++g.bindings_made});
        g.bindings.push_back(b);
        receiver = receiver_of(g, sink.enModId);
        // The binding stays in place without a picture receiver, as with a sink that takes only
        // sound; there is just nothing to replay.
        if (!receiver) return HI_SUCCESS;
        auto pic = g.latest.find(key_of(source));
        if (pic != g.latest.end()) latest = pic->second;
        // Counted before the lock goes, so an unbind on another thread waits until rebound has
        // returned.
        ++b->in_flight;
    }
    receiver->rebound(sink, latest);
    std::lock_guard<std::mutex> l(g.lock);
    if (--b->in_flight == 0) g.idle.notify_all();
    return HI_SUCCESS;
}

HI_S32 unbind(const MPP_CHN_S& source, const MPP_CHN_S& sink) {
    Graph& g = graph();
    std::unique_lock<std::mutex> l(g.lock);
    for (auto it = g.bindings.begin(); it != g.bindings.end(); ++it) {
        if (same_chn((*it)->source, source) && same_chn((*it)->sink, sink)) {
            // This reference keeps the count alive after the erase; off the list, the binding
            // gains no new deliveries, and wait releases the lock so running ones can finish.
            std::shared_ptr<Binding> gone = *it;
            g.bindings.erase(it);
            g.idle.wait(l, [&] { return gone->in_flight == 0; });
            return HI_SUCCESS;
        }
    }
    return HI_ERR_SYS_UNEXIST;
}

// Leaves *source untouched when nothing is bound to the sink.
bool source_of(const MPP_CHN_S& sink, MPP_CHN_S* source) {
    Graph& g = graph();
    std::lock_guard<std::mutex> l(g.lock);
    for (const auto& b : g.bindings) {
        if (same_chn(b->sink, sink)) {
            *source = b->source;
            return true;
        }
    }
    return false;
}

std::vector<std::pair<MPP_CHN_S, MPP_CHN_S>> bindings() {
    Graph& g = graph();
    std::lock_guard<std::mutex> l(g.lock);
    std::vector<std::pair<MPP_CHN_S, MPP_CHN_S>> out;
    for (const auto& b : g.bindings) out.emplace_back(b->source, b->sink);
    return out;
}

void clear_bindings() {
    Graph& g = graph();
    std::unique_lock<std::mutex> l(g.lock);
    auto gone = std::move(g.bindings);
    g.bindings.clear();
    // Without this a later bind would replay a picture from before the clearing.
    g.latest.clear();
    g.idle.wait(l, [&] {
        for (const auto& b : gone)
            if (b->in_flight) return false;
        return true;
    });
}

std::array<int64_t, 3> chn_args(const MPP_CHN_S* c) {
    if (!c) return {-1, -1, -1};
    return {c->enModId, c->s32DevId, c->s32ChnId};
}

namespace {

// Hands `picture` to the sinks bound to `source`; with `only_if_bound`, does
// nothing at all when there are none. Whether any sink was bound.
bool hand_on(const MPP_CHN_S& source, const PictureRef& picture, bool only_if_bound) {
    Graph& g = graph();
    std::vector<std::pair<std::shared_ptr<Binding>, Receiver*>> targets;
    bool bound = false;
    {
        std::lock_guard<std::mutex> l(g.lock);
        for (const auto& b : g.bindings) {
            if (!same_chn(b->source, source)) continue;
            bound = true;
            Receiver* r = receiver_of(g, b->sink.enModId);
            if (!r) continue;
            // All targets are counted before the first is called, so unbinding the last sink also
            // waits for the receivers ahead of it.
            ++b->in_flight;
            targets.emplace_back(b, r);
        }
        // Stored under the same lock as the scan: a sink bound earlier is among the targets, one
        // bound later finds the picture in latest. With only_if_bound and no sink, an older entry
        // stays as it was.
        if (bound || !only_if_bound) g.latest[key_of(source)] = picture;
    }
    for (auto& [b, receiver] : targets) {
        receiver->receive(b->sink, picture);
        std::lock_guard<std::mutex> l(g.lock);
        if (--b->in_flight == 0) g.idle.notify_all();
    }
    return bound;
}

}  // namespace

void deliver(const MPP_CHN_S& source, const PictureRef& picture) { hand_on(source, picture, false); }

bool deliver_if_bound(const MPP_CHN_S& source, const PictureRef& picture) { return hand_on(source, picture, true); }

uint64_t binding_mark() {
    Graph& g = graph();
    std::lock_guard<std::mutex> l(g.lock);
    return g.bindings_made;
}

size_t deliver_audio(const MPP_CHN_S& source, const AudioRef& frame, bool wait, uint64_t mark) {
    Graph& g = graph();
    std::vector<std::pair<std::shared_ptr<Binding>, AudioReceiver*>> targets;
    {
        std::lock_guard<std::mutex> l(g.lock);
        for (const auto& b : g.bindings) {
            // A binding made after the sound has a higher mark: sound tagged 3 skips binding 4.
            if (!same_chn(b->source, source) || b->mark > mark) continue;
            AudioReceiver* r = audio_receiver_of(b->sink.enModId);
            if (!r) continue;
            ++b->in_flight;
            targets.emplace_back(b, r);
        }
    }
    for (auto& [b, receiver] : targets) {
        receiver->receive_audio(b->sink, frame, wait);
        std::lock_guard<std::mutex> l(g.lock);
        if (--b->in_flight == 0) g.idle.notify_all();
    }
    return targets.size();
}

// No binding is involved, so nothing is counted in flight and the picture is not remembered for
// later binds.
void hand_to(const MPP_CHN_S& sink, const PictureRef& picture) {
    Receiver* receiver = nullptr;
    {
        Graph& g = graph();
        std::lock_guard<std::mutex> l(g.lock);
        receiver = receiver_of(g, sink.enModId);
    }
    if (receiver) receiver->receive(sink, picture);
}

}  // namespace mpi::core
