/*
 * Runs RTSP requests over one non-blocking TCP connection driven by the event loop. The send
 * methods build a Request and pass it to submit(), which connects on demand and then either sends
 * it or queues it until finishConnect(). Incoming bytes collect in fIn, are cut into messages and
 * matched by CSeq to a waiting request, whose handler gets the outcome through complete(). A
 * handler may delete the client, so code that runs after one first checks a copy of fAlive. On
 * connection failure or timeout the connection is closed before the pending requests are failed.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "MediaSession.hh"
#include "RTSPClient.hh"
#include "RTSPMessageParser.hh"

// One command on its way to an answer. It is owned by exactly one place at a time: the caller,
// fAwaitingConnection or fAwaitingResponse. The session and subsession are plain pointers, so the
// subsession of a SETUP must still exist when its response arrives.
struct RTSPClient::Request {
    // Stays 0 until submit() accepts the request, and changes again when the request is resent
    // with credentials.
    unsigned cseq = 0;
    std::string command;
    responseHandler* handler = nullptr;
    MediaSession* session = nullptr;
    MediaSubsession* subsession = nullptr;
    std::string url;
    // Whole header lines, each already ending in CRLF, because requestText() appends them
    // unchanged.
    std::string extraHeaders;
    // Limits a request to one resend after a 401, so a server that keeps refusing the credentials
    // cannot cause an endless loop.
    bool authRetried = false;
};

namespace {

// A longer session id from the server is ignored rather than cut, since a shortened id would name
// a different session.
constexpr size_t kMaxSessionIdLength = 256;

// True when `s` holds only visible characters (it goes into a request line or header).
bool is_safe_token(const std::string& s) {
    if (s.empty()) return false;
    // Reading bytes as unsigned lets values from 0x80 up pass, while space, CR, LF and other
    // controls fail. A CR or LF let through here could end the line early and start a header of
    // its own.
    for (unsigned char c : s) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

// For the console: the request with its credentials hidden.
std::string mask_authorization(const std::string& text) {
    const size_t at = text.find("Authorization: ");
    if (at == std::string::npos) return text;
    const size_t end = text.find("\r\n", at);
    // Keeps everything from the CRLF on, so the following headers still show. Without a CRLF the
    // rest of the text is dropped, as all of it may belong to the credentials.
    return text.substr(0, at) + "Authorization: ****" + (end == std::string::npos ? "" : text.substr(end));
}

std::string response_text(const RTSPMessage& m) {
    std::string text = "RTSP/1.0 " + std::to_string(m.statusCode) + " " + m.reason + "\r\n";
    for (const auto& [name, value] : m.headers) text += name + ": " + value + "\r\n";
    return text + "\r\n" + m.body;
}

// "server_port=a-b" of a Transport header: a, and b (a+1 when missing).
bool server_ports(const std::string& transport, unsigned& rtp, unsigned& rtcp) {
    const size_t at = transport.find("server_port=");
    if (at == std::string::npos) return false;
    unsigned a = 0, b = 0;
    // The 12 skips "server_port=". Five digits per number keep sscanf from overflowing, and the
    // range checks then reject values such as 70000.
    const int n = std::sscanf(transport.c_str() + at + 12, "%5u-%5u", &a, &b);
    if (n < 1 || a == 0 || a > 65535) return false;
    rtp = a;
    // "5000-5003" gives 5000 and 5003, while "5000" or "5000-0" gives 5000 and 5001. A lone 65535
    // would need 65536 for RTCP, so the last line rejects it.
    rtcp = n == 2 && b != 0 && b <= 65535 ? b : a + 1;
    return rtcp <= 65535;
}

}  // namespace

RTSPClient* RTSPClient::createNew(UsageEnvironment& env, char const* rtspURL, int verbosityLevel,
                                  char const* applicationName, portNumBits tunnelOverHTTPPortNum,
                                  int socketNumToServer) {
    return new RTSPClient(env, rtspURL, verbosityLevel, applicationName, tunnelOverHTTPPortNum, socketNumToServer);
}

RTSPClient::RTSPClient(UsageEnvironment& env, char const* rtspURL, int verbosityLevel, char const* applicationName,
                       portNumBits tunnelOverHTTPPortNum, int socketNumToServer)
    : Medium(env), fVerbosityLevel(verbosityLevel), fBaseURL(strDup(rtspURL ? rtspURL : "")),
      fTunnelRequested(tunnelOverHTTPPortNum != 0), fAlive(std::make_shared<bool>(true)) {
    // A constructor cannot return an error, so a bad URL is only remembered here; submit() reports
    // fUrlError through the handler of each request.
    fUrlUsable = parseRTSPUrl(rtspURL, fParsedUrl, fUrlError);
    if (fParsedUrl.hasCredentials) {
        fAuthenticator = Authenticator(fParsedUrl.username.c_str(), fParsedUrl.password.c_str());
    }
    // A name with a space or control character, such as "My App", is replaced by the default
    // because it ends up in the User-Agent header.
    const std::string app = applicationName && is_safe_token(applicationName) ? applicationName : "RTSPClient";
    fUserAgent = app + " (mosaro RTSP layer)";
    if (socketNumToServer >= 0) {  // an already connected socket
        fSocket = socketNumToServer;
        fConnected = true;
        fServerAddressLength = sizeof fServerAddress;
        // No host lookup happens for a socket handed in, so the peer address is read from the
        // socket itself. takeSetupResponse() needs it as the address for the media streams.
        getpeername(fSocket, reinterpret_cast<sockaddr*>(&fServerAddress), &fServerAddressLength);
        updateHandling();
    }
}

// The flag is cleared first so that a complete() or readFromServer() still on the call stack
// learns that the object is gone. Closing the connection then removes the socket handler and the
// timer, which both hold a raw pointer to this client.
RTSPClient::~RTSPClient() {
    *fAlive = false;
    closeConnection();
    delete[] fBaseURL;
}

unsigned RTSPClient::sendDescribeCommand(responseHandler* handler, Authenticator* authenticator) {
    if (authenticator != nullptr) fAuthenticator = *authenticator;
    auto r = std::make_unique<Request>();
    r->command = "DESCRIBE";
    r->handler = handler;
    r->url = fParsedUrl.requestUrl;
    r->extraHeaders = "Accept: application/sdp\r\n";
    return submit(std::move(r));
}

unsigned RTSPClient::sendSetupCommand(MediaSubsession& subsession, responseHandler* handler, Boolean /*streamOutgoing*/,
                                      Boolean streamUsingTCP, Boolean /*forceMulticastOnUnspecified*/,
                                      Authenticator* authenticator) {
    if (authenticator != nullptr) fAuthenticator = *authenticator;
    auto r = std::make_unique<Request>();
    r->command = "SETUP";
    r->handler = handler;
    r->subsession = &subsession;
    r->session = &subsession.parentSession();
    // The checks here run before submit() and end in an immediate handler call. Nothing may touch
    // the client after complete(), since the handler may have deleted it.
    if (streamUsingTCP) {
        complete(*r, -1, "RTP over the RTSP connection is not supported");
        return 0;
    }
    if (subsession.clientPortNum() == 0) {
        complete(*r, -1, "The subsession was not initiated");
        return 0;
    }
    r->url = subsessionUrl(subsession);
    const unsigned port = subsession.clientPortNum();
    // The RTCP port is taken to be the one right after the RTP port: client port 6970 is announced
    // as "client_port=6970-6971".
    r->extraHeaders =
        "Transport: RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1) + "\r\n";
    return submit(std::move(r));
}

