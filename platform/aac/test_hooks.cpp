/*
 * Keeps one optional frame-info value for the AAC decoder to report, which tests set or clear. A
 * single mutex guards it, and readers get a copy made under that lock.
 */
#include "aac/test_hooks.h"

#include <mutex>

#include "mpi_test_aac.h"

namespace mpi::aac {
namespace {

std::mutex g_lock;
std::optional<AACFrameInfo> g_reported;

}  // namespace

std::optional<AACFrameInfo> reported_frame_info() {
    std::lock_guard lock(g_lock);
    return g_reported;
}

}  // namespace mpi::aac

namespace mpi_test {

void aac_report_frame_info(const AACFrameInfo& info) {
    std::lock_guard lock(mpi::aac::g_lock);
    mpi::aac::g_reported = info;
}

void aac_clear_frame_info() {
    std::lock_guard lock(mpi::aac::g_lock);
    mpi::aac::g_reported.reset();
}

}  // namespace mpi_test
