// The test view of VENC.
#include "mpi_test_venc.h"
#include "venc/settings.h"
#include "venc/unit.h"

namespace mpi_test {

// Copies one channel snapshot into the test's record, in its field order, or gives the defaults
// for an invalid number. The encoder settings come from constants, so they need no channel.
VencChannelInfo venc_channel(int chn) {
    if (!mpi::venc::Venc::Channels::valid(chn)) return {};
    const auto s = mpi::venc::unit().channels[chn].snapshot();
    return {s.exists,           s.receiving,       s.attr,         s.pictures_received, s.pictures_dropped,
            s.pictures_encoded, s.streams_waiting, s.streams_held, s.rc_info_seen,      s.last_rc_info};
}

VencEncoderSettings venc_encoder_settings() { return {mpi::venc::kPreset, mpi::venc::kTune, mpi::venc::kThreads}; }

}  // namespace mpi_test