unsigned RTSPClient::sendPlayCommand(MediaSession& session, responseHandler* handler, double start, double end,
                                     float scale, Authenticator* authenticator) {
    if (authenticator != nullptr) fAuthenticator = *authenticator;
    auto r = std::make_unique<Request>();
    r->command = "PLAY";
    r->handler = handler;
    r->session = &session;
    char range[96];
    // A negative end leaves the range open and a negative start counts as 0. Start 5 with end -1
    // gives "npt=5.000-", and start -1 with end 12.5 gives "npt=0.000-12.500".
    if (end < 0) {
        std::snprintf(range, sizeof range, "Range: npt=%.3f-\r\n", start < 0 ? 0.0 : start);
    } else {
        std::snprintf(range, sizeof range, "Range: npt=%.3f-%.3f\r\n", start < 0 ? 0.0 : start, end);
    }
    r->extraHeaders = range;
    if (scale != 1.0f) r->extraHeaders += "Scale: " + std::to_string(scale) + "\r\n";
    r->url = sessionUrl(session);
    return submit(std::move(r));
}

unsigned RTSPClient::sendPlayCommand(MediaSession& session, responseHandler* handler, char const* absStartTime,
                                     char const* absEndTime, float scale, Authenticator* authenticator) {
    if (authenticator != nullptr) fAuthenticator = *authenticator;
    auto r = std::make_unique<Request>();
    r->command = "PLAY";
    r->handler = handler;
    r->session = &session;
    const std::string startText = absStartTime ? absStartTime : "";
    const std::string endText = absEndTime ? absEndTime : "";
    // The start time is required, but an empty end is allowed and leaves the range open as
    // "clock=<start>-". Both strings go straight into a header, hence the check for blanks and
    // control characters.
    if (!is_safe_token(startText) || (!endText.empty() && !is_safe_token(endText))) {
        complete(*r, -1, "Bad absolute time range");
        return 0;
    }
    r->extraHeaders = "Range: clock=" + startText + "-" + endText + "\r\n";
    if (scale != 1.0f) r->extraHeaders += "Scale: " + std::to_string(scale) + "\r\n";
    r->url = sessionUrl(session);
    return submit(std::move(r));
}

