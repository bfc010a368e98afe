// The test view of VDEC.
#include "mpi_test_vdec.h"
#include "vdec/unit.h"

namespace mpi_test {

// Copies one channel snapshot into the test's record; the number is checked before it indexes, and
// an invalid one gives the defaults.
VdecChannelInfo vdec_channel(int chn) {
    if (!mpi::vdec::Vdec::Channels::valid(chn)) return {};
    const auto s = mpi::vdec::unit().channels[chn].snapshot();
    return {s.exists, s.receiving, s.frame_buffers, s.tmv_buffers, s.frame_pool, s.tmv_pool, s.frames_taken,
            s.last_picture};
}

}  // namespace mpi_test
