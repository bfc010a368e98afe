// A scripted RTSP server on loopback for the intake's tests: it answers each
// request with what the test's responder returns, and can then send RTP and
// RTCP packets to the client's ports. Runs on its own thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

// Plays the server side of RTSP from a single thread that polls the listening socket and every
// open connection. Incoming bytes gather per connection until a blank line ends a request, which
// is parsed and given to the responder; its reply goes back as raw text, so a test can send
// malformed answers too. A SETUP leaves the client's RTP port behind for the hook that a
// successful PLAY triggers, and from there the test can send datagrams.
struct ScriptedRequest {
    std::string method, uri;
    std::map<std::string, std::string> headers;  // names in lower case
    int cseq = 0;
    unsigned clientRtpPort = 0;  // from a SETUP's Transport header
};

// What to send back; `close` hangs up after it.
struct ScriptedReply {
    // When empty, nothing is sent, so a test can leave a request unanswered.
    std::string bytes;
    bool close = false;
};

// Responder and hook both run on the server's thread, so whatever they share with the test's
// thread needs its own synchronisation.
class ScriptedRtspServer {
public:
    using Responder = std::function<ScriptedReply(const ScriptedRequest&)>;
    // Called on the server's thread after the PLAY reply is sent.
    using PlayHook = std::function<void(const ScriptedRequest& play, unsigned clientRtpPort)>;

    explicit ScriptedRtspServer(Responder responder, PlayHook onPlay = nullptr)
        : responder_(std::move(responder)), onPlay_(std::move(onPlay)) {
        // The sockets and the port are set before the thread starts, so url() is valid as soon as
        // the constructor returns.
        listen_ = bound_loopback_socket(&port_, 16);
        udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        thread_ = std::thread([this] { serve(); });
    }

    ~ScriptedRtspServer() {
        // The thread uses the connections and sockets until it ends, so the join comes before any
        // close. An idle thread notices the flag within one poll timeout, 20 ms.
        stop_ = true;
        thread_.join();
        for (auto& [fd, buffer] : connections_) close(fd);
        close(listen_);
        close(udp_);
    }

    std::string url(const std::string& path) const { return "rtsp://127.0.0.1:" + std::to_string(port_) + path; }

    // Sends one datagram to the client's RTP port (or its RTCP port).
    void sendTo(unsigned clientPort, const std::vector<uint8_t>& packet) {
        // Touches no member but udp_, which stays the same from construction until after the join,
        // so the hook and the test's thread can both call it.
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(clientPort));
        sendto(udp_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        usleep(300);  // keeps loopback delivery in order and within the socket buffer
    }

    static std::string reply(int cseq, const std::string& status, const std::string& headers = "",
                             const std::string& body = "") {
        // Each line in `headers` must bring its own CRLF, since the blank line that ends the
        // header block is added right after them.
        std::string r = "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers;
        if (!body.empty()) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return r + "\r\n" + body;
    }

private:
    void serve() {
        while (!stop_) {
            // Rebuilt on each round, so a connection accepted below is first polled in the next
            // one.
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (auto& [fd, buffer] : connections_) fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) connections_[c] = "";
            }
            // Walks the snapshot and not connections_, because readFrom may erase entries. Hangups
            // and errors go there too, where recv reports them and the connection is closed.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents != 0) readFrom(fds[i].fd);
            }
        }
    }

    void readFrom(int fd) {
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            close(fd);
            connections_.erase(fd);
            return;
        }
        // TCP keeps no message boundaries: a request may arrive in pieces, or several in one read.
        // The rest stays in this buffer for the next call.
        std::string& in = connections_[fd];
        in.append(buf, static_cast<size_t>(n));
        size_t end;
        while ((end = in.find("\r\n\r\n")) != std::string::npos) {
            const ScriptedRequest request = parse(in.substr(0, end));
            in.erase(0, end + 4);
            const ScriptedReply r = responder_(request);
            if (!r.bytes.empty()) send(fd, r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL);
            if (r.close) {
                close(fd);
                connections_.erase(fd);
                // `in` refers to the entry just erased, so the loop cannot go on; a PLAY answered
                // this way does not reach the hook.
                return;
            }
            // PLAY does not carry the port, so it is kept from SETUP; after several SETUPs on a
            // connection the last one counts.
            if (request.method == "SETUP") clientRtpPort_[fd] = request.clientRtpPort;
            if (request.method == "PLAY" && onPlay_ && r.bytes.find(" 200 ") != std::string::npos) {
                // Runs inline: no connection is served until the hook returns.
                onPlay_(request, clientRtpPort_[fd]);
            }
        }
    }

    static ScriptedRequest parse(const std::string& text) {
        ScriptedRequest r;
        size_t pos = text.find("\r\n");
        const std::string line = text.substr(0, pos);
        r.method = line.substr(0, line.find(' '));
        r.uri = line.substr(r.method.size() + 1, line.rfind(' ') - r.method.size() - 1);
        while (pos != std::string::npos && pos + 2 < text.size()) {
            const size_t next = text.find("\r\n", pos + 2);
            // The caller cut off the closing blank line, so the last header has no CRLF and runs
            // to the end of the text.
            const std::string h = text.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            const size_t colon = h.find(':');
            if (colon != std::string::npos) {
                std::string name = h.substr(0, colon);
                for (char& c : name) c = static_cast<char>(tolower(c));
                // Skips the colon and at most one space: "CSeq: 3" is stored as "cseq" with value
                // "3".
                r.headers[name] = h.substr(colon + 1 + (h.size() > colon + 1 && h[colon + 1] == ' '));
            }
            pos = next;
        }
        // A missing CSeq reads as 0, since the lookup adds an empty entry.
        r.cseq = std::atoi(r.headers["cseq"].c_str());
        const size_t cp = r.headers["transport"].find("client_port=");
        // 12 is the length of "client_port="; atoi stops at the dash, so "5000-5001" gives 5000.
        if (cp != std::string::npos) r.clientRtpPort = static_cast<unsigned>(std::atoi(r.headers["transport"].c_str() + cp + 12));
        return r;
    }

    Responder responder_;
    PlayHook onPlay_;
    int listen_ = -1, udp_ = -1;
    unsigned short port_ = 0;
    std::map<int, unsigned> clientRtpPort_;  // per connection, from its SETUP
    // Open connections by descriptor, each with the bytes received that do not yet form a whole
    // request.
    std::map<int, std::string> connections_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
