// The stream intake against servers and senders that attack it on purpose:
// what one server can make it hold, a server that stops answering, packets
// from a stranger, a challenge that would inject a header, and a stated range
// too large for the timer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RTSPClient.hh"
#include "support/intake_harness.h"
#include "support/loopback_socket.h"
#include "support/scripted_session.h"

namespace {

long residentBytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * sysconf(_SC_PAGESIZE);
}

// A description of `count` H.264 media.
std::string manyMedia(int count) {
    std::string s = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=many\r\nt=0 0\r\na=control:*\r\n";
    for (int i = 0; i < count; ++i) {
        s += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\na=control:track" +
             std::to_string(i) + "\r\n";
    }
    return s;
}

// A server that streams `count` small units, one every `gapMs`, once played.
struct SteadyServer {
    std::vector<std::string> units;
    ScriptedRtspServer* self = nullptr;
    ScriptedRtspServer server;
    SteadyServer(int count, int gapMs)
        : server(goodReply, [this, count, gapMs](const ScriptedRequest&, unsigned port) {
              for (int i = 0; i < count; ++i) {
                  self->sendTo(port, rtp(uint16_t(i), bytes(units[size_t(i)])));
                  usleep(unsigned(gapMs) * 1000);
              }
          }) {
        for (int i = 0; i < count; ++i) units.push_back("\x41" "unit" + std::to_string(i));
        self = &server;
    }
};

TEST(IntakeHostileServer, ManyMediaOfNeverEndingFragmentsCostOnlyAFewTensOfMegabytes) {
    std::mutex portsLock;
    std::vector<unsigned> ports;  // every SETUP's client port
    std::atomic<bool> attackSent{false};
    ScriptedRtspServer* attacker = nullptr;
    ScriptedRtspServer attack(
        [&](const ScriptedRequest& r) {
            if (r.method == "DESCRIBE") return ScriptedReply{ScriptedRtspServer::reply(r.cseq, "200 OK", "", manyMedia(64))};
            if (r.method == "SETUP") {
                std::lock_guard<std::mutex> lock(portsLock);
                ports.push_back(r.clientRtpPort);
            }
            return goodReply(r);
        },
        [&](const ScriptedRequest&, unsigned) {
            Bytes fragment(60000, 0xab);
            fragment[0] = 0x7c;
            std::lock_guard<std::mutex> lock(portsLock);
            for (unsigned port : ports) {
                uint16_t seq = 0;
                fragment[1] = 0x85;  // the start of a unit that never ends
                for (int i = 0; i < 100; ++i) {  // 6 MB a medium
                    attacker->sendTo(port, rtp(seq++, fragment));
                    fragment[1] = 0x05;
                }
            }
            attackSent = true;
        });
    attacker = &attack;
    SteadyServer steady(100, 25);
    IntakeHarness h;
    h.setSlots({attack.url("/many"), steady.server.url("/steady")});
    const long before = residentBytes();
    long most = before;
    testing::internal::CaptureStderr();
    h.open();
    h.runFor(15000, [&] {
        most = std::max(most, residentBytes());
        return attackSent && h.units(1).size() >= steady.units.size();
    });
    h.runFor(300, [&] { most = std::max(most, residentBytes()); return false; });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(attackSent);
// The sanitizers' memory is not the program's: AddressSanitizer's quarantine
// keeps freed memory resident, ThreadSanitizer's shadow and per-thread caches
// grow with how the threads interleave. The plain build checks the bound.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(most - before, 48L << 20) << "grew by " << (most - before) / 1048576 << " MB";
#endif
    EXPECT_EQ(h.units(1), steady.units) << "the other source plays on";
    EXPECT_EQ(rtspClientCount, 2) << err;
}

// A listener that accepts one connection and then sends a byte every half second.
struct DrippingServer {
    unsigned short port = 0;
    int listener = bound_loopback_socket(&port, 4);
    std::atomic<bool> stop{false};
    std::thread thread;
    DrippingServer() {
        thread = std::thread([this] {
            const int c = accept(listener, nullptr, nullptr);
            const char text[] = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nX-Slow: ";
            for (size_t i = 0; !stop && c >= 0 && i < 40; ++i) {
                send(c, text + i % (sizeof text - 1), 1, MSG_NOSIGNAL);
                usleep(500000);
            }
            if (c >= 0) close(c);
        });
    }
    ~DrippingServer() {
        stop = true;
        shutdown(listener, SHUT_RDWR);
        thread.join();
        close(listener);
    }
};

