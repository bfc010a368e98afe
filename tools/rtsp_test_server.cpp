// A small RTSP server for tests and demos: N H.264 streams on loopback, each
// a distinct solid colour (or a moving pattern), on GStreamer's RTSP server.
//
//   mosaro_rtsp_test_server [--streams N] [--port P] [--address A]
//       [--width W] [--height H] [--fps F] [--bitrate KBPS]
//       [--pattern solid|smpte|ball|numbered|numbered-static]
//       [--slices N] [--bframes N] [--timestamps-file PATH]
//       [--file PATH] [--content-base keep|none] [--range SECONDS] [--bye-after SECONDS]
//       [--stop-after SECONDS] [--url-file PATH] [--parameter-sets key-picture|every-slice]
//       [--aggregate none|zero-latency|max-stap] [--even-phases]
//
// The numbered patterns show each picture's number as a bar code
// (picture_number.h), over SMPTE colour bars that scroll by two pixels a
// picture (numbered) or 75% colour bars that stand still (numbered-static),
// coded without access unit delimiters. With --timestamps-file the time each
// encoded picture reaches the RTP payloader is logged there, one line a
// picture: the stream (from 1), the picture's number, CLOCK_MONOTONIC in
// nanoseconds, the encoded picture's size in bytes. --slices makes the encoder
// code every picture in N slices, --bframes puts up to N B pictures between
// the others.
//
// Each encoded picture of a live stream is sent as soon as it is encoded, as a
// camera sends it.
//
// With --file every stream serves the same H.264 byte-stream file in a loop,
// without encoding: the file is parsed into pictures and timed at --fps, and
// its start follows its end as if the stream went on, so a file that starts
// with an IDR picture and its parameter sets loops seamlessly. A file
// stream's pictures go out at the phase of its client's PLAY; with
// --even-phases, stream i sends at (i-1)/N of a frame period on one clock
// for all streams, whenever its client came, as N independent cameras would
// (so that every client of a benchmark gets the same phases).
//
// The parameter sets go once before every key picture; with
// --parameter-sets every-slice the payloader repeats them before every slice
// of a key picture, as GStreamer-based cameras send them by default.
//
// --aggregate is the payloader's aggregation of small NAL units into STAP-A
// packets: none (the default), zero-latency (up to the first slice), or
// max-stap (as many units of one picture as fit a packet, the way FFmpeg's
// RTP muxer also sends small slices).
//
// Streams are served at rtsp://A:P/s1 ... /sN. Port 0 (the default) takes a
// free port. The URLs are printed one per line on standard output, then
// "ready"; with --url-file they are also written to that file, complete
// before "ready" is printed.
#include <glib-unix.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numbered_stream.h"
#include "test_stream_colours.h"