unsigned RTSPClient::sendTeardownCommand(MediaSession& session, responseHandler* handler, Authenticator* authenticator) {
    if (authenticator != nullptr) fAuthenticator = *authenticator;
    auto r = std::make_unique<Request>();
    r->command = "TEARDOWN";
    r->handler = handler;
    r->session = &session;
    r->url = sessionUrl(session);
    return submit(std::move(r));
}

// Common path of all commands. Every refusal completes the request and returns 0 without using a
// member afterwards, because the handler may have deleted the client. A CSeq is taken only after
// the checks on URL, tunnel and session have passed.
unsigned RTSPClient::submit(std::unique_ptr<Request> request) {
    if (!fUrlUsable) {
        complete(*request, -1, fUrlError);
        return 0;
    }
    if (fTunnelRequested) {
        complete(*request, -1, "RTSP-over-HTTP tunnelling is not supported");
        return 0;
    }
    if (!is_safe_token(request->url)) {
        complete(*request, -1, "Bad control URL in the session description");
        return 0;
    }
    // The session id arrives with the SETUP response, so PLAY is refused until that response has
    // been handled. It is not enough that SETUP has been sent.
    if ((request->command == "PLAY" || request->command == "TEARDOWN") && fSessionId.empty()) {
        complete(*request, -1, "No RTSP session is currently in progress");
        return 0;
    }
    request->cseq = fNextCSeq++;
    // Copied because the request is moved into a queue before the return.
    const unsigned cseq = request->cseq;
    if (!fConnected && !fConnecting) {
        std::string error;
        if (!connectToServer(error)) {
            complete(*request, -1, error);
            return 0;
        }
    }
    if (fConnected) {
        sendRequest(*request);
        // Cleared only after sendRequest(), since the TEARDOWN text itself must carry the Session
        // header. Later PLAY or TEARDOWN calls are then refused until a new SETUP succeeds.
        if (request->command == "TEARDOWN") fSessionId.clear();
        fAwaitingResponse.push_back(std::move(request));
    } else {
        fAwaitingConnection.push_back(std::move(request));
    }
    // A running timer is left alone, so adding requests cannot postpone the deadline of one
    // already waiting. The time spent connecting counts too.
    if (fResponseTimer == nullptr) restartResponseTimer();
    return cseq;
}

