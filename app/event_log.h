// The event log: time-stamped lines for every layout switch and cursor move.
#pragma once

#include <stdio.h>
#include <time.h>

#define MOSARO_EVENT_LOG "/home/mosaro.log"

// Opens the log for appending (created when missing); null on failure.
FILE* INIT_Log(const char* path);

// The local time of an event.
struct tm eventTime(void);
// One log line: the time stamp, then the formatted text, written through to
// the file at once. A null log is skipped.
void logLine(FILE* log, const struct tm& when, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
