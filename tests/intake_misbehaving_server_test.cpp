// The stream intake against scripted servers that misbehave: each failure
// closes only the affected client, and malformed RTP and RTCP change nothing
// but what they carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/intake_harness.h"
#include "support/loopback_socket.h"
#include "support/scripted_session.h"

namespace {

// Runs the stream intake against scripted RTSP servers on loopback and checks which clients close,
// what they log and which units reach each ring. One server plays both parts in most tests: the
// reply handler looks at the URL path, answers the faulty paths badly and passes the rest to
// goodReply. The media callback then sends packets to the client's RTP port, and RTCP to the port
// above it. Callbacks reach their server through a pointer that has to be set after the server is
// constructed and before the harness opens.
const char kSps[] = "\x67\x42\x00\x1e\x95\xa8\x2d";
const char kPps[] = "\x68\xce\x3c\x80";

// A stream of well-formed units with malformed packets between them, and the
// units the ring must end up with.
struct ScriptedStream {
    // Sent in this order. A packet added here needs its unit added to `units` at the same place if
    // the intake should deliver it.
    std::vector<Bytes> packets;
    std::vector<std::string> units;
};

ScriptedStream streamWithFaults() {
    ScriptedStream s;
    // Only packets built by rtp() draw from this counter. The hand-built ones below carry sequence
    // number 1 in their own bytes, so they leave no gap in the numbering from 1000.
    uint16_t seq = 1000;
    s.packets.push_back(rtp(seq++, bytes("\x65" "AAA")));
    s.units.push_back("\x65" "AAA");
    s.packets.push_back(bytes("\x80\x60\x00\x01junk"));                                        // shorter than a header
    s.packets.push_back({0x40, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x41});                      // version 1
    // The low four bits of 0x8f announce 15 CSRC entries, 60 bytes, but only 4 bytes follow the
    // 12-byte header.
    s.packets.push_back({0x8f, 96, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4});    // CSRC list overrun
    // The extension bit is set and the length field says 100 words, 400 bytes, with nothing after
    // it.
    s.packets.push_back({0x90, 96, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 100});  // extension overrun
    // With the padding bit set, the last byte gives the padding length: 200, where the payload has
    // 2 bytes.
    s.packets.push_back({0xa0, 96, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x41, 200});     // padding overrun
    s.packets.push_back(rtp(seq++, bytes("\x41" "W"), 97));                                    // other payload type
    // Each unit follows a two-byte size, here 3 and 3, so the payload is 1 + 2 + 3 + 2 + 3 = 11
    // bytes. The explicit length is needed because the sizes contain zero bytes, which would end a
    // plain C string.
    s.packets.push_back(rtp(seq++, bytes(std::string("\x18\x00\x03\x41" "BB\x00\x03\x41" "CC", 11))));  // STAP-A
    s.units.push_back("\x41" "BB");
    s.units.push_back("\x41" "CC");
    // The size field says 0x32, 50 bytes, and only 2 remain.
    s.packets.push_back(rtp(seq++, bytes(std::string("\x18\x00\x32\x41X", 5))));  // STAP-A length overrun
    s.packets.push_back(rtp(seq++, bytes("\x7c\x05M")));                         // FU-A without its start
    std::string big = "\x65";
    for (int i = 0; i < 3000; ++i) big += static_cast<char>('a' + i % 26);
    // Fragments leave out the unit's first byte, which the receiver rebuilds: the top three bits
    // of 0x7c and the low five of 0x85 give 0x65. The second byte also marks the position: 0x85 is
    // the start, 0x05 a middle and 0x45 the end. The 3001-byte unit thus travels as three pieces
    // of 1000 bytes.
    s.packets.push_back(rtp(seq++, bytes("\x7c\x85" + big.substr(1, 1000))));
    s.packets.push_back(rtp(seq++, bytes("\x7c\x05" + big.substr(1001, 1000))));
    s.packets.push_back(rtp(seq++, bytes("\x7c\x45" + big.substr(2001))));
    s.units.push_back(big);
    s.packets.push_back(rtp(seq++, bytes("\x7c\x85" "lost")));  // FU-A whose middle is lost
    // Skipping a number is what makes the loss visible. Without the gap, the start and end
    // fragments would join into a valid unit that `units` does not list.
    seq++;
    s.packets.push_back(rtp(seq++, bytes("\x7c\x45" "end")));
    // An intact unit after the loss shows that the stream recovers.
    s.packets.push_back(rtp(seq++, bytes("\x41" "Z")));
    s.units.push_back("\x41" "Z");
    return s;
}

// RTCP that must be ignored: garbage, bad lengths, BYE of an unknown sender.
std::vector<Bytes> rtcpFaults() {
    // In order: two bytes, less than the four-byte header; version 0; a length of 0x50, which
    // claims 324 bytes where 12 exist; a well-formed BYE from another SSRC; and a BYE whose reason
    // claims 200 bytes but has 3. The last SSRC differs from the hand-built RTP packets'
    // 0x11223344 only in its final digit.
    return {
        {0x80, 0xc9},
        {0x00, 0xc9, 0x00, 0x01, 1, 2, 3, 4},
        {0x80, 0xc8, 0x00, 0x50, 1, 2, 3, 4, 5, 6, 7, 8},
        {0x81, 0xcb, 0x00, 0x01, 0xde, 0xad, 0xbe, 0xef},
        {0x81, 0xcb, 0x00, 0x02, 0x11, 0x22, 0x33, 0x45, 200, 'x', 'y', 'z'},
    };
}

// Misbehaviours, chosen by the URL's path.
ScriptedReply misbehave(const ScriptedRequest& r) {
    // Matches anywhere in the URI, so a request whose URI extends the session URL still selects
    // the same fault. The first matching branch wins.
    const auto is = [&](const char* path) { return r.uri.find(path) != std::string::npos; };
    if (is("/describe404") && r.method == "DESCRIBE") return {ScriptedRtspServer::reply(r.cseq, "404 Not Found")};
    if (is("/nomedia") && r.method == "DESCRIBE") return {ScriptedRtspServer::reply(r.cseq, "200 OK", "", sdp(false))};
    if (is("/notsdp") && r.method == "DESCRIBE") return {ScriptedRtspServer::reply(r.cseq, "200 OK", "", "hello\r\n")};
    if (is("/setup461") && r.method == "SETUP") return {ScriptedRtspServer::reply(r.cseq, "461 Unsupported Transport")};
    if (is("/play454") && r.method == "PLAY") return {ScriptedRtspServer::reply(r.cseq, "454 Session Not Found")};
    if (is("/onesprop") && r.method == "DESCRIBE") {
        return {ScriptedRtspServer::reply(r.cseq, "200 OK", "", sdp(true, "sprop-parameter-sets=aM48gA=="))};
    }
    if (is("/nosprop") && r.method == "DESCRIBE") {
        return {ScriptedRtspServer::reply(r.cseq, "200 OK", "", sdp(true, "packetization-mode=1"))};
    }
    if (is("/longrange") && r.method == "DESCRIBE") {
        return {ScriptedRtspServer::reply(r.cseq, "200 OK", "", sdp(true, "packetization-mode=1", "a=range:npt=0-4293\r\n"))};
    }
    // The branches without a method test answer every request this way, beginning with the
    // client's first.
    if (is("/garbage")) return {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"};
    // The explicit length keeps the leading zero byte, which would otherwise make the string
    // empty.
    if (is("/binary")) return {std::string("\x00\xff\x13\x37\r\n\r\n", 8)};
    // Only the header is sent. The stated size alone has to make the client give up, not a wait
    // for the body.
    if (is("/bigbody")) return {"RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 5000000\r\n\r\n"};
    if (is("/bigheader")) return {"RTSP/1.0 200 OK\r\nCSeq: 1\r\nX-Pad: " + std::string(40000, 'x') + "\r\n\r\n"};
    if (is("/hangup")) return {"", true};
    if (is("/wrongcseq") && r.method == "DESCRIBE") {
        // Everything goes out as one string: a reply with the wrong CSeq, a request from the
        // server, a 4-byte interleaved frame on channel 0, and last the reply that matches. The
        // client must step over the first three exactly to find the fourth.
        return {ScriptedRtspServer::reply(r.cseq + 7, "200 OK", "", sdp()) + "GET_PARAMETER rtsp://x RTSP/1.0\r\nCSeq: 9\r\n\r\n" +
                std::string("$\x00\x00\x04rtp!", 8) + ScriptedRtspServer::reply(r.cseq, "200 OK", "", sdp())};
    }
    return goodReply(r);
}

void sendStream(ScriptedRtspServer* server, unsigned port, const ScriptedStream& stream) {
    for (const Bytes& p : stream.packets) server->sendTo(port, p);
}

// `path` selects the branch in misbehave, and `message` is searched for as a substring of stderr,
// so it may be just a part of the logged line.
struct Misbehaviour {
    const char* name;
    const char* path;
    const char* message;  // what the intake reports
};

// Test names and failure messages show a case by its name, not by its bytes.
void PrintTo(const Misbehaviour& c, std::ostream* os) { *os << c.name; }

class IntakeMisbehavingServer : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(IntakeMisbehavingServer, OnlyTheAffectedClientCloses) {
    const ScriptedStream stream = streamWithFaults();
    // The callback needs the server's address before the server exists, so it captures this
    // pointer by reference. It is filled in before open() starts the clients.
    ScriptedRtspServer* self = nullptr;
    ScriptedRtspServer server(misbehave, [&](const ScriptedRequest&, unsigned port) { sendStream(self, port, stream); });
    self = &server;
    IntakeHarness h;
    h.setSlots({server.url("/good"), server.url(GetParam().path)});
    // Capturing starts before open() so that a failure reported at once is not missed.
    testing::internal::CaptureStderr();
    h.open();
    // Waits for both events, since the bad client may close before the good one has written
    // anything, or the other way round.
    h.runFor(3000, [&] { return rtspClientCount == 1 && h.msg()->writerindex[0] > 0; });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rtspClientCount, 1) << err;
    EXPECT_GT(h.msg()->writerindex[0], 0u) << "the good source streams";
    EXPECT_EQ(h.msg()->writerindex[1], 0u);
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
    EXPECT_NE(err.find("Closing the stream."), std::string::npos);
}

// The names become test name suffixes, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, IntakeMisbehavingServer,
    ::testing::Values(
        Misbehaviour{"Describe404", "/describe404", "Failed to get a SDP description: 404 Not Found"},
        Misbehaviour{"SdpWithoutMedia", "/nomedia", "This session has no media subsessions (i.e., no \"m=\" lines)"},
        Misbehaviour{"SdpUnreadable", "/notsdp", "Failed to create a MediaSession object from the SDP description: "},
        Misbehaviour{"SetupRefused", "/setup461", "Failed to set up the \"video/H264\" subsession: 461"},
        Misbehaviour{"Play454", "/play454", "Failed to start playing session: 454 Session Not Found"},
        Misbehaviour{"GarbageResponse", "/garbage", "Failed to get a SDP description: Not an RTSP response"},
        Misbehaviour{"BinaryResponse", "/binary", "Failed to get a SDP description: Not an RTSP response"},
        Misbehaviour{"OversizedBody", "/bigbody", "Bad or oversized Content-Length"},
        Misbehaviour{"OversizedHeader", "/bigheader", "too long"},
        Misbehaviour{"HangUp", "/hangup", "The server closed the connection"}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) { return info.param.name; });