namespace {

struct Options {
    int streams = 9;
    int port = 0;
    std::string address = "127.0.0.1";
    int width = 320, height = 240, fps = 30, bitrateKbps = 256;
    std::string pattern = "solid";
    int slices = 0;  // the encoder's choice
    int bframes = 0;
    std::string timestampsFile;
    std::string file;
    std::string contentBase = "keep";
    int rangeSeconds = 0;
    int byeAfterSeconds = 0;
    int stopAfterSeconds = 0;
    std::string urlFile;
    std::string parameterSets = "key-picture";
    std::string aggregate = "none";
    bool evenPhases = false;
};

Options gOptions;

bool numbered(const Options& o) { return o.pattern == "numbered" || o.pattern == "numbered-static"; }

[[noreturn]] void usage(const char* prog) {
    std::fprintf(stderr,
                 "usage: %s [--streams N] [--port P] [--address A] [--width W] [--height H] [--fps F]\n"
                 "          [--bitrate KBPS] [--pattern solid|smpte|ball|numbered|numbered-static]\n"
                 "          [--slices N] [--bframes N] [--timestamps-file PATH]\n"
                 "          [--file PATH] [--content-base keep|none]\n"
                 "          [--range SECONDS] [--bye-after SECONDS] [--stop-after SECONDS] [--url-file PATH]\n"
                 "          [--parameter-sets key-picture|every-slice] [--aggregate none|zero-latency|max-stap]\n"
                 "          [--even-phases]\n",
                 prog);
    std::exit(2);
}

int number_arg(const char* prog, const char* text, int min, int max) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v < min || v > max) usage(prog);
    return static_cast<int>(v);
}

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--even-phases") {
            o.evenPhases = true;
            continue;
        }
        if (i + 1 >= argc) usage(argv[0]);
        const char* v = argv[++i];
        if (opt == "--streams") o.streams = number_arg(argv[0], v, 1, 64);
        else if (opt == "--port") o.port = number_arg(argv[0], v, 0, 65535);
        else if (opt == "--address") o.address = v;
        else if (opt == "--width") o.width = number_arg(argv[0], v, 16, 3840);
        else if (opt == "--height") o.height = number_arg(argv[0], v, 16, 2160);
        else if (opt == "--fps") o.fps = number_arg(argv[0], v, 1, 120);
        else if (opt == "--bitrate") o.bitrateKbps = number_arg(argv[0], v, 16, 100000);
        else if (opt == "--pattern") o.pattern = v;
        else if (opt == "--slices") o.slices = number_arg(argv[0], v, 1, 32);
        else if (opt == "--bframes") o.bframes = number_arg(argv[0], v, 0, 16);
        else if (opt == "--timestamps-file") o.timestampsFile = v;
        else if (opt == "--file") o.file = v;
        else if (opt == "--content-base") o.contentBase = v;
        else if (opt == "--range") o.rangeSeconds = number_arg(argv[0], v, 1, 1000000);
        else if (opt == "--bye-after") o.byeAfterSeconds = number_arg(argv[0], v, 1, 1000000);
        else if (opt == "--stop-after") o.stopAfterSeconds = number_arg(argv[0], v, 1, 1000000);
        else if (opt == "--url-file") o.urlFile = v;
        else if (opt == "--parameter-sets") o.parameterSets = v;
        else if (opt == "--aggregate") o.aggregate = v;
        else usage(argv[0]);
    }
    if (o.pattern != "solid" && o.pattern != "smpte" && o.pattern != "ball" && !numbered(o)) usage(argv[0]);
    if (o.contentBase != "keep" && o.contentBase != "none") usage(argv[0]);
    if (o.parameterSets != "key-picture" && o.parameterSets != "every-slice") usage(argv[0]);
    if (o.aggregate != "none" && o.aggregate != "zero-latency" && o.aggregate != "max-stap") usage(argv[0]);
    return o;
}

// The parameter sets go before every key picture's first slice (the parser
// puts them there); the payloader's own insertion repeats them before every
// slice of a key picture.
std::string payloader() {
    const char* interval = gOptions.parameterSets == "every-slice" ? "-1" : "0";
    return std::string(" ! valve name=gate ! rtph264pay name=pay0 pt=96 config-interval=") + interval +
           " aggregate-mode=" + gOptions.aggregate + " )";
}

// The file's pictures, timed by the parser at the stated rate; the file
// element's location is set when the media is made (no path in the line).
std::string file_launch_line() {
    std::string line = "( multifilesrc name=file loop=true caps=video/x-h264,stream-format=byte-stream,framerate=" +
                       std::to_string(gOptions.fps) + "/1 ! h264parse name=parse config-interval=-1 ! video/x-h264,alignment=au";
    if (gOptions.byeAfterSeconds > 0) line += " ! identity eos-after=" + std::to_string(gOptions.byeAfterSeconds * gOptions.fps);
    return line + payloader();
}

