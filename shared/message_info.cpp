/*
 * Defines the process-wide lock and accesses the visibility flags atomically, so that reading one
 * does not need the lock.
 */
#include "message_info.h"

#include <atomic>

pthread_mutex_t mutex;  // initialised by main before any thread starts

int32_t sourceVisibility(const message_info* msg, int k) {
    return std::atomic_ref<const int32_t>(msg->not_show[k]).load(std::memory_order_relaxed);
}

void setSourceVisibility(message_info* msg, int k, int32_t flag) {
    std::atomic_ref<int32_t>(msg->not_show[k]).store(flag, std::memory_order_relaxed);
}
