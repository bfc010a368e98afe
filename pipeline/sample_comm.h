// Shared definitions of the media pipeline layer.
#pragma once

#include <stdio.h>

#include "hi_sys.h"
#include "hi_types.h"
#include "hi_vb.h"
#include "hi_video.h"

// "[function]-line: " before a message; SAMPLE_PRT_IN names the function
// itself (for messages printed from a lambda).
#define SAMPLE_PRT_IN(function, fmt, ...)                     \
    do {                                                      \
        printf("[%s]-%d: ", (function), __LINE__);            \
        printf(fmt, ##__VA_ARGS__);                           \
    } while (0)
#define SAMPLE_PRT(fmt, ...) SAMPLE_PRT_IN(__FUNCTION__, fmt, ##__VA_ARGS__)

// The red line of a failing platform call: the call's label, this function,
// the source line and the code.
#define SAMPLE_PRT_CALL_FAILED(label, code)                                                   \
    printf("\33[0;31m%s failed at %s: LINE: %d with %#x!\33[0;39m\n", (label), __FUNCTION__, \
           __LINE__, (unsigned)(code))

// Checks a call's result: prints the red line and returns the code on failure.
#define SAMPLE_CHECK_RET(expr, label)                 \
    do {                                              \
        HI_S32 check_ret_ = (expr);                   \
        if (check_ret_ != HI_SUCCESS) {               \
            SAMPLE_PRT_CALL_FAILED(label, check_ret_); \
            return check_ret_;                        \
        }                                             \
    } while (0)

// Checks a step of a start or stop sequence: prints the prefix and
// "failed with <code>!" and returns -1 on failure.
#define SAMPLE_CHECK_STEP(expr)                                 \
    do {                                                        \
        HI_S32 step_ret_ = (expr);                              \
        if (step_ret_ != HI_SUCCESS) {                          \
            SAMPLE_PRT("failed with %#x!\n", (unsigned)step_ret_); \
            return HI_FAILURE;                                  \
        }                                                       \
    } while (0)

#define ALIGN_UP(x, a) ((((x) + ((a)-1)) / (a)) * (a))
