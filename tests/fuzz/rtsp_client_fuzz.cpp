// Drives the RTSP client through DESCRIBE, SETUP and PLAY with the server's
// answers taken from the input, split at "|||": the session description and
// the Session, Transport and Content-Base headers are all the server's. Every
// request the client writes afterwards must still be plain header lines.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "BasicUsageEnvironment.hh"
#include "liveMedia.hh"

namespace {

struct Exchange {
    MediaSession* session = nullptr;
    bool over = false;
};
Exchange* g_exchange;

void afterPlay(RTSPClient*, int, char* text) {
    delete[] text;
    g_exchange->over = true;
}

void afterSetup(RTSPClient* client, int code, char* text) {
    delete[] text;
    if (code != 0) {
        g_exchange->over = true;
        return;
    }
    client->sendPlayCommand(*g_exchange->session, afterPlay);
}

void afterDescribe(RTSPClient* client, int code, char* sdp) {
    if (code == 0) g_exchange->session = MediaSession::createNew(client->envir(), sdp);
    delete[] sdp;
    MediaSubsession* subsession = nullptr;
    if (g_exchange->session != nullptr) {
        MediaSubsessionIterator it(*g_exchange->session);
        subsession = it.next();
    }
    if (subsession == nullptr || !subsession->initiate()) {
        g_exchange->over = true;
        return;
    }
    client->sendSetupCommand(*subsession, afterSetup);
}

// What the client wrote so far: every line must end in CR LF and hold no other CR or LF.
void checkRequests(int server) {
    char buffer[65536];
    std::string text;
    ssize_t n;
    while ((n = recv(server, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) text.append(buffer, size_t(n));
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) std::abort();
        if (text.substr(pos, end - pos).find_first_of("\r\n") != std::string::npos) std::abort();
        pos = end + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> answers;
    for (size_t pos = 0; answers.size() < 3;) {
        const size_t cut = input.find("|||", pos);
        answers.push_back(input.substr(pos, cut == std::string::npos ? std::string::npos : cut - pos));
        if (cut == std::string::npos) break;
        pos = cut + 3;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    BasicTaskScheduler* scheduler = BasicTaskScheduler::createNew(10000);
    UsageEnvironment* env = BasicUsageEnvironment::createNew(*scheduler);
    Exchange exchange;
    g_exchange = &exchange;
    RTSPClient* client = RTSPClient::createNew(*env, "rtsp://user:pw@127.0.0.1/live", 0, "fuzz", 0, pair[0]);
    client->sendDescribeCommand(afterDescribe);
    for (const std::string& answer : answers) {
        checkRequests(pair[1]);
        if (exchange.over) break;
        (void)!send(pair[1], answer.data(), answer.size(), MSG_NOSIGNAL);
        for (int step = 0; step < 4; ++step) scheduler->SingleStep(1);
    }
    checkRequests(pair[1]);
    Medium::close(client);
    Medium::close(exchange.session);
    close(pair[1]);
    delete env;
    delete scheduler;
    return 0;
}
