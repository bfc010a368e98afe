// Feeds hostile H.264 to a decoder channel's codec, cut in two where the
// input's first byte says (as a ring's cut may split it), as stream or as
// whole access units by the input's second byte, then drains it.
#include <cstdint>
#include <utility>
#include <vector>

#include "vdec/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t cut = 2 + data[0] * (size - 2) / 256;
    const bool whole_units = data[1] & 1;
    mpi::vdec::Codec codec(PT_H264, false, 1 << 16);
    if (!codec.ok()) return 0;
    const mpi::vdec::FrameSink ignore = [](const AVFrame*) {};
    for (const auto& [from, to] : {std::pair<size_t, size_t>{2, cut}, {cut, size}}) {
        if (to <= from) continue;
        std::vector<uint8_t> piece(data + from, data + to);
        piece.resize(piece.size() + mpi::vdec::kInputPadding, 0);
        codec.feed(piece.data(), to - from, 0, whole_units, ignore);
    }
    codec.drain(ignore);
    return 0;
}
