// The RTSP layer's event loop and client: tasks and socket handlers, EINTR,
// what an H.264 RTP source tells of the packet behind each unit, requests
// that fail at once, handlers that close the client, and Basic and Digest
// authentication against a scripted server.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "BasicUsageEnvironment.hh"
#include "liveMedia.hh"
#include "md5.hh"
#include "support/h264_rtp_packets.h"
#include "support/loopback_socket.h"
#include "support/scripted_rtsp_server.h"

namespace {

// The environment is built on the scheduler, so the members' order matters: the scheduler must be
// initialised first and deleted last. A step waits about 10000 microseconds at most when nothing
// is due.
struct Loop {
    BasicTaskScheduler* scheduler = BasicTaskScheduler::createNew(10000);
    UsageEnvironment* env = BasicUsageEnvironment::createNew(*scheduler);
    ~Loop() {
        delete env;
        delete scheduler;
    }
    // Counts steps, not time: 3000 ms become 300 steps, and steps that find work return sooner.
    // The flag is a reference, so a change made by a handler during a step ends the loop.
    void runUntil(const bool& flag, int maxMs = 3000) {
        for (int i = 0; i < maxMs / 10 && !flag; ++i) scheduler->SingleStep();
    }
};

// Tasks get only one pointer, which carries the number to record, so the place to record it is a
// global that each test points at its own vector first.
std::vector<int>* gOrder;
void record(void* value) { gOrder->push_back(static_cast<int>(reinterpret_cast<intptr_t>(value))); }

TEST(Scheduler, RunsDelayedTasksInDeadlineOrderAndHonoursUnschedule) {
    Loop loop;
    std::vector<int> order;
    gOrder = &order;
    // The delays are given out of order, 30, 10 and 20 ms, so the expected 1, 3 can only come from
    // sorting by deadline.
    loop.scheduler->scheduleDelayedTask(30000, record, reinterpret_cast<void*>(3));
    loop.scheduler->scheduleDelayedTask(10000, record, reinterpret_cast<void*>(1));
    TaskToken cancelled = loop.scheduler->scheduleDelayedTask(20000, record, reinterpret_cast<void*>(2));
    // Takes the token by reference and clears it, which is what makes the second call below
    // harmless.
    loop.scheduler->unscheduleDelayedTask(cancelled);
    EXPECT_EQ(cancelled, nullptr);
    loop.scheduler->unscheduleDelayedTask(cancelled);  // a cleared token is fine
    for (int i = 0; i < 10; ++i) loop.scheduler->SingleStep();
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(Scheduler, AnyDelayIsHeldWithoutOverflow) {
    Loop loop;
    std::vector<int> order;
    gOrder = &order;
    // In microseconds. Added to the current time this would pass the end of a signed 64-bit
    // number; a deadline that wrapped to a negative one would look long overdue and run at once.
    loop.scheduler->scheduleDelayedTask(INT64_MAX, record, reinterpret_cast<void*>(1));
    loop.scheduler->scheduleDelayedTask(INT64_MAX - 1000, record, reinterpret_cast<void*>(2));
    loop.scheduler->scheduleDelayedTask(1000, record, reinterpret_cast<void*>(3));
    for (int i = 0; i < 5; ++i) loop.scheduler->SingleStep();
    EXPECT_EQ(order, std::vector<int>{3}) << "a delay of centuries is not due now";
}

struct Rescheduler {
    TaskScheduler* scheduler;
    int runs = 0;
    static void task(void* self) {
        auto* r = static_cast<Rescheduler*>(self);
        // The task puts itself back with no delay. A pass that also ran newly added tasks would
        // make all 1000 runs in one step; the limit lets such a failure end instead of hanging.
        if (++r->runs < 1000) r->scheduler->scheduleDelayedTask(0, task, r);
    }
};

TEST(Scheduler, ATaskScheduledFromATaskWaitsForTheNextPass) {
    Loop loop;
    Rescheduler r{loop.scheduler};
    loop.scheduler->scheduleDelayedTask(0, Rescheduler::task, &r);
    loop.scheduler->SingleStep();
    EXPECT_EQ(r.runs, 1);
    loop.scheduler->SingleStep();
    EXPECT_EQ(r.runs, 2);
}

// A unit's delivery waits for a task scheduled ahead of it with the same
// delay: zero-delay tasks run in the order they were scheduled.
TEST(Scheduler, ZeroDelayTasksRunInTheOrderTheyWereScheduled) {
    Loop loop;
    std::vector<int> order, expected;
    gOrder = &order;
    for (int i = 1; i <= 50; ++i) {
        loop.scheduler->scheduleDelayedTask(0, record, reinterpret_cast<void*>(intptr_t(i)));
        expected.push_back(i);
    }
    // One step has to run all fifty, since each was due before the step began.
    loop.scheduler->SingleStep();
    EXPECT_EQ(order, expected);
}

// Takes one byte for each call, so the number of calls tells how often the loop found the pipe
// readable.
struct PipeReader {
    int fd;
    int calls = 0;
    int mask = 0;
    static void handler(void* self, int mask) {
        auto* p = static_cast<PipeReader*>(self);
        char c;
        if (read(p->fd, &c, 1) == 1) ++p->calls;
        p->mask = mask;
    }
};

TEST(Scheduler, CallsSocketHandlersUntilTurnedOff) {
    Loop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    PipeReader reader{fds[0]};
    loop.scheduler->turnOnBackgroundReadHandling(fds[0], PipeReader::handler, &reader);
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    // Two bytes are waiting and each call takes one. The pipe is still readable after the first,
    // so the handler must be called again on the second step.
    loop.scheduler->SingleStep();
    loop.scheduler->SingleStep();
    EXPECT_EQ(reader.calls, 2);
    EXPECT_EQ(reader.mask, SOCKET_READABLE);
    loop.scheduler->turnOffBackgroundReadHandling(fds[0]);
    ASSERT_EQ(write(fds[1], "c", 1), 1);
    // The byte "c" stays unread, so the pipe is readable during this step and only the turned-off
    // handling keeps the count at 2.
    loop.scheduler->SingleStep();
    EXPECT_EQ(reader.calls, 2);
    close(fds[0]);
    close(fds[1]);
}

// A socket closed with its handler still on, and a new one that gets its
// number: the new one's handler is called, the old one's never again.
TEST(Scheduler, ANumberClosedWithItsHandlerOnServesTheNextSocket) {
    Loop loop;
    int old_fds[2], fds[2];
    ASSERT_EQ(pipe(old_fds), 0);
    PipeReader old_reader{old_fds[0]};
    loop.scheduler->turnOnBackgroundReadHandling(old_fds[0], PipeReader::handler, &old_reader);
    close(old_fds[0]);
    close(old_fds[1]);
    ASSERT_EQ(pipe(fds), 0);
    // POSIX hands out the lowest free descriptor. The rest of the test depends on getting the same
    // number back.
    ASSERT_EQ(fds[0], old_fds[0]) << "the lowest free number comes back";
    PipeReader reader{fds[0]};
    // This has to replace both the handler and its data for that number: the byte must reach the
    // new reader, not the one registered before.
    loop.scheduler->turnOnBackgroundReadHandling(fds[0], PipeReader::handler, &reader);
    ASSERT_EQ(write(fds[1], "a", 1), 1);
    loop.scheduler->SingleStep();
    EXPECT_EQ(reader.calls, 1);
    EXPECT_EQ(old_reader.calls, 0);
    loop.scheduler->turnOffBackgroundReadHandling(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

// An empty handler is needed because SIGALRM would otherwise end the process. With it, the signal
// only interrupts the wait.
void ignoreSignal(int) {}
char gWatch;
void setWatch(void*) { gWatch = 1; }

TEST(Scheduler, SignalsDoNotEndTheLoop) {
    Loop loop;
    struct sigaction sa {};
    sa.sa_handler = ignoreSignal;  // no SA_RESTART: waits return EINTR
    sigaction(SIGALRM, &sa, nullptr);
    // First after 500 microseconds and then at the same interval, so many waits are interrupted
    // before the 50 ms task is due.
    itimerval every{{0, 500}, {0, 500}};
    setitimer(ITIMER_REAL, &every, nullptr);
    gWatch = 0;
    loop.scheduler->scheduleDelayedTask(50000, setWatch, nullptr);
    // Returns only when gWatch is no longer 0, and only the delayed task sets it: the loop has to
    // survive the signals to get there.
    loop.scheduler->doEventLoop(&gWatch);
    itimerval off{};
    // The timer belongs to the whole process and would go on interrupting later tests.
    setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_EQ(gWatch, 1);
}

// --- an H.264 RTP source ---

// What the source said of the packet behind each unit it handed out.
struct UnitFacts {
    unsigned size;
    bool marker;
    uint32_t timestamp;
    uint16_t seq;
    // Lets EXPECT_EQ compare whole vectors of facts.
    bool operator==(const UnitFacts&) const = default;
};

// The source hands out one unit per request. Each delivery notes the facts and asks again, so one
// first request keeps the chain going.
struct UnitReader {
    explicit UnitReader(RTPSource* s) : source(s) {}
    RTPSource* source;
    unsigned char buffer[4096] = {};
    std::vector<UnitFacts> units;
    void request() { source->getNextFrame(buffer, sizeof buffer, afterGetting, this, nullptr, nullptr); }
    static void afterGetting(void* self, unsigned size, unsigned, timeval, unsigned) {
        auto* r = static_cast<UnitReader*>(self);
        // The source answers for its current packet, so this is read before the next request,
        // which may move it on.
        r->units.push_back({size, r->source->curPacketMarkerBit() != 0, r->source->curPacketRTPTimestamp(),
                            r->source->curPacketRTPSeqNum()});
        r->request();
    }
};

TEST(RtpSource, EachUnitCarriesTheMarkerTimeStampAndSequenceNumberOfItsPacket) {
    Loop loop;
    sockaddr_in receiver{}, sender{};
    const int in = loopback_socket(SOCK_DGRAM, &receiver), out = loopback_socket(SOCK_DGRAM, &sender);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    H264VideoRTPSource* source = H264VideoRTPSource::createNew(*loop.env, in, 96);
    sockaddr_storage from{};
    std::memcpy(&from, &sender, sizeof sender);
    source->setExpectedSender(from);
    UnitReader reader(source);
    // Asked for before anything is sent; the units then arrive while the loop steps.
    reader.request();

    const Bytes a = {0x06, 0x05, 0x01, 0x80}, b = {0x41, 0x9A, 0x11}, c = {0x41, 0x24, 0x22, 0x33};
    uint16_t seq = 10;
    // One packet holds all three units, so the three must report the same marker, time stamp and
    // sequence number 10.
    std::vector<Bytes> packets = {rtp(seq++, stap_a({a, b, c}), 96, true, 3000)};
    Bytes fragmented(3000, 0x77);
    fragmented[0] = 0x65;
    // The helper moves seq past the packets it makes, so seq - 1 below is the number of the last
    // fragment.
    for (const Bytes& p : rtp_access_unit({fragmented}, seq, 6000)) packets.push_back(p);
    for (const Bytes& p : packets) {
        ASSERT_EQ(sendto(out, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&receiver), sizeof receiver),
                  ssize_t(p.size()));
    }
    const std::vector<UnitFacts> expected = {
        {4, true, 3000, 10}, {3, true, 3000, 10}, {4, true, 3000, 10}, {3000, true, 6000, uint16_t(seq - 1)}};
    // Stops at the fourth unit, or after 1000 steps if a packet is lost, so a failure does not
    // hang.
    for (int i = 0; i < 1000 && reader.units.size() < expected.size(); ++i) loop.scheduler->SingleStep();
    EXPECT_EQ(reader.units, expected) << "a fragmented unit tells of its last packet";
    // The source goes before the socket it reads from and before the loop's environment.
    Medium::close(source);
    close(in);
    close(out);
}

// --- the client ---

struct Outcome {
    bool called = false;
    // Neither success, a negative local error nor a status the tests use, so a handler that never
    // ran cannot pass for one that did.
    int code = 99;
    std::string text;
    bool closeClient = false;
};
// The response handler has no argument for user data, so each test points this at its own Outcome
// before sending.
Outcome* gOutcome;

void onResponse(RTSPClient* client, int code, char* text) {
    gOutcome->called = true;
    gOutcome->code = code;
    gOutcome->text = text ? text : "";
    // The handler owns the text, which may be null. It is copied first and then freed with
    // delete[].
    delete[] text;
    // Comes last, because the client must not be touched once it is closed.
    if (gOutcome->closeClient) Medium::close(client);
}

TEST(RtspClient, UnusableUrlFailsInsideTheCallAndTheHandlerMayCloseTheClient) {
    Loop loop;
    for (const char* url : {"", "garbage rtsp://x/y", "rtsp://cam/a b"}) {
        Outcome outcome;
        // The handler closes the client, so the test does not, and it must not use the client
        // after the send.
        outcome.closeClient = true;
        gOutcome = &outcome;
        RTSPClient* client = RTSPClient::createNew(*loop.env, url);
        // No step of the loop is made: 0 says that no request is pending, and the handler has
        // already run when the call returns.
        EXPECT_EQ(client->sendDescribeCommand(onResponse), 0u);
        EXPECT_TRUE(outcome.called) << url;
        EXPECT_LT(outcome.code, 0);
        EXPECT_FALSE(outcome.text.empty());
    }
}

TEST(RtspClient, ClosingDropsPendingHandlers) {
    Loop loop;
    ScriptedRtspServer server([](const ScriptedRequest&) { return ScriptedReply{}; });  // never answers
    Outcome outcome;
    gOutcome = &outcome;
    RTSPClient* client = RTSPClient::createNew(*loop.env, server.url("/s").c_str());
    // A number other than 0 means that the request is pending and its handler is held by the
    // client.
    EXPECT_NE(client->sendDescribeCommand(onResponse), 0u);
    for (int i = 0; i < 20; ++i) loop.scheduler->SingleStep();
    Medium::close(client);
    // Steps after the close would give a handler that was still held its chance to run.
    for (int i = 0; i < 5; ++i) loop.scheduler->SingleStep();
    EXPECT_FALSE(outcome.called);
}

// A server that wants credentials: Digest or Basic.
ScriptedReply authenticatingServer(const ScriptedRequest& r, bool digest, std::vector<std::string>* seen) {
    const std::string sdp = "v=0\r\ns=x\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\n";
    auto it = r.headers.find("authorization");
    // The first request comes without credentials and gets the challenge; the client has to repeat
    // it with an answer.
    if (it == r.headers.end()) {
        const std::string challenge = digest ? "WWW-Authenticate: Digest realm=\"cams\", nonce=\"abc123\"\r\n"
                                             : "WWW-Authenticate: Basic realm=\"cams\"\r\n";
        return {ScriptedRtspServer::reply(r.cseq, "401 Unauthorized", challenge)};
    }
    // Noted before the answer is judged, so refused attempts count as well.
    seen->push_back(it->second);
    std::string expected;
    if (digest) {
        // The challenge offers no qop, so the response is the short form: the MD5 of HA1, the
        // nonce and HA2 joined by colons. HA2 covers method and URI, so an answer made for another
        // request does not match.
        const std::string ha1 = md5Hex("admin:cams:s3cret");
        const std::string ha2 = md5Hex(r.method + ":" + r.uri);
        expected = "response=\"" + md5Hex(ha1 + ":abc123:" + ha2) + "\"";
    } else {
        expected = "Basic YWYupZ89ylIgqfR0";
    }
    // This refusal carries no new challenge.
    if (it->second.find(expected) == std::string::npos) return {ScriptedRtspServer::reply(r.cseq, "401 Unauthorized")};
    return {ScriptedRtspServer::reply(r.cseq, "200 OK", "", sdp)};
}

class RtspClientAuth : public ::testing::TestWithParam<bool> {};

TEST_P(RtspClientAuth, AnswersTheChallengeWithoutShowingThePassword) {
    const bool digest = GetParam();
    std::vector<std::string> seen;
    ScriptedRtspServer server([&](const ScriptedRequest& r) { return authenticatingServer(r, digest, &seen); });
    Loop loop;
    Outcome outcome;
    gOutcome = &outcome;
    std::string url = server.url("/cam");
    url.insert(7, "admin:s3cret@");
    // Starts before the client exists, so that all it echoes at verbosity 1 is caught.
    testing::internal::CaptureStderr();
    RTSPClient* client = RTSPClient::createNew(*loop.env, url.c_str(), 1);
    client->sendDescribeCommand(onResponse);
    loop.runUntil(outcome.called);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.code, 0) << outcome.text;
    EXPECT_NE(outcome.text.find("m=video"), std::string::npos);
    // Exactly one request carried credentials: the repeat after the challenge.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
    EXPECT_EQ(log.find("YWYupZ89ylIgqfR0"), std::string::npos) << "Basic credentials are masked in the echo";
    Medium::close(client);
}

INSTANTIATE_TEST_SUITE_P(DigestAndBasic, RtspClientAuth, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Digest" : "Basic"; });

TEST(RtspClient, WrongCredentialsEndIn401) {
    std::vector<std::string> seen;
    ScriptedRtspServer server([&](const ScriptedRequest& r) { return authenticatingServer(r, true, &seen); });
    Loop loop;
    Outcome outcome;
    gOutcome = &outcome;
    std::string url = server.url("/cam");
    url.insert(7, "admin:wrong@");
    RTSPClient* client = RTSPClient::createNew(*loop.env, url.c_str());
    client->sendDescribeCommand(onResponse);
    loop.runUntil(outcome.called);
    // A refusal by the server reaches the handler as its positive status code, unlike the negative
    // codes of requests that fail locally.
    EXPECT_EQ(outcome.code, 401);
    EXPECT_EQ(seen.size(), 1u) << "one retry, not a loop";
    Medium::close(client);
}

}  // namespace