// The live source of a stream: raw pictures, named "raw" where numbers are painted.
std::string raw_source(int stream) {
    const TestStreamColour& c = testStreamColour(stream);
    char source[256];
    if (gOptions.pattern == "solid") {
        std::snprintf(source, sizeof source, "videotestsrc is-live=true pattern=solid-color foreground-color=0xff%02x%02x%02x",
                      c.r, c.g, c.b);
    } else if (numbered(gOptions)) {
        // The SMPTE pattern's noise patch changes every picture: the still scene goes without it.
        std::snprintf(source, sizeof source, "%s",
                      gOptions.pattern == "numbered" ? "videotestsrc is-live=true pattern=smpte horizontal-speed=2"
                                                     : "videotestsrc is-live=true pattern=smpte75");
    } else {
        std::snprintf(source, sizeof source, "videotestsrc is-live=true pattern=%s", gOptions.pattern.c_str());
    }
    std::string line = source;
    if (gOptions.byeAfterSeconds > 0) line += " num-buffers=" + std::to_string(gOptions.byeAfterSeconds * gOptions.fps);
    char caps[160];
    std::snprintf(caps, sizeof caps, " ! video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1 ! identity name=raw",
                  gOptions.width, gOptions.height, gOptions.fps);
    return line + caps;
}

std::string encoder() {
    std::string line = " ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=" + std::to_string(gOptions.fps);
    if (numbered(gOptions)) line += " aud=false";  // as most cameras send it
    line += " bitrate=" + std::to_string(gOptions.bitrateKbps);
    if (gOptions.slices > 0) line += " sliced-threads=true threads=" + std::to_string(gOptions.slices);
    // B pictures need the main profile: the server's payloader alone would
    // settle for the constrained baseline profile.
    if (gOptions.bframes > 0) line += " bframes=" + std::to_string(gOptions.bframes) + " b-adapt=false ! video/x-h264,profile=main";
    return line;
}

std::string launch_line(int stream) {
    if (!gOptions.file.empty()) return file_launch_line();
    return "( " + raw_source(stream) + encoder() + " ! h264parse config-interval=-1" + payloader();
}

// --- a media that states a fixed npt range in its session description ---

struct RangedMedia {
    GstRTSPMedia parent;
};
struct RangedMediaClass {
    GstRTSPMediaClass parent_class;
};
G_DEFINE_TYPE(RangedMedia, ranged_media, GST_TYPE_RTSP_MEDIA)

gboolean ranged_media_setup_sdp(GstRTSPMedia* media, GstSDPMessage* sdp, GstSDPInfo* info) {
    if (!GST_RTSP_MEDIA_CLASS(ranged_media_parent_class)->setup_sdp(media, sdp, info)) return FALSE;
    for (guint i = gst_sdp_message_attributes_len(sdp); i > 0; --i) {
        const GstSDPAttribute* a = gst_sdp_message_get_attribute(sdp, i - 1);
        if (a->key != nullptr && std::strcmp(a->key, "range") == 0) gst_sdp_message_remove_attribute(sdp, i - 1);
    }
    const std::string range = "npt=0-" + std::to_string(gOptions.rangeSeconds);
    gst_sdp_message_add_attribute(sdp, "range", range.c_str());
    return TRUE;
}

void ranged_media_class_init(RangedMediaClass* klass) {
    GST_RTSP_MEDIA_CLASS(klass)->setup_sdp = ranged_media_setup_sdp;
}

void ranged_media_init(RangedMedia*) {}

// --- stopping a stream without BYE ---

gboolean close_valve(gpointer valve) {
    g_object_set(G_OBJECT(valve), "drop", TRUE, nullptr);
    gst_object_unref(GST_OBJECT(valve));
    return G_SOURCE_REMOVE;
}

// --- serving a file: its location, and one time step a picture ---

// The file element takes a printf-style pattern: a '%' in the path is doubled.
void set_file_location(GstElement* bin) {
    GstElement* file = gst_bin_get_by_name(GST_BIN(bin), "file");
    if (file == nullptr) return;
    std::string pattern;
    for (const char ch : gOptions.file) pattern += ch == '%' ? std::string("%%") : std::string(1, ch);
    g_object_set(G_OBJECT(file), "location", pattern.c_str(), nullptr);
    gst_object_unref(file);
}

// The parser's pictures carry no times of their own: the n-th gets n frame
// periods, over every lap of the loop (decoding order is display order).
GstPadProbeReturn time_picture(GstPad*, GstPadProbeInfo* info, gpointer counter) {
    guint64& n = *static_cast<guint64*>(counter);
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(n, GST_SECOND, static_cast<guint64>(gOptions.fps));
    GST_BUFFER_DTS(buffer) = GST_BUFFER_PTS(buffer);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, static_cast<guint64>(gOptions.fps));
    ++n;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

