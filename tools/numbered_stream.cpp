/*
 * Paints a number into each I420 picture leaving an element, and logs when the picture with that
 * number reaches a payloader. Both pad probes work the number out from the buffer's running time
 * instead of counting buffers, so the two ends agree without passing anything along. All streams
 * share one log; pictures that arrive while it is not open are not logged.
 */
#include "numbered_stream.h"

#include <gst/video/video.h>
#include <time.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "picture_number.h"

namespace numbered_stream {
namespace {

// Held while the log is opened, written and closed, so a probe cannot write to a file that is
// being closed.
std::mutex g_log_lock;
FILE* g_log = nullptr;

struct PayloaderProbe {
    int stream;
    int fps;
};

// The buffer's running time, in which its number is counted: an encoder may
// shift time stamps (to keep decoding times positive) and its segment with them.
GstClockTime running_time(GstPad* pad, GstClockTime pts) {
    GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (event == nullptr) return pts;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    // `segment` points into the event, so the conversion has to come before the unref.
    const GstClockTime t = gst_segment_to_running_time(segment, GST_FORMAT_TIME, pts);
    gst_event_unref(event);
    return t;
}

GstPadProbeReturn paint_picture(GstPad* pad, GstPadProbeInfo* info, gpointer fps) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    const bool known = caps != nullptr && gst_video_info_from_caps(&video, caps);
    if (caps != nullptr) gst_caps_unref(caps);
    if (!known || GST_VIDEO_INFO_FORMAT(&video) != GST_VIDEO_FORMAT_I420) return GST_PAD_PROBE_OK;

    // This may give back a copy in place of the original buffer, so the probe info must be pointed
    // at the result before any return.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
    picture_number::Image image{};
    for (int p = 0; p < 3; ++p) {
        image.plane[p] = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
        image.stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
    }
    image.width = GST_VIDEO_FRAME_WIDTH(&frame);
    image.height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const GstClockTime t = running_time(pad, GST_BUFFER_PTS(buffer));
    picture_number::paint(image, uint32_t(number_of(t, GPOINTER_TO_INT(fps))));
    gst_video_frame_unmap(&frame);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn log_picture(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    timespec now;
    // Taken first, so that waiting for the lock or writing the line does not add to the logged
    // time.
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto* probe = static_cast<const PayloaderProbe*>(data);
    const GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
    const guint64 number = number_of(running_time(pad, GST_BUFFER_PTS(buffer)), probe->fps);
    std::lock_guard<std::mutex> l(g_log_lock);
    if (g_log == nullptr) return GST_PAD_PROBE_OK;
    std::fprintf(g_log, "%d %" PRIu64 " %" PRId64 " %zu\n", probe->stream, static_cast<uint64_t>(number),
                 int64_t(now.tv_sec) * 1000000000 + now.tv_nsec, gst_buffer_get_size(const_cast<GstBuffer*>(buffer)));
    std::fflush(g_log);
    return GST_PAD_PROBE_OK;
}

}  // namespace

guint64 number_of(GstClockTime running_time, int fps) {
    // Rounds to nearest because time stamps are cut to whole nanoseconds: at 30 fps picture 1 is
    // at 33,333,333 ns, which scales to 0.99999999 and would truncate to 0.
    return gst_util_uint64_scale_round(running_time, guint64(fps), GST_SECOND);
}

void paint_numbers(GstElement* element, int fps) {
    GstPad* pad = gst_element_get_static_pad(element, "src");
    // The frame rate travels inside the pointer itself, so there is nothing to free.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, paint_picture, GINT_TO_POINTER(fps), nullptr);
    gst_object_unref(pad);
}

bool open_payloader_log(const std::string& path) {
    std::lock_guard<std::mutex> l(g_log_lock);
    g_log = std::fopen(path.c_str(), "w");
    return g_log != nullptr;
}

void log_payloader_times(GstElement* payloader, int stream, int fps) {
    GstPad* pad = gst_element_get_static_pad(payloader, "sink");
    // The probe owns its PayloaderProbe; the callback deletes it when the probe goes away.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, log_picture, new PayloaderProbe{stream, fps},
                      [](gpointer data) { delete static_cast<PayloaderProbe*>(data); });
    gst_object_unref(pad);
}

void close_payloader_log() {
    std::lock_guard<std::mutex> l(g_log_lock);
    if (g_log != nullptr) std::fclose(g_log);
    // Probes may still fire after this; the null makes them skip the log.
    g_log = nullptr;
}

}  // namespace numbered_stream
