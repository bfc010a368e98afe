// Helpers the input functions share: the working entries of a configuration,
// pipe numbers, and messages printed for another function.
#pragma once

#include "sample_comm_vi.h"

// Prints "[func]-line: " and the message.
void vi_print_at(const char* func, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// A configuration the input functions can walk: not null, 0-8 working entries,
// each naming one of the eight entries. Otherwise prints why and is false.
bool vi_config_usable(const SAMPLE_VI_CONFIG_S* config, const char* func, int line);

#define VI_CHECK_CONFIG(config)                                 \
    do {                                                        \
        if (!vi_config_usable((config), __FUNCTION__, __LINE__)) \
            return HI_FAILURE;                                  \
    } while (0)

// Working entry i of a usable configuration.
inline SAMPLE_VI_INFO_S& vi_working_entry(SAMPLE_VI_CONFIG_S* config, HI_S32 i) {
    return config->astViInfo[config->as32WorkingViId[i]];
}

inline bool vi_is_pipe(VI_PIPE pipe) { return pipe >= 0 && pipe < VI_MAX_PIPE_NUM; }

// The pipes of an entry that carry a channel (and an ISP): every pipe of a
// linear input, only the first of a WDR input.
inline bool vi_pipe_carries_chn(const SAMPLE_VI_INFO_S& entry, int element) {
    return entry.stDevInfo.enWDRMode == WDR_MODE_NONE || element == 0;
}

// Master pipe modes whose channels are enabled and disabled.
inline bool vi_mode_enables_chn(VI_VPSS_MODE_E mode) {
    return mode == VI_OFFLINE_VPSS_OFFLINE || mode == VI_ONLINE_VPSS_OFFLINE || mode == VI_PARALLEL_VPSS_OFFLINE;
}

// Master pipe modes that run the receiver and device at double data rate.
inline bool vi_mode_double_rate(VI_VPSS_MODE_E mode) {
    return mode == VI_PARALLEL_VPSS_OFFLINE || mode == VI_PARALLEL_VPSS_PARALLEL;
}

// Creates every working input of a usable configuration with `create`; when
// one fails, destroys those created before it and returns its status.
HI_S32 vi_create_all(SAMPLE_VI_CONFIG_S* config, HI_S32 (*create)(SAMPLE_VI_INFO_S*));

// Device, binding, `pipes` and `chns` of one input, with the undo of a failed
// step: a failed binding or pipe start stops the device, failed channels stop
// the pipes and the device.
HI_S32 vi_create_single(SAMPLE_VI_INFO_S* entry, HI_S32 (*pipes)(SAMPLE_VI_INFO_S*), HI_S32 (*chns)(SAMPLE_VI_INFO_S*));

// Brings up one pipe of an entry with the kind's pipe attributes; prints its
// own failure.
using vi_pipe_step = HI_S32 (*)(const SAMPLE_VI_INFO_S& entry, VI_PIPE pipe, VI_PIPE_ATTR_S* attr);
// Runs `one` over the entry's pipes; on a failure stops and destroys the pipes
// of the earlier elements (with `undo_later`, of every other element).
HI_S32 vi_start_pipes(SAMPLE_VI_INFO_S* entry, vi_pipe_step one, bool undo_later);

// Sets the channel attributes of one pipe: the kind's table with the entry's
// output fields.
HI_S32 vi_set_chn_attr(const SAMPLE_VI_INFO_S& entry, VI_PIPE pipe);

// One step of a start or stop sequence and what is printed when it fails.
struct ViStep {
    HI_S32 (*run)(SAMPLE_VI_CONFIG_S*);
    const char* failure;
};
// Runs the steps in order; the first failure prints its message (for `func`)
// and ends the sequence with -1.
HI_S32 vi_run_steps(SAMPLE_VI_CONFIG_S* config, const ViStep* steps, size_t n, const char* func, int line);
