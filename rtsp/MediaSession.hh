// A media session and its subsessions, built from an SDP description.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "Media.hh"
#include "SDPParser.hh"

class FramedSource;
class MediaSink;
class MediaSubsession;
class RTCPInstance;
class RTPSource;

class MediaSession : public Medium {
public:
    // Null when the text is not a usable description (the reason in the result message).
    static MediaSession* createNew(UsageEnvironment& env, char const* sdpDescription);

    Boolean hasSubsessions() const { return !fSubsessions.empty(); }
    char const* sessionName() const { return fSdp.name.c_str(); }
    char const* controlPath() const { return fSdp.control.c_str(); }
    // a=range:clock; null when absent.
    char const* absStartTime() const { return fSdp.absStart.empty() ? nullptr : fSdp.absStart.c_str(); }
    char const* absEndTime() const { return fSdp.absEnd.empty() ? nullptr : fSdp.absEnd.c_str(); }
    // a=range:npt of the session, else the widest of its subsessions; 0 when open or absent.
    double playStartTime() const;
    double playEndTime() const;

private:
    friend class MediaSubsessionIterator;
    MediaSession(UsageEnvironment& env, SdpSession sdp);
    ~MediaSession() override;

    SdpSession fSdp;
    std::vector<MediaSubsession*> fSubsessions;
};

class MediaSubsessionIterator {
public:
    explicit MediaSubsessionIterator(MediaSession const& session) : fSession(session) {}
    // The next subsession, in SDP order; null after the last.
    MediaSubsession* next();
    void reset() { fNext = 0; }

private:
    MediaSession const& fSession;
    size_t fNext = 0;
};

class MediaSubsession {
public:
    MediaSession& parentSession() const { return fParent; }

    char const* mediumName() const { return fSdp.medium.c_str(); }
    char const* codecName() const { return fSdp.codecName.c_str(); }
    char const* protocolName() const { return fSdp.protocol.c_str(); }
    char const* controlPath() const { return fSdp.control.c_str(); }
    unsigned char rtpPayloadFormat() const { return static_cast<unsigned char>(fSdp.payloadFormat); }
    unsigned rtpTimestampFrequency() const { return fSdp.timestampFrequency; }
    double playStartTime() const { return fSdp.playStart; }
    double playEndTime() const { return fSdp.playEnd; }
    // The value of an a=fmtp parameter (name matched case-insensitively); "" when missing.
    char const* attrVal_str(char const* attrName) const;

    // Binds the RTP/RTCP port pair and creates the read source and the RTCP
    // instance. `useSpecialRTPoffset` is accepted for compatibility (-1: none).
    Boolean initiate(int useSpecialRTPoffset = -1);
    unsigned short clientPortNum() const { return fClientPortNum; }
    Boolean rtcpIsMuxed() const { return False; }
    FramedSource* readSource() const;
    RTPSource* rtpSource() const { return fRTPSource; }
    RTCPInstance* rtcpInstance() const { return fRTCPInstance; }

    // Set by the RTSP client from the SETUP exchange.
    char const* sessionId() const { return fSessionId.c_str(); }
    void setSessionId(const std::string& id) { fSessionId = id; }
    unsigned short serverPortNum = 0;
    // The server's RTCP address: reports go there.
    void setServerRTCPAddress(const sockaddr_storage& address, socklen_t length);
    // The server the subsession was set up with: RTP and RTCP are taken from that host only.
    void setServerAddress(const sockaddr_storage& address);

    // The application's: the sink playing this subsession, and any pointer it likes.
    MediaSink* sink = nullptr;
    void* miscPtr = nullptr;

    // Requested receive buffer of the RTP socket: room for a few seconds of a
    // stream while the event loop waits for the ring lock.
    static constexpr unsigned kReceiveBufferBytes = 4u << 20;

private:
    friend class MediaSession;
    MediaSubsession(MediaSession& parent, SdpMedia sdp) : fParent(parent), fSdp(std::move(sdp)) {}
    ~MediaSubsession();
    void deInitiate();

    MediaSession& fParent;
    SdpMedia fSdp;
    unsigned short fClientPortNum = 0;
    int fRTPSocket = -1, fRTCPSocket = -1;
    RTPSource* fRTPSource = nullptr;
    RTCPInstance* fRTCPInstance = nullptr;
    std::string fSessionId;
};
