// The numbered pictures of the RTSP test server: each raw picture gets its
// number painted in (picture_number.h), and the time each encoded picture
// reaches the RTP payloader is logged, so that a reader of the far end's
// output can tell how long a picture took from the payloader to the screen.
#pragma once

#include <gst/gst.h>

#include <string>

namespace numbered_stream {

// A picture's number: its running time in frame periods, rounded.
guint64 number_of(GstClockTime running_time, int fps);

// Paints each picture's number into the raw pictures leaving `element`'s
// source pad (planar 4:2:0).
void paint_numbers(GstElement* element, int fps);

// Opens the log of payloader times (one line a picture: the stream, its
// number, CLOCK_MONOTONIC in nanoseconds, its size in bytes); false when it
// cannot be written.
bool open_payloader_log(const std::string& path);

// Logs the time each picture reaches `payloader`'s sink pad for `stream`.
void log_payloader_times(GstElement* payloader, int stream, int fps);

void close_payloader_log();

}  // namespace numbered_stream
