// What the intake tells the ring's reader about access units (where the RTP
// marker bit or a new time stamp ends one), and the streams it leaves out
// because the decoders cannot show them.
#include <gtest/gtest.h>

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

const Bytes kSlice = {0x41, 0x9A, 0x11, 0x22, 0x33}, kSei = {0x06, 0x05, 0x01, 0x80};

struct MarkCase {
    std::string what;
    std::vector<Bytes> packets;
    size_t units;      // in the ring at the end
    uint32_t unitend;  // the marked end, 0: none
};

TEST(IntakeAccessUnits, MarksWhereTheMarkerBitOrANewTimeStampEndsAnAccessUnit) {
    const uint32_t slice = 4 + uint32_t(kSlice.size());
    uint16_t seq = 1;
    const Bytes big(3000, 0x55);
    Bytes fragmented = {0x65, 0x88};
    fragmented.insert(fragmented.end(), big.begin(), big.end());
    Bytes stap = {0x18, 0, uint8_t(kSei.size())};
    stap.insert(stap.end(), kSei.begin(), kSei.end());
    stap.insert(stap.end(), {0, uint8_t(kSlice.size())});
    stap.insert(stap.end(), kSlice.begin(), kSlice.end());
    const MarkCase cases[] = {
        {"a marked packet ends the unit at its last byte", {rtp(seq++, kSlice, 96, true, 3000)}, 1, slice},
        {"a fragmented unit ends with its last, marked packet", rtp_access_unit({fragmented}, seq, 3000), 1,
         4 + uint32_t(fragmented.size())},
        {"every unit of a marked aggregation packet carries its mark", {rtp(seq++, stap, 96, true, 3000)}, 2,
         4 + uint32_t(kSei.size()) + slice},
        {"a new time stamp ends the unit before it",
         {rtp(seq++, kSlice, 96, false, 3000), rtp(seq++, kSlice, 96, false, 6000)}, 2, slice},
        {"without a marker or a new time stamp no end is known",
         {rtp(seq++, kSlice, 96, false, 3000), rtp(seq++, kSlice, 96, false, 3000)}, 2, 0},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera(description("H264", "packetization-mode=1"), c.packets);
        IntakeHarness h;
        receive(h, camera, [&] { return h.units(0).size() >= c.units && h.msg()->unitend[0] == c.unitend; });
        EXPECT_EQ(h.units(0).size(), c.units);
        EXPECT_EQ(h.msg()->unitend[0], c.unitend);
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
