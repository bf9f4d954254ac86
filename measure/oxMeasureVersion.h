#pragma once

#include "measure/oxMeasureApi.h"

#include "system/oxVersionRecord.h"

namespace ox::oxMeasure {

// Version numbers and texts of the measurement library.
OX_DECLARE_VERSION_RECORD(OX_MEASURE_API);

} // namespace ox::oxMeasure