TEST(IntakeScriptedServer, UnreachableServerClosesOnlyItsClient) {
    unsigned short port = 0;
    // Binding first yields a port number that was free; closing the socket makes a connection to
    // it fail.
    close(bound_loopback_socket(&port, 0));  // nothing listens there now
    ScriptedRtspServer server(goodReply);
    IntakeHarness h;
    h.setSlots({server.url("/good"), "rtsp://127.0.0.1:" + std::to_string(port) + "/x"});
    testing::internal::CaptureStderr();
    h.open();
    h.runFor(3000, [&] { return rtspClientCount == 1; });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rtspClientCount, 1);
    EXPECT_NE(err.find("Failed to get a SDP description: Connection to server failed"), std::string::npos) << err;
}

TEST(IntakeScriptedServer, MalformedRtpAndRtcpLeaveExactlyTheWellFormedUnits) {
    const ScriptedStream stream = streamWithFaults();
    ScriptedRtspServer* self = nullptr;
    ScriptedRtspServer server(misbehave, [&](const ScriptedRequest&, unsigned port) {
        // Sent before and after the media, so the faults meet both a fresh source and one that has
        // already received packets.
        for (const Bytes& p : rtcpFaults()) self->sendTo(port + 1, p);
        sendStream(self, port, stream);
        for (const Bytes& p : rtcpFaults()) self->sendTo(port + 1, p);
    });
    self = &server;
    IntakeHarness h;
    // Responses with an unknown CSeq, server requests and interleaved data are passed over.
    h.setSlots({server.url("/wrongcseq"), server.url("/other")});
    h.open();
    // The lengths are given because kSps has a zero byte in third place and would be cut to two
    // bytes without them.
    std::vector<std::string> want = {std::string(kSps, 7), std::string(kPps, 4)};
    want.insert(want.end(), stream.units.begin(), stream.units.end());
    h.runFor(3000, [&] { return h.units(0).size() >= want.size(); });
    // The wait above ends as soon as enough units are there. Running on gives surplus units time
    // to appear before the exact comparison.
    h.runFor(200);
    EXPECT_EQ(h.units(0), want);
    EXPECT_EQ(h.units(1), std::vector<std::string>(stream.units.begin(), stream.units.end()))
        << "a source other than the first gets no parameter sets";
    EXPECT_EQ(rtspClientCount, 2) << "nothing of it closes a client";
}

