// The RTCP side of one received RTP stream: receiver reports and SDES about
// every 5 seconds, BYE when closed, and the sender's BYE handed to a handler.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

#include "Media.hh"

class RTPSource;

class RTCPInstance : public Medium {
public:
    // `source` supplies the reception figures (may be null); the socket stays the caller's.
    static RTCPInstance* createNew(UsageEnvironment& env, int rtcpSocket, RTPSource* source, char const* cname);

    using ByeWithReasonHandler = void(void* clientData, char const* reason);
    // `reason` is a new[] text or null; the handler frees it. With
    // handleActiveParticipantsOnly, only a BYE from the stream's RTP sender counts.
    void setByeWithReasonHandler(ByeWithReasonHandler* handler, void* clientData,
                                 Boolean handleActiveParticipantsOnly = True);
    // A null handler removes the handler.
    void setByeHandler(TaskFunc* handler, void* clientData, Boolean handleActiveParticipantsOnly = True);

    // Where reports go (the server's RTCP port); nothing is sent before.
    void setDestination(const sockaddr_storage& address, socklen_t length);
    // Reports are taken only from this host (the server the session was set
    // up with); until it is known, none are.
    void setExpectedSender(const sockaddr_storage& address) { fSender = address; fSenderKnown = true; }

    static constexpr unsigned kReportIntervalUs = 5000000;

protected:
    RTCPInstance(UsageEnvironment& env, int rtcpSocket, RTPSource* source, char const* cname);
    ~RTCPInstance() override;  // sends BYE

private:
    static void incomingReportHandler(void* instance, int mask);
    void readReports();
    void handleCompound(const uint8_t* data, size_t len);
    static void reportTask(void* instance);
    void sendReport();
    void send(const std::vector<uint8_t>& packet);
    static void byeTask(void* instance);
    void callByeHandler();  // the handler may close this instance: last step

    int fSocket;
    RTPSource* fSource;
    std::string fCname;
    uint32_t fSsrc;
    sockaddr_storage fDestination{};
    socklen_t fDestinationLength = 0;
    sockaddr_storage fSender{};
    bool fSenderKnown = false;
    TaskToken fReportTask = nullptr;
    TaskToken fByeTask = nullptr;
    ByeWithReasonHandler* fByeWithReasonHandler = nullptr;
    TaskFunc* fByeHandler = nullptr;
    void* fByeClientData = nullptr;
    bool fActiveOnly = true;
    bool fByeReceived = false;
    bool fByeHasReason = false;
    std::string fByeReason;
};
