#pragma once

#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/oxSafeSave.h"

#include <fstream>
#include <functional>
#include <string>

namespace ox::meshdrivers {

// Runs a device writer against a new file beside the target and renames it
// over the target only when the writer succeeded and every byte reached the
// disk; otherwise the target is left as it was and no new file stays.
// The device can seek, so writers that patch a header afterwards work.
[[nodiscard]] bool saveFileSafely(const std::string& fileName, const std::function<bool(oxIoDevice&)>& write);

} // namespace ox::meshdrivers
