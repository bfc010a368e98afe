// Message lines of the audio module and the AAC codec adapter:
// "[Func]:<function> [Line]:<line> [Info]:<text>".
#pragma once

#include <stdio.h>

// The line with a formatted text, for the function `func`.
#define AUDIO_PRT_INFO_IN(func, fmt, ...) \
    printf("[Func]:%s [Line]:%d [Info]:" fmt "\n", (func), __LINE__, ##__VA_ARGS__)
#define AUDIO_PRT_INFOF(fmt, ...) AUDIO_PRT_INFO_IN(__FUNCTION__, fmt, ##__VA_ARGS__)
#define AUDIO_PRT_INFO(info) AUDIO_PRT_INFOF("%s", (info))