// Fewer than two parameter sets: what the attribute holds is written, and the
// stream follows as usual.
struct ParameterSetCase {
    const char* name;
    const char* path;
    std::vector<std::string> leading;  // ring 0's units before the stream
};

void PrintTo(const ParameterSetCase& c, std::ostream* os) { *os << c.name; }

class IntakeParameterSets : public ::testing::TestWithParam<ParameterSetCase> {};

TEST_P(IntakeParameterSets, WritesOnlyTheRecordsThatExist) {
    ScriptedRtspServer* self = nullptr;
    ScriptedRtspServer server(misbehave, [&](const ScriptedRequest&, unsigned port) {
        self->sendTo(port, rtp(1, bytes("\x65" "A")));
        self->sendTo(port, rtp(2, bytes("\x41" "B")));
    });
    self = &server;
    IntakeHarness h;
    h.setSlots({server.url(GetParam().path), server.url("/other")});
    testing::internal::CaptureStdout();
    h.open();
    std::vector<std::string> want = GetParam().leading;
    want.push_back("\x65" "A");
    want.push_back("\x41" "B");
    h.runFor(3000, [&] { return h.units(0).size() >= want.size(); });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.units(0), want);
    EXPECT_EQ(firststream[0], 0);
    size_t written = 0;
    // Each unit takes its own size plus 4 bytes in the ring: 11 + 8 = 19 for both records, 8 for
    // one and 0 for none.
    for (const std::string& u : GetParam().leading) written += u.size() + 4;
    char line[64];
    std::snprintf(line, sizeof line, "write writerindex[0]=%8zu\n", written);
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntakeParameterSets,
    ::testing::Values(ParameterSetCase{"BothRecords", "/good", {std::string(kSps, 7), std::string(kPps, 4)}},
                      ParameterSetCase{"OneRecord", "/onesprop", {std::string(kPps, 4)}},
                      ParameterSetCase{"MissingAttribute", "/nosprop", {}}),
    [](const ::testing::TestParamInfo<ParameterSetCase>& info) { return info.param.name; });

