/*
 * Lowers libav's process-wide log level to fatal on the first call; later calls from other threads
 * or coders change nothing.
 */
#include "core/libav_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace mpi::core {

void quiet_libav() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

}  // namespace mpi::core
