#pragma once

#include "contouring/oxContouringApi.h"

#include "system/oxVersionRecord.h"

namespace ox::oxContouringLib {

// Version numbers and texts of the contouring library.
OX_DECLARE_VERSION_RECORD(OX_CONTOURING_API);

} // namespace ox::oxContouringLib
