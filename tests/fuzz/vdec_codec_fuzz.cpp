// Feeds hostile H.264 to a decoder channel's codec, cut in two where the
// input's first byte says (as a ring's cut may split it), then drains it.
#include <cstdint>
#include <utility>
#include <vector>

#include "vdec/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t cut = size > 1 ? 1 + data[0] * (size - 1) / 256 : 1;
    mpi::vdec::Codec codec(PT_H264, false);
    if (!codec.ok()) return 0;
    const mpi::vdec::FrameSink ignore = [](const AVFrame*) {};
    for (const auto& [from, to] : {std::pair<size_t, size_t>{1, cut}, {cut, size}}) {
        if (to <= from) continue;
        std::vector<uint8_t> piece(data + from, data + to);
        piece.resize(piece.size() + mpi::vdec::kInputPadding, 0);
        codec.feed(piece.data(), to - from, 0, ignore);
    }
    codec.drain(ignore);
    return 0;
}
