// The test view of RGN: the live regions, and their blending as the
// compositor does it.
#include "locked_read.h"
#include "mpi_test_rgn.h"
#include "rgn/overlays.h"
#include "rgn/unit.h"

namespace mpi_test {

std::vector<RgnRegion> rgn_regions() {
    return locked_read(mpi::rgn::unit(), [](const mpi::rgn::Rgn& u) {
        std::vector<RgnRegion> out;
        for (const auto& [handle, r] : u.regions) {
            RgnRegion info{handle, r.attr, r.pixels, r.bitmaps_set, {}};
            for (const auto& a : r.attachments) info.attachments.push_back({a.chn, a.attr});
            out.push_back(std::move(info));
        }
        return out;
    });
}

std::optional<RgnRegion> rgn_region(RGN_HANDLE handle) {
    for (RgnRegion& r : rgn_regions())
        if (r.handle == handle) return std::move(r);
    return std::nullopt;
}

void paint_overlays(ImageView& canvas, const std::vector<WindowPlacement>& windows) {
    mpi::rgn::paint_overlays(canvas, windows);
}

}  // namespace mpi_test
