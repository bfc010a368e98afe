// The source URLs of the configuration file, slot k = RTSP source k+1 (ring k).
#pragma once

constexpr int RTSP_SOURCE_SLOTS = 9;
constexpr int RTSP_URL_SLOT_SIZE = 64;
constexpr char SOURCE_CONFIGURE_FILE[] = "vedio_source_configure.ini";

// The source URLs; empty slots hold "".
extern char rtsp_address[RTSP_SOURCE_SLOTS][RTSP_URL_SLOT_SIZE];

// Fills rtsp_address from a configuration file: each line holding "rtsp://"
// takes the next slot, without its line end. A URL too long for its slot
// (more than 62 characters) is reported and leaves its slot empty. Returns
// the URLs stored.
int readSourceConfigure(const char* path);
