// The test view of VPSS.
#include "locked_read.h"
#include "mpi_test_vpss.h"
#include "vpss/unit.h"

namespace mpi_test {

using mpi::vpss::Vpss;

// Copies selected fields of a VPSS group or channel into plain state structs, so tests hold values
// instead of references into the unit. Range checks are worked out first and passed along with the
// lambda, which indexes grp and chn without checking again.
VpssGroupState vpss_group(int g) {
    return locked_read_if<VpssGroupState>(g >= 0 && g < VPSS_MAX_GRP_NUM, mpi::vpss::unit(), [&](const Vpss& v) {
        const mpi::vpss::Group& grp = v.grp[g];
        return VpssGroupState{grp.created, grp.started, grp.attr, grp.received, grp.dropped};
    });
}

VpssChannelState vpss_channel(int g, int c) {
    const bool valid = g >= 0 && g < VPSS_MAX_GRP_NUM && c >= 0 && c < VPSS_MAX_CHN_NUM;
    return locked_read_if<VpssChannelState>(valid, mpi::vpss::unit(), [&](const Vpss& v) {
        const mpi::vpss::Channel& ch = v.grp[g].chn[c];
        return VpssChannelState{ch.configured, ch.enabled, ch.attr, ch.kept.size()};
    });
}

size_t vpss_frames_held() { return mpi::vpss::unit().handed_out.count(); }

}  // namespace mpi_test
