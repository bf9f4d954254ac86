#pragma once

#include "manipulation/ox3DManipulationApi.h"

#include "system/oxVersionRecord.h"

namespace ox3DManipulation {

// Version numbers and texts of the manipulator library.
OX_DECLARE_VERSION_RECORD(OX_3DMANIPULATION_API);

} // namespace ox3DManipulation