// Starts the connection and returns true when it is made or still in progress; the members change
// to the new socket only on that path. On false, `error` holds the reason and the socket created
// here is closed.
bool RTSPClient::connectToServer(std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* result = nullptr;
    const std::string port = std::to_string(fParsedUrl.port);
    const int rc = getaddrinfo(fParsedUrl.host.c_str(), port.c_str(), &hints, &result);
    if (rc != 0 || result == nullptr) {
        error = "Failed to find network address for \"" + fParsedUrl.host + "\": " + gai_strerror(rc);
        return false;
    }
    const int s = socket(result->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        error = std::string("Unable to create a socket: ") + std::strerror(errno);
        freeaddrinfo(result);
        return false;
    }
    const int one = 1;
    // Requests are small and wait for an answer, so they should go out at once instead of being
    // held back to be merged with later data.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Kept beyond freeaddrinfo() because SETUP responses combine this address with the server's
    // media ports.
    std::memcpy(&fServerAddress, result->ai_addr, result->ai_addrlen);
    fServerAddressLength = static_cast<socklen_t>(result->ai_addrlen);
    const int connected = connect(s, result->ai_addr, result->ai_addrlen);
    freeaddrinfo(result);
    if (connected != 0 && errno != EINPROGRESS) {
        // The text is made before close(), which may overwrite errno.
        error = std::string("Connection to server failed: ") + std::strerror(errno);
        ::close(s);
        return false;
    }
    fSocket = s;
    // connect() may succeed at once; otherwise EINPROGRESS means that finishConnect() will learn
    // the result when the socket becomes ready.
    fConnected = connected == 0;
    fConnecting = !fConnected;
    updateHandling();
    return true;
}

// Built at the moment of sending, not when the request is queued, so it uses the session id and
// the authentication challenge known by then. The authorization header is made for this command
// and URL and cannot be reused for another request. The last CRLF is the blank line that ends the
// headers.
std::string RTSPClient::requestText(Request& request) {
    std::string text = request.command + " " + request.url + " RTSP/1.0\r\nCSeq: " + std::to_string(request.cseq) + "\r\n";
    if (fAuthenticator.hasChallenge()) {
        text += fAuthenticator.authorizationHeader(request.command.c_str(), request.url.c_str());
    }
    text += "User-Agent: " + fUserAgent + "\r\n";
    if (!fSessionId.empty() && request.command != "DESCRIBE") text += "Session: " + fSessionId + "\r\n";
    return text + request.extraHeaders + "\r\n";
}

void RTSPClient::sendRequest(Request& request) {
    const std::string text = requestText(request);
    if (fVerbosityLevel >= 1) envir() << "Sending request: " << maskedUrl(mask_authorization(text).c_str()).c_str() << "\n";
    writeOut(text);
}

void RTSPClient::writeOut(const std::string& text) {
    // New text goes behind whatever is still unsent, so messages cannot interleave on the stream.
    fOut += text;
    flushOutput();
}

void RTSPClient::flushOutput() {
    while (!fOut.empty() && fSocket >= 0) {
        // send() may take only part of the data; the rest stays in fOut for the next round.
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(fSocket, fOut.data(), fOut.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            fOut.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) fOut.clear();  // the read side reports it
            break;
        }
    }
    // Asks for writable events if data is left, and stops asking once fOut is empty.
    updateHandling();
}

void RTSPClient::updateHandling() {
    if (fSocket < 0) return;
    int conditions = SOCKET_READABLE | SOCKET_EXCEPTION;
    // An idle socket is nearly always writable, so asking without need would wake the loop
    // constantly. While connecting, writability signals that the attempt has ended.
    if (fConnecting || !fOut.empty()) conditions |= SOCKET_WRITABLE;
    envir().taskScheduler().setBackgroundHandling(fSocket, conditions, connectionHandler, this);
}

