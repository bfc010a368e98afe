// The units of the host model, one descriptor each (core/unit.h).
#pragma once

#include "core/unit.h"

namespace mpi {

namespace sys { extern const core::UnitDescriptor descriptor; }
namespace vb { extern const core::UnitDescriptor descriptor; }
namespace vi { extern const core::UnitDescriptor descriptor; }
namespace isp { extern const core::UnitDescriptor descriptor; }
namespace vdec { extern const core::UnitDescriptor descriptor; }
namespace vpss { extern const core::UnitDescriptor descriptor; }
namespace venc { extern const core::UnitDescriptor descriptor; }
namespace vo { extern const core::UnitDescriptor descriptor; }
namespace hdmi { extern const core::UnitDescriptor descriptor; }
namespace rgn { extern const core::UnitDescriptor descriptor; }
namespace ai { extern const core::UnitDescriptor descriptor; }
namespace ao { extern const core::UnitDescriptor descriptor; }
namespace aenc { extern const core::UnitDescriptor descriptor; }
namespace adec { extern const core::UnitDescriptor descriptor; }
namespace aac { extern const core::UnitDescriptor descriptor; }
namespace acodec { extern const core::UnitDescriptor descriptor; }
namespace mipi_rx { extern const core::UnitDescriptor descriptor; }
namespace mipi_tx { extern const core::UnitDescriptor descriptor; }
namespace mem { extern const core::UnitDescriptor descriptor; }

}  // namespace mpi
