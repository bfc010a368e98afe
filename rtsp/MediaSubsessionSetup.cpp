// Setting up a subsession's reception: the UDP port pair, the read source for
// its payload format, and its RTCP instance.
#include <unistd.h>

#include <strings.h>

#include "FramedSource.hh"
#include "GroupsockHelper.hh"
#include "H264VideoRTPSource.hh"
#include "MediaSession.hh"
#include "RTCP.hh"
#include "RTPSource.hh"

namespace {

std::string cname() {
    // The initial text stands if gethostname fails; the terminator is written by hand because a
    // truncated name may come back without one.
    char host[256] = "localhost";
    gethostname(host, sizeof host - 1);
    host[sizeof host - 1] = '\0';
    return host;
}

}  // namespace

Boolean MediaSubsession::initiate(int /*useSpecialRTPoffset*/) {
    // A second call keeps the existing sources and sockets and reports success.
    if (fRTPSource != nullptr) return True;
    UsageEnvironment& env = fParent.envir();
    if (strncasecmp(fSdp.protocol.c_str(), "RTP/AVP", 7) != 0) {
        env.setResultMsg("Unsupported protocol \"", fSdp.protocol.c_str(), "\" (only RTP over UDP is received)");
        return False;
    }
    std::string error;
    if (!bindEvenPortPair(fRTPSocket, fRTCPSocket, fClientPortNum, error)) {
        env.setResultMsg(error.c_str());
        return False;
    }
    increaseReceiveBufferTo(fRTPSocket, kReceiveBufferBytes);
    const unsigned frequency = fSdp.timestampFrequency;
    if (strcasecmp(fSdp.codecName.c_str(), "H264") == 0) {
        // A missing clock rate falls back to 90000 for H264. Other codecs pass 0 on, which makes
        // RTPSource skip jitter and use the delivery time as presentation time.
        fRTPSource = H264VideoRTPSource::createNew(env, fRTPSocket, rtpPayloadFormat(), frequency ? frequency : 90000);
    } else {
        fRTPSource = SimpleRTPSource::createNew(env, fRTPSocket, rtpPayloadFormat(), frequency);
    }
    fRTCPInstance = RTCPInstance::createNew(env, fRTCPSocket, fRTPSource, cname().c_str());
    return True;
}

FramedSource* MediaSubsession::readSource() const { return fRTPSource; }

// Has no effect before initiate has created the RTCP instance; the address is not remembered for
// later.
void MediaSubsession::setServerRTCPAddress(const sockaddr_storage& address, socklen_t length) {
    if (fRTCPInstance != nullptr) fRTCPInstance->setDestination(address, length);
}

void MediaSubsession::setServerAddress(const sockaddr_storage& address) {
    if (fRTPSource != nullptr) fRTPSource->setExpectedSender(address);
    if (fRTCPInstance != nullptr) fRTCPInstance->setExpectedSender(address);
}

void MediaSubsession::deInitiate() {
    // The order matters: the RTCP instance holds a plain pointer to the RTP source and sends its
    // BYE through the RTCP socket, so it goes first. The sockets go last because both destructors
    // still unregister their read handlers by descriptor. Setting them to -1 keeps the
    // destructor's own call from closing a descriptor number that has since been reused.
    Medium::close(fRTCPInstance);  // says BYE to the server
    fRTCPInstance = nullptr;
    Medium::close(fRTPSource);
    fRTPSource = nullptr;
    if (fRTPSocket >= 0) ::close(fRTPSocket);
    if (fRTCPSocket >= 0) ::close(fRTCPSocket);
    fRTPSocket = fRTCPSocket = -1;
}

MediaSubsession::~MediaSubsession() { deInitiate(); }