void RTSPClient::connectionHandler(void* client, int mask) { static_cast<RTSPClient*>(client)->onConnectionEvent(mask); }

void RTSPClient::onConnectionEvent(int mask) {
    if (fConnecting) {
        if (mask & (SOCKET_WRITABLE | SOCKET_EXCEPTION | SOCKET_READABLE)) finishConnect();
        return;
    }
    // Writing comes first because reading may run a handler that deletes the client; nothing may
    // follow readFromServer() here.
    if ((mask & SOCKET_WRITABLE) && !fOut.empty()) flushOutput();
    if (mask & (SOCKET_READABLE | SOCKET_EXCEPTION)) readFromServer();
}

void RTSPClient::finishConnect() {
    int err = 0;
    socklen_t len = sizeof err;
    // Readiness alone does not tell success from failure. SO_ERROR gives the result of the
    // non-blocking connect, with 0 for success.
    if (getsockopt(fSocket, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
        closeConnection();
        failAllRequests(-err, std::string("Connection to server failed: ") + std::strerror(err));
        return;
    }
    fConnecting = false;
    fConnected = true;
    std::vector<std::unique_ptr<Request>> queued;
    // The queue is emptied into a local vector and sent in the order of submission.
    queued.swap(fAwaitingConnection);
    for (auto& request : queued) {
        sendRequest(*request);
        if (request->command == "TEARDOWN") fSessionId.clear();
        fAwaitingResponse.push_back(std::move(request));
    }
    updateHandling();
}

// Takes one chunk from the socket and handles every complete message in it. A chunk may hold
// several messages or part of one, so the remainder stays in fIn for the next event.
void RTSPClient::readFromServer() {
    char buffer[65536];
    const ssize_t n = recv(fSocket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
        // End of stream sets no errno, so it is reported as ECONNRESET; handlers get the negative
        // value.
        const int err = n == 0 ? ECONNRESET : errno;
        closeConnection();
        failAllRequests(-err, n == 0 ? "The server closed the connection" : std::strerror(err));
        return;
    }
    fIn.append(buffer, static_cast<size_t>(n));
    const std::shared_ptr<bool> alive = fAlive;
    for (;;) {
        RTSPMessage message;
        size_t consumed = 0;
        std::string error;
        const RTSPParse result = parseRTSPMessage(fIn.data(), fIn.size(), consumed, message, error);
        if (result == RTSPParse::Error || fIn.size() > kMaxBufferedInput) {
            if (fVerbosityLevel >= 1) envir() << "Bad data from the RTSP server: " << error.c_str() << "\n";
            closeConnection();
            failAllRequests(-1, error.empty() ? "Response too large" : error);
            return;
        }
        // Must happen before handleMessage(), as a handler may delete the client and fIn with it.
        // The message is a separate object and stays valid.
        fIn.erase(0, consumed);
        if (result == RTSPParse::NeedMore) return;
        if (result == RTSPParse::Interleaved) continue;  // no RTP over this connection: skipped
        handleMessage(message);
        // The local flag is tested first; fSocket may be read only if the client still exists. A
        // closed socket also ends the loop, since fIn was cleared with it.
        if (!*alive || fSocket < 0) return;
    }
}

void RTSPClient::handleMessage(const RTSPMessage& message) {
    if (!message.isResponse) {
        answerServerRequest(message);
        return;
    }
    // A missing or malformed CSeq gives -1, which matches no request because numbering starts at
    // 1. Responses may arrive in any order.
    const long cseq = message.cseq();
    for (auto it = fAwaitingResponse.begin(); it != fAwaitingResponse.end(); ++it) {
        if (static_cast<long>((*it)->cseq) != cseq) continue;
        // Taken out of the list before the handler runs, because the handler may send new requests
        // and so change the vector. The iterator is invalid after the erase, hence the return
        // inside the loop.
        std::unique_ptr<Request> request = std::move(*it);
        fAwaitingResponse.erase(it);
        restartResponseTimer();
        if (fVerbosityLevel >= 1) {
            envir() << "Received a complete " << request->command.c_str() << " response:\n"
                    << maskedUrl(response_text(message).c_str()).c_str() << "\n";
        }
        handleResponse(message, std::move(request));
        return;
    }
    if (fVerbosityLevel >= 1) envir() << "Received a response with an unknown CSeq; ignored\n";
}

void RTSPClient::answerServerRequest(const RTSPMessage& request) {
    if (fVerbosityLevel >= 1) envir() << "Received a " << request.method.c_str() << " request from the server\n";
    const long cseq = request.cseq();
    // Without a usable CSeq the server could not match a reply, so none is sent.
    if (cseq < 0) return;
    const bool known = request.method == "OPTIONS" || request.method == "GET_PARAMETER";
    writeOut(std::string("RTSP/1.0 ") + (known ? "200 OK" : "501 Not Implemented") + "\r\nCSeq: " +
             std::to_string(cseq) + "\r\n\r\n");
}

void RTSPClient::handleResponse(const RTSPMessage& response, std::unique_ptr<Request> request) {
    // On true the retry has moved the request back to the waiting list and `request` is empty; on
    // false it is still owned here and the 401 is reported like other failures.
    if (response.statusCode == 401 && retryWithAuthentication(response, request)) return;
    if (response.statusCode < 200 || response.statusCode > 299) {
        complete(*request, response.statusCode, std::to_string(response.statusCode) + " " + response.reason);
        return;
    }
    if (request->command == "DESCRIBE") {
        const std::string* base = response.header("Content-Base");
        if (base == nullptr) base = response.header("Content-Location");
        RTSPUrl parsed;
        std::string error;
        if (base != nullptr && parseRTSPUrl(base->c_str(), parsed, error)) {
            delete[] fBaseURL;
            fBaseURL = strDup(base->c_str());
            // Later control URLs are resolved against this base. Host and port of fParsedUrl stay
            // as they were, so a reconnect still goes to the original server. Pointers obtained
            // from url() earlier become invalid with the delete above.
            fParsedUrl.requestUrl = parsed.requestUrl;
            fParsedUrl.path = parsed.path;
        }
        complete(*request, 0, response.body);
        return;
    }
    // Done before the handler is called, so the handler finds the session id and server ports in
    // place and can send PLAY directly.
    if (request->command == "SETUP") takeSetupResponse(response, *request);
    complete(*request, 0, "");
}

bool RTSPClient::retryWithAuthentication(const RTSPMessage& response, std::unique_ptr<Request>& request) {
    if (!fParsedUrl.hasCredentials || request->authRetried) return false;
    bool taken = false;
    // The outer loop sets the preference: all headers are searched for Digest before Basic is
    // tried, whatever order the server sent them in. The first accepted challenge ends the choice.
    for (const char* scheme : {"Digest", "Basic"}) {
        for (const auto& [name, value] : response.headers) {
            if (!taken && strcasecmp(name.c_str(), "WWW-Authenticate") == 0 &&
                strncasecmp(value.c_str(), scheme, std::strlen(scheme)) == 0) {
                taken = fAuthenticator.takeChallenge(value);
            }
        }
    }
    if (!taken) return false;
    request->authRetried = true;
    // The resend is a new request to the server and needs its own CSeq, so the number returned to
    // the caller no longer identifies it.
    request->cseq = fNextCSeq++;
    sendRequest(*request);
    fAwaitingResponse.push_back(std::move(request));
    restartResponseTimer();
    return true;
}

void RTSPClient::takeSetupResponse(const RTSPMessage& response, Request& request) {
    request.subsession->setServerAddress(fServerAddress);
    if (const std::string* session = response.header("Session")) {
        // "12345678;timeout=60" becomes "12345678". Without a semicolon find() returns npos and
        // the whole value is kept.
        std::string id = session->substr(0, session->find(';'));
        while (!id.empty() && id.back() == ' ') id.pop_back();
        if (is_safe_token(id) && id.size() <= kMaxSessionIdLength) {
            fSessionId = id;
            request.subsession->setSessionId(id);
        }
    }
    const std::string* transport = response.header("Transport");
    unsigned rtpPort = 0, rtcpPort = 0;
    if (transport == nullptr || !server_ports(*transport, rtpPort, rtcpPort)) return;
    request.subsession->serverPortNum = static_cast<unsigned short>(rtpPort);
    // RTCP uses the server's address with its own port, set in the field that fits the address
    // family.
    sockaddr_storage rtcpAddress = fServerAddress;
    if (rtcpAddress.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&rtcpAddress)->sin_port = htons(static_cast<uint16_t>(rtcpPort));
    } else if (rtcpAddress.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&rtcpAddress)->sin6_port = htons(static_cast<uint16_t>(rtcpPort));
    } else {
        return;
    }
    request.subsession->setServerRTCPAddress(rtcpAddress, fServerAddressLength);
}

