#include "bind_graph.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace mpi::core {
namespace {

struct Binding {
    MPP_CHN_S source;
    MPP_CHN_S sink;
    uint64_t mark = 0;  // binding_mark() just after this binding was made
    int in_flight = 0;  // guarded by Graph::lock
};

struct Graph {
    std::mutex lock;
    std::condition_variable idle;
    std::vector<std::shared_ptr<Binding>> bindings;
    uint64_t bindings_made = 0;
    std::map<int, Receiver*> receivers;
    std::map<int, AudioReceiver*> audio_receivers;
    // The latest picture of every source, handed to a sink as soon as it is
    // bound, so a new binding shows at once instead of at the next picture.
    std::map<std::tuple<int, int, int>, PictureRef> latest;
};

std::tuple<int, int, int> key_of(const MPP_CHN_S& c) { return {c.enModId, c.s32DevId, c.s32ChnId}; }

Graph& graph() {
    static Graph& g = *new Graph;  // never destroyed: threads may outlive exit()
    return g;
}

struct Range {
    int dev_max;  // inclusive
    int chn_max;
};

// Address ranges of the units that take part in bindings.
bool range_of(MOD_ID_E mod, bool as_sink, Range* r) {
    switch (mod) {
        case HI_ID_VDEC: *r = {0, 127}; return !as_sink;
        case HI_ID_AVS: *r = {31, 7}; return true;
        case HI_ID_VPSS: *r = {255, as_sink ? 0 : 11}; return true;
        case HI_ID_VENC: *r = {0, 127}; return as_sink;
        case HI_ID_VO: *r = {6, 64}; return true;
        case HI_ID_VI: *r = {9, 8}; return true;
        case HI_ID_MCF: *r = {1, 8}; return true;
        case HI_ID_AI: *r = {1, 15}; return !as_sink;
        case HI_ID_AO: *r = {2, 2}; return as_sink;
        case HI_ID_AENC: *r = {0, 31}; return as_sink;
        case HI_ID_ADEC: *r = {0, 31}; return !as_sink;
        default: return false;
    }
}

bool is_audio(MOD_ID_E mod) { return mod == HI_ID_AI || mod == HI_ID_AO || mod == HI_ID_AENC || mod == HI_ID_ADEC; }

// Sound goes from an input to an encoder or an output, or from a decoder to
// an output; pictures never meet sound.
bool pair_allowed(const MPP_CHN_S& source, const MPP_CHN_S& sink) {
    if (!is_audio(source.enModId) && !is_audio(sink.enModId)) return true;
    if (source.enModId == HI_ID_AI) return sink.enModId == HI_ID_AENC || sink.enModId == HI_ID_AO;
    return source.enModId == HI_ID_ADEC && sink.enModId == HI_ID_AO;
}

}  // namespace

bool same_chn(const MPP_CHN_S& a, const MPP_CHN_S& b) {
    return a.enModId == b.enModId && a.s32DevId == b.s32DevId && a.s32ChnId == b.s32ChnId;
}

void register_receiver(MOD_ID_E module, Receiver* receiver) {
    Graph& g = graph();
    std::lock_guard<std::mutex> l(g.lock);
    if (receiver)
        g.receivers[module] = receiver;
    else
        g.receivers.erase(module);
}

HI_S32 check_address(const MPP_CHN_S* chn, bool as_sink) {
    if (chn == nullptr) {
        std::fprintf(stderr, "[SYS] bind address is null\n");
        return HI_ERR_SYS_NULL_PTR;
    }
    Range r;
    if (!range_of(chn->enModId, as_sink, &r) || chn->s32DevId < 0 || chn->s32DevId > r.dev_max ||
        chn->s32ChnId < 0 || chn->s32ChnId > r.chn_max) {
        return HI_ERR_SYS_ILLEGAL_PARAM;
    }
    return HI_SUCCESS;
}

void register_audio_receiver(MOD_ID_E module, AudioReceiver* receiver) {
    Graph& g = graph();
    std::lock_guard<std::mutex> l(g.lock);
    if (receiver)
        g.audio_receivers[module] = receiver;
    else
        g.audio_receivers.erase(module);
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
            if (same_chn(existing->sink, sink)) return HI_ERR_SYS_EXIST;
        }
        b = std::make_shared<Binding>(Binding{source, sink, ++g.bindings_made});
        g.bindings.push_back(b);
        auto r = g.receivers.find(sink.enModId);
        if (r == g.receivers.end()) return HI_SUCCESS;
        auto pic = g.latest.find(key_of(source));
        if (pic != g.latest.end()) latest = pic->second;
        receiver = r->second;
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
            std::shared_ptr<Binding> gone = *it;
            g.bindings.erase(it);
            g.idle.wait(l, [&] { return gone->in_flight == 0; });
            return HI_SUCCESS;
        }
    }
    return HI_ERR_SYS_UNEXIST;
}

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
            auto r = g.receivers.find(b->sink.enModId);
            if (r == g.receivers.end()) continue;
            ++b->in_flight;
            targets.emplace_back(b, r->second);
        }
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
            if (!same_chn(b->source, source) || b->mark > mark) continue;
            auto r = g.audio_receivers.find(b->sink.enModId);
            if (r == g.audio_receivers.end()) continue;
            ++b->in_flight;
            targets.emplace_back(b, r->second);
        }
    }
    for (auto& [b, receiver] : targets) {
        receiver->receive_audio(b->sink, frame, wait);
        std::lock_guard<std::mutex> l(g.lock);
        if (--b->in_flight == 0) g.idle.notify_all();
    }
    return targets.size();
}

void hand_to(const MPP_CHN_S& sink, const PictureRef& picture) {
    Receiver* receiver = nullptr;
    {
        Graph& g = graph();
        std::lock_guard<std::mutex> l(g.lock);
        auto r = g.receivers.find(sink.enModId);
        if (r != g.receivers.end()) receiver = r->second;
    }
    if (receiver) receiver->receive(sink, picture);
}

}  // namespace mpi::core
