// An RTSP 1.0 client (RFC 2326) on the event loop: one TCP connection to the
// server, requests matched to their responses by CSeq.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "DigestAuthentication.hh"
#include "Media.hh"
#include "RTSPUrl.hh"

class MediaSession;
class MediaSubsession;
struct RTSPMessage;

class RTSPClient : public Medium {
public:
    // Called once per request with 0 and the result (the SDP for DESCRIBE),
    // or the RTSP status or a negative error and the reason. The string is
    // new[] and the handler frees it; the handler may close the client.
    using responseHandler = void(RTSPClient* rtspClient, int resultCode, char* resultString);

    static RTSPClient* createNew(UsageEnvironment& env, char const* rtspURL, int verbosityLevel = 0,
                                 char const* applicationName = nullptr, portNumBits tunnelOverHTTPPortNum = 0,
                                 int socketNumToServer = -1);

    // Each returns the request's CSeq. A request that cannot be sent calls its
    // handler at once, inside the call, and returns 0.
    unsigned sendDescribeCommand(responseHandler* responseHandler, Authenticator* authenticator = nullptr);
    unsigned sendSetupCommand(MediaSubsession& subsession, responseHandler* responseHandler,
                              Boolean streamOutgoing = False, Boolean streamUsingTCP = False,
                              Boolean forceMulticastOnUnspecified = False, Authenticator* authenticator = nullptr);
    unsigned sendPlayCommand(MediaSession& session, responseHandler* responseHandler, double start = 0.0f,
                             double end = -1.0f, float scale = 1.0f, Authenticator* authenticator = nullptr);
    unsigned sendPlayCommand(MediaSession& session, responseHandler* responseHandler, char const* absStartTime,
                             char const* absEndTime = nullptr, float scale = 1.0f,
                             Authenticator* authenticator = nullptr);
    // `responseHandler` may be null.
    unsigned sendTeardownCommand(MediaSession& session, responseHandler* responseHandler,
                                 Authenticator* authenticator = nullptr);

    // The URL as given, or the server's Content-Base after DESCRIBE.
    char const* url() const { return fBaseURL; }

    // Input buffered for a response larger than this fails the pending requests.
    static constexpr unsigned kMaxBufferedInput = 2u << 20;
    // A request whose complete response (or whose connection) takes longer
    // than this fails with every other pending request, and the connection
    // is closed: a server that stops answering, or answers a byte at a time,
    // cannot hold a client open.
    static inline unsigned responseTimeoutSeconds = 10;

protected:
    RTSPClient(UsageEnvironment& env, char const* rtspURL, int verbosityLevel, char const* applicationName,
               portNumBits tunnelOverHTTPPortNum, int socketNumToServer);
    ~RTSPClient() override;  // drops pending requests without calling their handlers

private:
    struct Request;

    unsigned submit(std::unique_ptr<Request> request);
    bool connectToServer(std::string& error);
    void sendRequest(Request& request);
    std::string requestText(Request& request);
    void writeOut(const std::string& text);
    void flushOutput();

    static void connectionHandler(void* client, int mask);
    void onConnectionEvent(int mask);
    void finishConnect();
    void readFromServer();
    void handleMessage(const RTSPMessage& message);
    void handleResponse(const RTSPMessage& response, std::unique_ptr<Request> request);
    void answerServerRequest(const RTSPMessage& request);
    bool retryWithAuthentication(const RTSPMessage& response, std::unique_ptr<Request>& request);
    void takeSetupResponse(const RTSPMessage& response, Request& request);
    // Fails every pending request with `code`; false when a handler closed the client.
    bool failAllRequests(int code, const std::string& reason);
    void closeConnection();
    void updateHandling();
    // Starts the response timer afresh while requests wait; stops it when none do.
    void restartResponseTimer();
    static void responseTimeoutHandler(void* client);
    // Calls the request's handler; false when it closed the client.
    bool complete(Request& request, int code, const std::string& text);

    std::string sessionUrl(const MediaSession& session) const;
    std::string subsessionUrl(const MediaSubsession& subsession) const;

    int fVerbosityLevel;
    std::string fUserAgent;
    char* fBaseURL;
    RTSPUrl fParsedUrl;
    bool fUrlUsable;
    std::string fUrlError;
    bool fTunnelRequested;
    Authenticator fAuthenticator;  // from the URL's credentials
    int fSocket = -1;
    bool fConnecting = false;
    bool fConnected = false;
    sockaddr_storage fServerAddress{};
    socklen_t fServerAddressLength = 0;
    unsigned fNextCSeq = 1;
    std::string fSessionId;
    std::string fIn, fOut;
    std::vector<std::unique_ptr<Request>> fAwaitingConnection;
    std::vector<std::unique_ptr<Request>> fAwaitingResponse;
    std::shared_ptr<bool> fAlive;
    TaskToken fResponseTimer = nullptr;
};