bool RTSPClient::failAllRequests(int code, const std::string& reason) {
    // Both queues are moved to a local vector first, so handlers can submit new requests without
    // disturbing this loop. If one deletes the client, the remaining requests are freed without a
    // call.
    std::vector<std::unique_ptr<Request>> failed;
    failed.swap(fAwaitingConnection);
    for (auto& r : fAwaitingResponse) failed.push_back(std::move(r));
    fAwaitingResponse.clear();
    for (auto& r : failed) {
        if (!complete(*r, code, reason)) return false;
    }
    return true;
}

bool RTSPClient::complete(Request& request, int code, const std::string& text) {
    if (request.handler == nullptr) return true;
    // This copy keeps the flag itself alive after the client is deleted, so it can be read once
    // the handler returns.
    const std::shared_ptr<bool> alive = fAlive;
    request.handler(this, code, strDup(text.c_str()));
    return *alive;
}

void RTSPClient::restartResponseTimer() {
    TaskScheduler& scheduler = envir().taskScheduler();
    scheduler.unscheduleDelayedTask(fResponseTimer);
    if (fAwaitingConnection.empty() && fAwaitingResponse.empty()) return;
    // Microseconds; the 64-bit cast matters because a 32-bit product would wrap above 4294
    // seconds.
    fResponseTimer = scheduler.scheduleDelayedTask(int64_t(responseTimeoutSeconds) * 1000000, responseTimeoutHandler, this);
}