void time_file_pictures(GstElement* bin) {
    GstElement* parse = gst_bin_get_by_name(GST_BIN(bin), "parse");
    if (parse == nullptr) return;
    GstPad* pad = gst_element_get_static_pad(parse, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, time_picture, new guint64(0),
                      [](gpointer counter) { delete static_cast<guint64*>(counter); });
    gst_object_unref(pad);
    gst_object_unref(parse);
}

// Numbers painted into the raw pictures, and the payloader's times logged.
void number_pictures(GstElement* bin, int stream) {
    GstElement* raw = numbered(gOptions) ? gst_bin_get_by_name(GST_BIN(bin), "raw") : nullptr;
    if (raw != nullptr) {
        numbered_stream::paint_numbers(raw, gOptions.fps);
        gst_object_unref(raw);
    }
    GstElement* pay = gOptions.timestampsFile.empty() ? nullptr : gst_bin_get_by_name(GST_BIN(bin), "pay0");
    if (pay != nullptr) {
        numbered_stream::log_payloader_times(pay, stream, gOptions.fps);
        gst_object_unref(pay);
    }
}

// --- sending each picture as soon as it is encoded ---

// The server's RTP sinks wait by default until a picture's time on the clock
// (its capture time plus the pipeline's latency): every encoded picture would
// be held for most of a frame period. A camera sends a picture as soon as it
// is encoded, so the sinks of live streams do not wait. A file has no capture
// clock: that wait is what times its pictures.
void send_without_waiting(GstBin*, GstBin*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory != nullptr && std::strcmp(GST_OBJECT_NAME(factory), "multiudpsink") == 0)
        g_object_set(G_OBJECT(element), "sync", FALSE, nullptr);
}

void send_pictures_as_encoded(GstElement* bin) {
    if (!gOptions.file.empty()) return;
    GstObject* pipeline = gst_element_get_parent(bin);  // the media's pipeline, which the sinks join later
    if (pipeline == nullptr) return;
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(send_without_waiting), nullptr);
    gst_object_unref(pipeline);
}

// --- a file stream's phase, whenever its client came ---

// A sink renders a picture at its base time plus the picture's time plus its
// offset: once the sink plays, the offset moves that sum onto the stream's
// phase. Pictures are timed from 0 in whole periods, so one offset holds for
// the rest of the stream.
GstPadProbeReturn keep_phase(GstPad* pad, GstPadProbeInfo*, gpointer stream) {
    GstElement* sink = gst_pad_get_parent_element(pad);
    if (sink == nullptr) return GST_PAD_PROBE_OK;
    GstPadProbeReturn keep = GST_PAD_PROBE_OK;
    if (GST_STATE(sink) == GST_STATE_PLAYING) {
        const gint64 period = static_cast<gint64>(GST_SECOND) / gOptions.fps;
        const gint64 phase = period * (GPOINTER_TO_INT(stream) - 1) / gOptions.streams;
        const gint64 base = static_cast<gint64>(gst_element_get_base_time(sink) % static_cast<guint64>(period));
        g_object_set(G_OBJECT(sink), "ts-offset", ((phase - base) % period + period) % period, nullptr);
        keep = GST_PAD_PROBE_REMOVE;
    }
    gst_object_unref(sink);
    return keep;
}

void phase_sink(GstBin*, GstBin*, GstElement* element, gpointer stream) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory == nullptr || std::strcmp(GST_OBJECT_NAME(factory), "multiudpsink") != 0) return;
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    if (pad == nullptr) return;
    gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      keep_phase, stream, nullptr);
    gst_object_unref(pad);
}

void send_at_even_phase(GstElement* bin, int stream) {
    if (gOptions.file.empty() || !gOptions.evenPhases) return;
    GstObject* pipeline = gst_element_get_parent(bin);
    if (pipeline == nullptr) return;
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(phase_sink), GINT_TO_POINTER(stream));
    gst_object_unref(pipeline);
}

