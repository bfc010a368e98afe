/*
 * Opens the event log, takes the local time of events and appends stamped lines.
 */
#include "event_log.h"

#include <stdarg.h>
#include <sys/time.h>

FILE* INIT_Log(const char* path) {
    FILE* log = fopen(path, "a+");
    if (log == NULL) perror("fialed open configure file!!!\n");
    return log;
}

struct tm eventTime(void) {
    struct timeval now;
    gettimeofday(&now, NULL);
    struct tm local;
    time_t seconds = now.tv_sec;
    // localtime_r fills the caller's struct, not a shared one, so threads cannot overwrite each
    // other's time.
    localtime_r(&seconds, &local);
    return local;
}

void logLine(FILE* log, const struct tm& when, const char* fmt, ...) {
    if (log == NULL) return;
    // struct tm counts years from 1900 and months from 0, so tm_mon 11 is printed as 12.
    fprintf(log, "%04d-%02d-%02d %02d:%02d:%02d  ", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday,
            when.tm_hour, when.tm_min, when.tm_sec);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(log, fmt, ap);
    va_end(ap);
    fflush(log);  // a line must survive the process being killed
}
