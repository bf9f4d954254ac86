#pragma once

#include "simplification/oxSimplificationApi.h"

#include "system/oxVersionRecord.h"

namespace ox::oxSimplificationLib {

// Version numbers and texts of the simplification library.
OX_DECLARE_VERSION_RECORD(OX_SIMPLIFICATION_API);

} // namespace ox::oxSimplificationLib
