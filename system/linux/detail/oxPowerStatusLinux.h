#pragma once

#include "system/oxPowerStatus.h"

#include <string>

namespace ox::impl {

// The power status from a power-supply class folder such as
// "/sys/class/power_supply": mains adapters tell the source, system
// batteries (not those of peripherals) the charge. Unknown values when the
// folder holds nothing usable.
oxPowerStatus ReadPowerSupplies(const std::string& folder);

} // namespace ox::impl