TEST(IntakeHostileServer, AServerThatStopsAnsweringLosesItsSlot) {
    const unsigned saved = RTSPClient::responseTimeoutSeconds;
    RTSPClient::responseTimeoutSeconds = 1;
    DrippingServer slow;
    ScriptedRtspServer good(goodReply);
    IntakeHarness h;
    h.setSlots({good.url("/good"), "rtsp://127.0.0.1:" + std::to_string(slow.port) + "/slow"});
    testing::internal::CaptureStderr();
    h.open();
    h.runFor(4000, [] { return rtspClientCount == 1; });
    const std::string err = testing::internal::GetCapturedStderr();
    RTSPClient::responseTimeoutSeconds = saved;
    EXPECT_EQ(rtspClientCount, 1) << err;
    EXPECT_NE(err.find("/slow\"]: Failed to get a SDP description: No response from the server within 1 seconds"),
              std::string::npos)
        << err;
}

// Sends datagrams from another loopback address than the server's.
struct Stranger {
    int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Stranger() {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = inet_addr("127.0.0.2");
        bind(udp, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    ~Stranger() { close(udp); }
    void sendTo(unsigned port, const Bytes& packet) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        sendto(udp, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        usleep(300);
    }
};

TEST(IntakeHostileServer, PacketsFromAnotherAddressChangeNothing) {
    Stranger stranger;
    ScriptedRtspServer* self = nullptr;
    std::vector<std::string> units;
    ScriptedRtspServer server(goodReply, [&](const ScriptedRequest&, unsigned port) {
        for (uint16_t seq = 0; seq < 30; ++seq) {
            // Same SSRC, a new SSRC, fragments and a BYE of the stream's own
            // sender: none of it may reach the decoder or end the session.
            stranger.sendTo(port, rtp(uint16_t(seq + 1), bytes("\x65" "forged")));
            Bytes foreign = rtp(uint16_t(9000 + seq), bytes("\x7c\x85" "injected"));
            foreign[8] = 0x66;
            stranger.sendTo(port, foreign);
            self->sendTo(port, rtp(seq, bytes(units[seq])));
        }
        stranger.sendTo(port + 1, bye("forged"));
    });
    self = &server;
    for (int i = 0; i < 30; ++i) units.push_back("\x41" "real" + std::to_string(i));
    IntakeHarness h;
    h.setSlots({server.url("/first"), server.url("/second")});
    testing::internal::CaptureStderr();
    h.open();
    h.runFor(4000, [&] { return h.units(1).size() >= units.size(); });
    h.runFor(300);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.units(1), units);
    EXPECT_EQ(rtspClientCount, 2) << err;
    EXPECT_EQ(err.find("BYE"), std::string::npos) << err;
}

TEST(IntakeHostileServer, AChallengeWithALineBreakIsRefusedAndNeverSent) {
    std::mutex lock;
    std::vector<std::string> authorizations;
    ScriptedRtspServer server([&](const ScriptedRequest& r) {
        std::lock_guard<std::mutex> guard(lock);
        if (r.headers.count("authorization")) authorizations.push_back(r.headers.at("authorization"));
        return ScriptedReply{ScriptedRtspServer::reply(
            r.cseq, "401 Unauthorized", "WWW-Authenticate: Digest realm=\"r\rX-Injected: 1\", nonce=\"n\"\r\n")};
    });
    ScriptedRtspServer good(goodReply);
    IntakeHarness h;
    std::string url = server.url("/cam");
    url.insert(7, "user:pw@");
    h.setSlots({good.url("/good"), url});
    testing::internal::CaptureStderr();
    h.open();
    h.runFor(3000, [] { return rtspClientCount == 1; });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rtspClientCount, 1) << err;
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_TRUE(authorizations.empty()) << authorizations.front();
    EXPECT_NE(err.find("Failed to get a SDP description: "), std::string::npos) << err;
    const std::string request = "Sending request: DESCRIBE " + server.url("/cam");
    EXPECT_EQ(err.find(request, err.find(request) + 1), std::string::npos) << "no second request";
}

class IntakeHugeRange : public ::testing::TestWithParam<const char*> {};

// A range too large for the timer is no range: the session plays until it ends otherwise.
TEST_P(IntakeHugeRange, PlaysOnWithoutATimer) {
    const std::string range = std::string("a=range:npt=0-") + GetParam() + "\r\n";
    ScriptedRtspServer server([&](const ScriptedRequest& r) {
        if (r.method == "DESCRIBE") return ScriptedReply{ScriptedRtspServer::reply(r.cseq, "200 OK", "", sdp(true, "packetization-mode=1", range))};
        return goodReply(r);
    });
    IntakeHarness h;
    h.setSlots({server.url("/huge"), server.url("/other")});
    testing::internal::CaptureStderr();
    h.open();
    h.runFor(1000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rtspClientCount, 2) << err;
    EXPECT_NE(err.find("/huge\"]: Started playing session..."), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Table, IntakeHugeRange,
                         ::testing::Values("9000000000000", "99999999999999999999999999999"));

}  // namespace
