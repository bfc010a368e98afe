// Test-side interface of picture scaling: the scaler the units use, our own
// scaler behind it and the portable and SIMD forms of its row operations.
#pragma once

#include "../core/resample_rows.h"
#include "../core/resampler.h"
#include "../core/scaler.h"
#include "mpi_test.h"

namespace mpi_test {

using mpi::core::blend_rows;
using mpi::core::kMaxTaps;
using mpi::core::kWeightOne;
using mpi::core::resample_simd;
using mpi::core::resample_simd_available;
using mpi::core::Resampler;
using mpi::core::Scaler;
using mpi::core::Simd;

}  // namespace mpi_test
