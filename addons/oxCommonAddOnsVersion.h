#pragma once

#include "addons/oxCommonAddOnsApi.h"

#include "system/oxVersionRecord.h"

namespace ox::oxCommonAddOns {

// Version numbers and texts of the add-ons library.
OX_DECLARE_VERSION_RECORD(OX_COMMONADDONS_API);

} // namespace ox::oxCommonAddOns
