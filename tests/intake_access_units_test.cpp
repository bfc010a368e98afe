// What the intake tells the ring's reader about access units (where the RTP
// marker bit or a new time stamp ends one), and the streams it leaves out
// because the decoders cannot show them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base64.hh"
#include "support/h264_rtp_packets.h"
#include "support/intake_harness.h"
#include "support/scripted_session.h"
#include "support/stdout_capture.h"
#include "vdec_test_support.h"

namespace {

using vdec_test::encoder_sps;

// A description of one video medium of `codec` with the given fmtp.
std::string description(const std::string& codec, const std::string& fmtp) {
    return "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=scripted\r\nt=0 0\r\na=control:*\r\nm=video 0 RTP/AVP 96\r\n"
           "a=rtpmap:96 " + codec + "/90000\r\na=fmtp:96 " + fmtp + "\r\na=control:track1\r\n";
}

// A server that describes its stream as given and sends `packets` on PLAY.
struct Camera {
    Camera(const std::string& sdp, std::vector<Bytes> packets)
        : server(
              [sdp](const ScriptedRequest& r) -> ScriptedReply {
                  if (r.method != "DESCRIBE") return goodReply(r);
                  return {ScriptedRtspServer::reply(r.cseq, "200 OK", "Content-Type: application/sdp\r\n", sdp)};
              },
              [this, packets = std::move(packets)](const ScriptedRequest&, unsigned port) {
                  for (const Bytes& p : packets) server.sendTo(port, p);
                  sent = true;
              }) {}
    ScriptedRtspServer server;
    std::atomic<bool> sent{false};
};

// Runs the intake on one camera until it has sent everything and `done`
// holds; then a little longer, for anything more it would write.
void receive(IntakeHarness& h, Camera& camera, const std::function<bool()>& done) {
    h.setSlots({camera.server.url("/cam")});
    h.open();
    EXPECT_TRUE(h.runUntil(10000, [&] { return camera.sent && done(); }));
    h.runFor(50);
}

// A first slice (first_mb_in_slice 0), two later slices of the same picture
// and an SEI.
const Bytes kSlice = {0x41, 0x9A, 0x11, 0x22, 0x33}, kSecondSlice = {0x41, 0x24, 0x44, 0x55},
            kThirdSlice = {0x41, 0x28, 0x66}, kSei = {0x06, 0x05, 0x01, 0x80};

// The ring bytes of these units, each with its start code.
uint32_t ring_bytes(const std::vector<Bytes>& units) {
    uint32_t n = 0;
    for (const Bytes& u : units) n += 4 + uint32_t(u.size());
    return n;
}

struct MarkCase {
    std::string what;
    std::vector<Bytes> packets;
    size_t units;                 // in the ring at the end
    std::vector<uint32_t> marks;  // the ends a reader saw marked, in order
    // A reader looked while the first picture was half written, so a mark
    // within it would have been seen.
    bool looksInside = false;
};

TEST(IntakeAccessUnits, MarksWhereTheMarkerBitOrANewTimeStampEndsAnAccessUnit) {
    const uint32_t slice = ring_bytes({kSlice});
    uint16_t seq = 1;
    const Bytes big(3000, 0x55);
    Bytes fragmented = {0x65, 0x88};
    fragmented.insert(fragmented.end(), big.begin(), big.end());
    const Bytes sps = encoder_sps("1920x1080"), pps = {0x68, 0xCE, 0x3C, 0x80};
    ASSERT_FALSE(sps.empty());
    const std::vector<Bytes> picture = {kSlice, kSecondSlice, kThirdSlice};
    const uint32_t whole = ring_bytes(picture);
    const MarkCase cases[] = {
        {"a marked packet ends the unit at its last byte", {rtp(seq++, kSlice, 96, true, 3000)}, 1, {slice}},
        {"a fragmented unit ends with its last, marked packet", rtp_access_unit({fragmented}, seq, 3000), 1,
         {ring_bytes({fragmented})}},
        {"a marked aggregation packet of a picture's slices is marked once, after its last slice",
         {rtp(seq++, stap_a({kSei, kSlice, kSecondSlice, kThirdSlice}), 96, true, 3000)}, 4,
         {ring_bytes({kSei}) + whole}, true},
        {"aggregated parameter sets, then single slices: marked once, after the last slice",
         {rtp(seq++, stap_a({sps, pps}), 96, false, 3000), rtp(seq++, kSlice, 96, false, 3000),
          rtp(seq++, kSecondSlice, 96, false, 3000), rtp(seq++, kThirdSlice, 96, true, 3000)},
         5, {ring_bytes({sps, pps}) + whole}, true},
        {"two aggregated pictures back to back are marked apart",
         {rtp(seq++, stap_a(picture), 96, true, 3000), rtp(seq++, stap_a(picture), 96, true, 6000)}, 6,
         {whole, 2 * whole}, true},
        {"a new time stamp ends the unit before it",
         {rtp(seq++, kSlice, 96, false, 3000), rtp(seq++, kSlice, 96, false, 6000)}, 2, {slice}},
        {"without a marker or a new time stamp no end is known",
         {rtp(seq++, kSlice, 96, false, 3000), rtp(seq++, kSlice, 96, false, 3000)}, 2, {}},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera(description("H264", "packetization-mode=1"), c.packets);
        IntakeHarness h;
        receive(h, camera, [&] { return h.units(0).size() >= c.units && h.marksSeen(0) == c.marks; });
        EXPECT_EQ(h.units(0).size(), c.units);
        EXPECT_EQ(h.marksSeen(0), c.marks);
        if (!c.looksInside) continue;
        const auto& looks = h.looks(0);
        EXPECT_TRUE(std::any_of(looks.begin(), looks.end(),
                                [&](const IntakeHarness::Look& l) { return l.written > 0 && l.written < c.marks[0]; }))
            << "no look fell inside the first picture";
    }
}

// Cameras the decoders cannot show: one line each, and nothing in their ring.
TEST(IntakeAccessUnits, StreamsTheDecodersCannotShowAreNamedOnceAndLeftOut) {
    const Bytes uhd = encoder_sps("3840x2160"), hd = encoder_sps("1920x1080");
    ASSERT_FALSE(uhd.empty());
    ASSERT_FALSE(hd.empty());
    const std::string uhd_sprop = base64EncodeString(uhd.data(), uhd.size());
    struct Case {
        std::string what, sdp;
        std::vector<Bytes> packets;
        std::string line;
    };
    uint16_t seq = 1;
    std::vector<Bytes> slices;
    for (int i = 0; i < 5; ++i) slices.push_back(rtp(seq++, kSlice, 96, true, 3000u * i));
    const Case cases[] = {
        {"H.265", description("H265", ""), slices, "source 1: H.265 video is not supported\n"},
        {"too large a picture in the session description",
         description("H264", "packetization-mode=1;sprop-parameter-sets=" + uhd_sprop), slices,
         "source 1: 3840x2160 is larger than the decoder's 1920x1080\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera(c.sdp, c.packets);
        IntakeHarness h;
        StdoutTap out;
        receive(h, camera, [&] { return out.text().find(c.line) != std::string::npos; });
        EXPECT_EQ(vdec_test::count_of(out.text(), c.line), 1) << out.text();
        EXPECT_EQ(h.msg()->writerindex[0], 0u) << "the source stays silent";
    }
}

// A camera whose stream grows past what the decoders take, and shrinks again.
TEST(IntakeAccessUnits, AnInBandSequenceParameterSetDecidesFromThereOn) {
    const Bytes uhd = encoder_sps("3840x2160"), hd = encoder_sps("1920x1080");
    ASSERT_FALSE(uhd.empty());
    ASSERT_FALSE(hd.empty());
    uint16_t seq = 1;
    std::vector<Bytes> packets;
    for (const Bytes& nal : {hd, kSlice, uhd, kSlice, kSlice, uhd, kSlice, hd, kSlice})
        packets.push_back(rtp(seq++, nal, 96, false, 3000));
    Camera camera(description("H264", "packetization-mode=1"), packets);
    IntakeHarness h;
    StdoutTap out;
    receive(h, camera, [&] { return h.units(0).size() >= 4; });
    const std::string line = "source 1: 3840x2160 is larger than the decoder's 1920x1080\n";
    EXPECT_EQ(vdec_test::count_of(out.text(), line), 1) << out.text();
    const std::string s(kSlice.begin(), kSlice.end()), sps(hd.begin(), hd.end());
    EXPECT_EQ(h.units(0), (std::vector<std::string>{sps, s, sps, s}));
}

}  // namespace
