/*
 * Builds a session from SDP text, with one owned subsession per media entry, and answers time
 * range and fmtp lookups. Parsing comes first, so a bad description creates no session.
 */
#include <strings.h>

#include "MediaSession.hh"

MediaSession* MediaSession::createNew(UsageEnvironment& env, char const* sdpDescription) {
    SdpSession sdp;
    std::string error;
    if (!parseSdp(sdpDescription, sdp, error)) {
        env.setResultMsg(error.c_str());
        return nullptr;
    }
    return new MediaSession(env, std::move(sdp));
}

MediaSession::MediaSession(UsageEnvironment& env, SdpSession sdp) : Medium(env), fSdp(std::move(sdp)) {
    for (SdpMedia& m : fSdp.media) fSubsessions.push_back(new MediaSubsession(*this, std::move(m)));
    fSdp.media.clear();
}

MediaSession::~MediaSession() {
    for (MediaSubsession* s : fSubsessions) delete s;
}

double MediaSession::playStartTime() const {
    // The session's own range wins once either end is positive, so a range of 0 to 30 returns 0
    // without asking the subsessions.
    if (fSdp.playStart > 0 || fSdp.playEnd > 0) return fSdp.playStart;
    double start = 0;
    bool first = true;
    for (const MediaSubsession* s : fSubsessions) {
        // Starts of 5 and 3 give 3; without the first flag the initial 0 would win.
        if (first || s->playStartTime() < start) start = s->playStartTime();
        first = false;
    }
    return start;
}

double MediaSession::playEndTime() const {
    if (fSdp.playEnd > 0) return fSdp.playEnd;
    double end = 0;
    for (const MediaSubsession* s : fSubsessions) {
        if (s->playEndTime() > end) end = s->playEndTime();
    }
    return end;
}

MediaSubsession* MediaSubsessionIterator::next() {
    if (fNext >= fSession.fSubsessions.size()) return nullptr;
    return fSession.fSubsessions[fNext++];
}

char const* MediaSubsession::attrVal_str(char const* attrName) const {
    if (attrName == nullptr) return "";
    for (const auto& [name, value] : fSdp.fmtp) {
        // The first match wins if a name is repeated. The returned pointer belongs to this
        // subsession's stored description.
        if (strcasecmp(name.c_str(), attrName) == 0) return value.c_str();
    }
    return "";
}