TEST(IntakeScriptedServer, LongStatedRangeDoesNotEndTheSessionEarly) {
    ScriptedRtspServer server(misbehave);
    IntakeHarness h;
    h.setSlots({server.url("/longrange"), server.url("/other")});
    testing::internal::CaptureStderr();
    h.open();
    // Long enough for a timer wrapped to about 33 ms to fire and close the client.
    h.runFor(1000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Started playing session (for up to 4295.000000 seconds)..."), std::string::npos) << err;
    EXPECT_EQ(rtspClientCount, 2) << "4,295,000,000 us held in 32 bits would be 32,704 us";
}

class IntakeBye : public ::testing::TestWithParam<std::string> {};

TEST_P(IntakeBye, ClosesOnlyThatSourceAndReportsTheReason) {
    ScriptedRtspServer* self = nullptr;
    ScriptedRtspServer server(goodReply, [&](const ScriptedRequest& play, unsigned port) {
        self->sendTo(port, rtp(1, bytes("\x65" "A")));
        // Both sources get a unit, but only this one gets the BYE, so a close of the other would
        // show in the count.
        if (play.uri.find("/ending") != std::string::npos) self->sendTo(port + 1, bye(GetParam()));
    });
    self = &server;
    IntakeHarness h;
    h.setSlots({server.url("/ending"), server.url("/going")});
    testing::internal::CaptureStderr();
    h.open();
    h.runFor(3000, [] { return rtspClientCount == 1; });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rtspClientCount, 1) << err;
    // An empty reason must leave out the whole bracketed part, not print empty quotes.
    const std::string reason = GetParam().empty() ? "" : " (reason:\"" + GetParam() + "\")";
    EXPECT_NE(err.find("/ending\"]: Received RTCP \"BYE\"" + reason + " on \"video/H264\" subsession\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("/ending\"]: Closing the stream."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutReason, IntakeBye, ::testing::Values(std::string("done"), std::string()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // The parameter cannot serve as the name itself, as it is empty in
                             // one case.
                             return info.param.empty() ? std::string("NoReason") : std::string("Reason");
                         });

}  // namespace
