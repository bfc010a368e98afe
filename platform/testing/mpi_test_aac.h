// Test-side interface of the AAC library. Its calls (AACEncoderOpen with the
// configuration fields as arguments, AACInitDecoder with the transport, ...)
// go through the platform's call trace and fault injection (mpi_test.h).
#pragma once

#include "../aac/framing.h"
#include "aac_decoder.h"

namespace mpi_test {

// From now on every AACGetLastFrameInfo reports `info` instead of the facts
// of the last decoded frame, until aac_clear_frame_info.
void aac_report_frame_info(const AACFrameInfo& info);
void aac_clear_frame_info();

// The library's ADTS and LATM/LOAS framing.
using mpi::aac::StreamFacts;
using mpi::aac::Transport;
using mpi::aac::write_frame;

}  // namespace mpi_test