void on_media_configure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer stream) {
    GstElement* bin = gst_rtsp_media_get_element(media);
    send_pictures_as_encoded(bin);
    set_file_location(bin);
    time_file_pictures(bin);
    send_at_even_phase(bin, GPOINTER_TO_INT(stream));
    number_pictures(bin, GPOINTER_TO_INT(stream));
    GstElement* valve = gOptions.stopAfterSeconds > 0 ? gst_bin_get_by_name(GST_BIN(bin), "gate") : nullptr;
    gst_object_unref(bin);
    if (valve != nullptr) g_timeout_add_seconds(static_cast<guint>(gOptions.stopAfterSeconds), close_valve, valve);
}

// --- answering DESCRIBE without a Content-Base ---

void on_send_message(GstRTSPClient*, gpointer, GstRTSPMessage* message, gpointer) {
    gst_rtsp_message_remove_header(message, GST_RTSP_HDR_CONTENT_BASE, -1);
}

void on_client_connected(GstRTSPServer*, GstRTSPClient* client, gpointer) {
    if (gOptions.contentBase == "none") g_signal_connect(client, "send-message", G_CALLBACK(on_send_message), nullptr);
}

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// The URL file is complete before "ready" is printed, so a reader that waits
// for "ready" finds it.
void publish_urls(const std::vector<std::string>& urls) {
    if (!gOptions.urlFile.empty()) {
        const std::string tmp = gOptions.urlFile + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (f == nullptr) {
            std::perror("url file");
            std::exit(1);
        }
        for (const std::string& u : urls) std::fprintf(f, "%s\n", u.c_str());
        std::fclose(f);
        std::rename(tmp.c_str(), gOptions.urlFile.c_str());
    }
    for (const std::string& u : urls) std::printf("%s\n", u.c_str());
    std::printf("ready\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    gOptions = parse_options(argc, argv);
    if (!gOptions.file.empty() && !g_file_test(gOptions.file.c_str(), G_FILE_TEST_IS_REGULAR)) {
        std::fprintf(stderr, "rtsp test server: cannot read %s\n", gOptions.file.c_str());
        return 1;
    }

    if (!gOptions.timestampsFile.empty() && !numbered_stream::open_payloader_log(gOptions.timestampsFile)) {
        std::fprintf(stderr, "rtsp test server: cannot write %s\n", gOptions.timestampsFile.c_str());
        return 1;
    }

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, gOptions.address.c_str());
    gst_rtsp_server_set_service(server, std::to_string(gOptions.port).c_str());
    // Room for every client of every stream connecting at once: with the
    // default of 5 waiting connections, the kernel drops the others' first
    // connection request and their clients start a second late.
    gst_rtsp_server_set_backlog(server, 64);
    g_signal_connect(server, "client-connected", G_CALLBACK(on_client_connected), nullptr);

    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    for (int i = 1; i <= gOptions.streams; ++i) {
        GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory, launch_line(i).c_str());
        gst_rtsp_media_factory_set_shared(factory, FALSE);
        if (gOptions.rangeSeconds > 0) gst_rtsp_media_factory_set_media_gtype(factory, ranged_media_get_type());
        g_signal_connect(factory, "media-configure", G_CALLBACK(on_media_configure), GINT_TO_POINTER(i));
        gst_rtsp_mount_points_add_factory(mounts, ("/s" + std::to_string(i)).c_str(), factory);
    }
    g_object_unref(mounts);

    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        std::fprintf(stderr, "rtsp test server: cannot listen on %s:%d\n", gOptions.address.c_str(), gOptions.port);
        return 1;
    }
    const int port = gst_rtsp_server_get_bound_port(server);
    std::vector<std::string> urls;
    for (int i = 1; i <= gOptions.streams; ++i) {
        urls.push_back("rtsp://" + gOptions.address + ":" + std::to_string(port) + "/s" + std::to_string(i));
    }
    publish_urls(urls);

    g_unix_signal_add(SIGINT, quit_loop, loop);
    g_unix_signal_add(SIGTERM, quit_loop, loop);
    g_main_loop_run(loop);
    numbered_stream::close_payloader_log();
    g_object_unref(server);
    g_main_loop_unref(loop);
    return 0;
}