void RTSPClient::responseTimeoutHandler(void* client) {
    auto* self = static_cast<RTSPClient*>(client);
    // The task has already fired, so its token must not be cancelled by closeConnection().
    self->fResponseTimer = nullptr;
    self->closeConnection();
    self->failAllRequests(-ETIMEDOUT, "No response from the server within " +
                                          std::to_string(responseTimeoutSeconds) + " seconds");
}

// Resets everything tied to the connection but leaves the pending requests, which the caller has
// to fail afterwards. The client stays usable: the next submit() connects again, though PLAY needs
// a new SETUP first.
void RTSPClient::closeConnection() {
    envir().taskScheduler().unscheduleDelayedTask(fResponseTimer);
    if (fSocket >= 0) {
        // Must precede close(), since the system may give the same descriptor number to another
        // socket.
        envir().taskScheduler().disableBackgroundHandling(fSocket);
        ::close(fSocket);
    }
    fSocket = -1;
    fConnected = fConnecting = false;
    fIn.clear();
    fOut.clear();
    fSessionId.clear();
}

std::string RTSPClient::sessionUrl(const MediaSession& session) const {
    return resolveControlUrl(fParsedUrl.requestUrl, session.controlPath());
}

std::string RTSPClient::subsessionUrl(const MediaSubsession& subsession) const {
    const std::string sessionControl = subsession.parentSession().controlPath();
    // A session control that is itself a full RTSP URL replaces the request URL as the base for
    // the track; otherwise the track is resolved directly against the request URL.
    const bool absolute = strncasecmp(sessionControl.c_str(), "rtsp://", 7) == 0;
    return resolveControlUrl(absolute ? sessionControl : fParsedUrl.requestUrl, subsession.controlPath());
}
